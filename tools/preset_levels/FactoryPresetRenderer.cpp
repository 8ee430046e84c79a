/*
 * Renders single factory presets of a bundle offline. The constructor checks for the factory
 * preset file, makes a private temporary user folder and installs the resource roots, then creates
 * a catalogue processor whose preset store locates the bank; any failure leaves an error and bank
 * at -1. Each render builds a new processor at the fixed rate and block size and feeds it block by
 * block on its own thread.
 */
#include "FactoryPresetRenderer.h"

#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Returns the first bank named "Factory" that the store reports as read-only, so a writable bank
// of that name is passed over; -1 when none matches.
int factoryBank (const SharedPresets& store)
{
    for (int b = 0; b < store.getNumBanks(); ++b)
        if (store.getBankName (b) == "Factory" && ! store.isBankWritable (b))
            return b;

    return -1;
}
} // namespace

FactoryPresetRenderer::FactoryPresetRenderer (const juce::File& bundle)
{
    const auto resources = bundle.getChildFile ("Contents/Resources");

    if (! resources.getChildFile ("Presets/Factory.orv").existsAsFile())
    {
        error = "No factory presets in " + bundle.getFullPathName();
        return;
    }

    // A folder no other process can be given: mkdir either makes it or fails.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // mkdir with 0700 fails if the path already exists, so a name clash only costs another try
    // with a new random suffix; the loop stops at the first success or after 100 tries.
    for (int attempt = 0; attempt < 100 && userFolder == juce::File(); ++attempt)
    {
        const auto candidate = temp.getChildFile ("orvane_preset_levels_" + juce::String ((int) ::getpid()) + "_"
                                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            userFolder = candidate;
    }

    if (userFolder == juce::File())
    {
        error = "Cannot create a temporary user folder in " + temp.getFullPathName();
        return;
    }

    roots = std::make_unique<ScopedResourceRoots> (resources, userFolder);
    catalogue = std::make_unique<OrvaneAudioProcessor>();
    bank = factoryBank (catalogue->getPresetStore());

    if (bank < 0)
        error = "The factory preset bank of " + bundle.getFullPathName() + " does not verify";
}

FactoryPresetRenderer::~FactoryPresetRenderer()
{
    // Released in the reverse order of construction, processor before roots, and the temporary
    // folder is deleted only after both are gone.
    catalogue.reset();
    roots.reset();

    if (userFolder != juce::File())
        userFolder.deleteRecursively();
}

int FactoryPresetRenderer::getNumPresets() const
{
    return bank >= 0 ? catalogue->getPresetStore().getPresetCount (bank) : 0;
}

juce::String FactoryPresetRenderer::getPresetName (int index) const
{
    return catalogue->getPresetStore().getPresetName (bank, index);
}

bool FactoryPresetRenderer::playsLiveInput (int index) const
{
    const auto params = catalogue->getPresetStore().getPresetParams (bank, index);
    // A preset without a VocSource property counts as source 0, live input.
    return params.getProperty ("VocSource", "0").toString().getIntValue() == 0;
}

juce::AudioBuffer<float> FactoryPresetRenderer::render (int index, const std::vector<int>& notes, float velocity,
                                                        const juce::AudioBuffer<float>& modulator, double tailSeconds) const
{
    OrvaneAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    const int held = modulator.getNumSamples();
    const int total = held + (int) (tailSeconds * sampleRate);
    juce::AudioBuffer<float> output (2, total), io (2, blockSize);

    if (! processor.loadPreset (bank, index))
        return {};

    // Audio randomness (unison phases, random LFO waves) comes from a generator each thread
    // starts afresh: played on a thread of its own, every render is the same whatever ran
    // before it.
    std::thread audioThread ([&]
    {
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            io.setSize (2, n, false, false, true);

            // Channel 0 of the modulator goes to both input channels; past its end the input is
            // silence for the tail.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    io.setSample (c, i, start + i < held ? modulator.getSample (0, start + i) : 0.0f);

            juce::MidiBuffer midi;

            for (int note : notes)
            {
                if (start == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);

                // The note-off lands in the one block that contains sample held, at its offset:
                // with held = 1000, the block starting at 768 gets it at 232. A held of 0 puts
                // note-on and note-off both at sample 0.
                if (held >= start && held < start + n)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), held - start);
            }

            processor.processBlock (io, midi);

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, start, io, c, 0, n);
        }
    });
    audioThread.join();

    return output;
}
