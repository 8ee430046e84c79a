// Writes the seed inputs of the fuzzers, made by the plug-in's own writers:
//   orvane_fuzz_seeds <corpus folder>   (creates resource_file/, sequence_blob/, bank_metadata/,
//   plugin_state/, preset_json/, gui_skin/)
#include "data/ContainerWriter.h"
#include "data/Sequence.h"
#include "data/VoiceLibrary.h"
#include "editor/SkinImages.h"
#include "fx/FxRack.h"
#include "processor/OrvaneAudioProcessor.h"

#include <iostream>

namespace
{
// One container entry from a name, its bytes and a tag; the metadata entry below uses tag 2, the
// sequence blob tag 1, the others 0.
ResourceItem item (const juce::String& name, const juce::MemoryBlock& data, int tag)
{
    ResourceItem i;
    i.name = name;
    i.tag = tag;
    i.data = data;
    return i;
}

// The string's UTF-8 bytes without a terminating null, so JSON and signature texts are stored
// exactly as written.
juce::MemoryBlock text (const juce::String& s)
{
    return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8());
}

// For makeSequence (6, 5) the trim runs from 1 to 5, the loop from 2 to 4, and the 30 levels are
// 0, 7, 14 up to 203, each index times 7 cut to a byte. Frames must be at least 4 for the loop
// start to stay at or before its end.
Sequence makeSequence (int frames, int bins)
{
    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = 93.75f;
    s.framePeriod = 12.5f;
    s.beats = 4.0f;
    s.flags = 2 << 1;
    s.levels.resize ((size_t) (frames * bins));

    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = (std::uint8_t) (i * 7);

    s.trimStart = 1;
    s.trimEnd = frames - 1;
    s.loopStart = 2;
    s.loopEnd = frames - 2;
    return s;
}

// A skin of tiny strips, each frame 2 x 2 pixels, as the editor reads one.
juce::Array<ResourceItem> tinySkin()
{
    juce::Array<ResourceItem> items;

    for (const auto& entry : skinImageEntries)
    {
        // Frames stacked two pixels high each, filled grey and stored as PNG under the entry's
        // name.
        juce::Image image (juce::Image::ARGB, 2, 2 * entry.frames, true);
        image.clear (image.getBounds(), juce::Colours::darkgrey);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        items.add (item (entry.name, png.getMemoryBlock(), 0));
    }

    return items;
}

// The second voice leaves out "method" and "kernel_rate", so the seeds hold a full record and one
// with fields missing.
const char* const voiceMeta = R"({"kind":"orvane_voice_bank","format_version":1,"voices":[
 {"name":"Modern/Bark 24/Precise","analyzer":"Modern/Bark 24","technique":"Precise","method":"ifft_lin",
  "entry":"k0","bands":24,"kernel_len":2048,"centre_sample":1024,"kernel_rate":48000},
 {"name":"Modern/Bark 24/Punch","analyzer":"Modern/Bark 24","technique":"Punch","entry":"k1","bands":24,
  "kernel_len":2048,"centre_sample":0}]})";

const char* const analyzerMeta = R"({"kind":"orvane_analyzer_bank","format_version":1,"grid":{"points":1024},
 "analyzers":[{"name":"Modern/Bark 24","description":"x","entry":"r0","bands":2,"centres_hz":[100,200],
 "roundtrip_makeup":[1,1]}]})";
} // namespace

int main (int argc, char** argv)
{
    // Anything but exactly one argument prints the usage and exits with 2.
    if (argc != 2)
    {
        std::cerr << "usage: orvane_fuzz_seeds <corpus folder>" << std::endl;
        return 2;
    }

    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto containers = root.getChildFile ("resource_file");
    const auto blobs = root.getChildFile ("sequence_blob");
    const auto metas = root.getChildFile ("bank_metadata");
    const auto states = root.getChildFile ("plugin_state");
    const auto presets = root.getChildFile ("preset_json");
    const auto skins = root.getChildFile ("gui_skin");

    // The first folder that cannot be created ends the run with 1, before any seed is written.
    for (auto& folder : { containers, blobs, metas, states, presets, skins })
        if (! folder.createDirectory())
            return 1;

    const auto small = makeSequence (6, 5);
    // Built from the current blob: it keeps the first 36 bytes, sets the byte at offset 4 to 1,
    // drops bytes 36 to 55 and appends everything from byte 56 on; it is saved as "v1" beside the
    // unchanged blob saved as "v2".
    const auto v1 = [&]
    {
        auto blob = small.writeBlob();
        juce::MemoryBlock old (blob.getData(), 36);
        old[4] = 1;
        old.append (static_cast<const char*> (blob.getData()) + 56, blob.getSize() - 56);
        return old;
    }();

    blobs.getChildFile ("v2").replaceWithData (small.writeBlob().getData(), small.writeBlob().getSize());
    blobs.getChildFile ("v1").replaceWithData (v1.getData(), v1.getSize());
    metas.getChildFile ("voices.json").replaceWithText (voiceMeta);
    metas.getChildFile ("analyzers.json").replaceWithText (analyzerMeta);

    {
        // A fresh instance's state, and one with another chain and a current preset.
        juce::ScopedJuceInitialiser_GUI juce;
        // Declared after the initialiser, so it is destroyed first, while JUCE is still running.
        OrvaneAudioProcessor processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        states.getChildFile ("fresh").replaceWithData (state.getData(), state.getSize());

        {
            // Another chain, restored as a host restores one.
            processor.getStateInformation (state);
            // The saved state goes back to XML, its "fxChain" attribute is replaced, and the
            // re-encoded state is restored through setStateInformation.
            auto tree = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            tree->setAttribute ("fxChain", "EQ,Vowel");
            juce::AudioProcessor::copyXmlToBinary (*tree, state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        // Set after the chain change, so the "edited" seed carries both.
        processor.setCurrentPresetByName ("My Presets", "Pads/Glass");
        processor.getStateInformation (state);
        states.getChildFile ("edited").replaceWithData (state.getData(), state.getSize());

        // A preset as the preset host saves one, and a short one with texts and odd numbers.
        auto* params = new juce::DynamicObject();
        // Every captured value goes under "params" beside a "name", the shape PresetJsonFuzzer
        // takes "params" from.
        const auto values = processor.capturePresetValues();
        for (auto& key : values.getAllKeys())
            params->setProperty (key, values[key]);
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", "Seed");
        object->setProperty ("params", juce::var (params));
        presets.getChildFile ("saved.json").replaceWithText (juce::JSON::toString (juce::var (object)));
        presets.getChildFile ("odd.json").replaceWithText (
            R"({"params":{"VocAtt":"12.5","OutputGain":"abc","FilterCut":"nan","NumVoices":1e300,"EchoFreeL":-3}})");
    }

    juce::String error;
    // A metadata entry, a kernel entry, a sequence blob, a signature text and an empty entry, so
    // the container fuzzer starts from each kind.
    juce::Array<ResourceItem> bank { item ("__META__", text (voiceMeta), 2),
                                     item ("k0", VoiceLibrary::encodeVoiceKernels (2, 4, { 0, 1, 0, 0, 0, 0, 1, 0 }), 0),
                                     item ("seq", small.writeBlob(), 1), item ("__SIG__", text ("1f2e3d"), 0), item ("empty", {}, 0) };

    // Skins: whole, with a strip cut short, and with bytes in the font entry no font reader takes.
    auto skin = tinySkin();
    auto shortStrip = skin;
    // Cuts that strip's PNG to 40 bytes: the container stays whole, the image does not.
    shortStrip.getReference (SkinImage::knobLarge).data.setSize (40);
    auto badFont = skin;
    badFont.add (item (skinFontEntry, text ("OTTO not a font"), 0));

    // Writing stops at the first failure, whose message is printed before exiting with 1;
    // "empty.orv" holds no entries.
    if (! writeContainerFile (containers.getChildFile ("bank.orv"), bank, error)
        || ! writeContainerFile (containers.getChildFile ("empty.orv"), {}, error)
        || ! writeContainerFile (skins.getChildFile ("tiny.orv"), skin, error)
        || ! writeContainerFile (skins.getChildFile ("short-strip.orv"), shortStrip, error)
        || ! writeContainerFile (skins.getChildFile ("bad-font.orv"), badFont, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }

    return 0;
}
