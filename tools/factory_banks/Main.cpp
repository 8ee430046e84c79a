// Builds the factory analyzer, voice, preset and sequence banks and the editor's skin
// ("GUI.orv") into a plug-in bundle's Resources folder:
//   orvane_factory_banks <Resources folder> <private key file>
// The output depends on nothing but this program and the build folder's key, so every build
// of one folder writes the same bytes. The program fails (and so fails the build) when any
// analyzer or voice misses its measured limits, when a preset names something that is not
// shipped or a value its parameter cannot take, or when a bank does not read back as written
// (the preset bank's signature checked with the public key the plug-in is built with).

#include "BankChecks.h"
#include "data/BankSigner.h"
#include "FactoryPresets.h"
#include "FactorySequences.h"
#include "GuiSkin.h"

#include "data/BankPublicKey.h"
#include "data/ContainerWriter.h"
#include "data/SequenceLibrary.h"
#include "data/SharedPresets.h"
#include "data/VoiceLibrary.h"
#include "fx/FxModuleFactory.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace
{
// Every kernel is designed at this rate, which each voice record stores as kernel_rate.
constexpr double kernelRate = 48000.0;

// Narrow low bands ring for longer: each analyzer gets the shortest kernels that are flat
// with room to spare (the longest length only has to meet the limit).
constexpr int kernelLengths[] = { 2048, 4096, 8192 };
// This is stricter than the limits check.passes() applies with no argument. It only chooses the
// kernel length; the final pass or fail uses those default limits.
constexpr double targetFlatnessDb = 0.5;

// The kernels as they will be stored, so that the checks measure exactly what ships.
void roundToFloat (VoiceDesign& v)
{
    for (auto& k : v.kernels)
        for (auto& x : k)
            x = (double) (float) x;
}

// Wraps doubles as a var array so that they serialise as a JSON number list.
juce::var numberArray (const std::vector<double>& values)
{
    juce::Array<juce::var> array;

    for (auto v : values)
        array.add (v);

    return array;
}

juce::MemoryBlock jsonEntry (const juce::var& value)
{
    // The metadata's numbers are written with at most six decimal places.
    const auto text = juce::JSON::toString (value, false, 6);
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Analyzer and voice data entries are given tag 0; metadata, sequence and preset entries use the
// named tags.
ResourceItem item (const juce::String& name, juce::MemoryBlock data, int tag)
{
    ResourceItem i;
    i.name = name;
    i.tag = tag;
    i.data = std::move (data);
    return i;
}

// Samples each band's amplitude at 1024 grid points, band after band. Band b's curve fills indices
// b·1024 to b·1024 + 1023, so band 2 at point 10 is index 2058. The count matches the "points"
// that writeBank records.
std::vector<float> responsesOf (const BandLayout& layout)
{
    std::vector<float> out ((size_t) layout.numBands() * 1024);
    std::vector<double> a;

    for (int g = 0; g < 1024; ++g)
    {
        layout.amplitudes (gridFrequency (g), a);

        for (int b = 0; b < layout.numBands(); ++b)
            out[(size_t) b * 1024 + (size_t) g] = (float) a[(size_t) b];
    }

    return out;
}

// Concatenates the kernels band after band. main passes both designs through roundToFloat first,
// so narrowing to float changes no value.
std::vector<float> samplesOf (const VoiceDesign& v)
{
    std::vector<float> out;

    for (auto& k : v.kernels)
        for (auto x : k)
            out.push_back ((float) x);

    return out;
}

// Gathers the layouts whose names share the part before "/"; each family becomes one analyzer bank
// and one voice bank. Record i in a list describes item i in the matching item list.
struct Family
{
    juce::Array<juce::var> analyzerRecords, voiceRecords;
    juce::Array<ResourceItem> analyzerItems, voiceItems;
};

// A voice is named "<layout name>/<technique>" and stored under the entry "kernels/" followed by
// that name; its record repeats the kernel geometry the encoded entry holds.
void addVoice (Family& family, const BandLayout& layout, const VoiceDesign& design, const juce::String& technique,
               const juce::String& method, const juce::String& description)
{
    const auto name = juce::String (layout.name) + "/" + technique;
    const auto entry = "kernels/" + name;

    // The var made from this pointer holds a reference to it, so the record list owns the object.
    auto* record = new juce::DynamicObject();
    record->setProperty ("name", name);
    record->setProperty ("analyzer", juce::String (layout.name));
    record->setProperty ("technique", technique);
    record->setProperty ("method", method);
    record->setProperty ("description", description);
    record->setProperty ("entry", entry);
    record->setProperty ("bands", layout.numBands());
    record->setProperty ("kernel_len", design.kernelLength);
    record->setProperty ("centre_sample", design.centreSample);
    record->setProperty ("kernel_rate", design.kernelRate);
    family.voiceRecords.add (record);
    family.voiceItems.add (item (entry, VoiceLibrary::encodeVoiceKernels (layout.numBands(), design.kernelLength, samplesOf (design)), 0));
}

// Takes items by value, so inserting the metadata at index 0 leaves the family's own array
// untouched.
bool writeBank (const juce::File& file, const juce::String& kind, const char* listKey, const juce::Array<juce::var>& records,
                juce::Array<ResourceItem> items)
{
    auto* meta = new juce::DynamicObject();
    meta->setProperty ("kind", kind);
    meta->setProperty ("format_version", 1);

    // Only analyzer banks describe the response grid. Its 1024 points must agree with responsesOf.
    if (kind == "orvane_analyzer_bank")
    {
        auto* grid = new juce::DynamicObject();
        grid->setProperty ("points", 1024);
        grid->setProperty ("min_hz", 10);
        grid->setProperty ("max_hz", 24000);
        meta->setProperty ("grid", grid);
    }

    meta->setProperty (listKey, records);
    items.insert (0, item ("__META__", jsonEntry (juce::var (meta)), ResourceItem::metadataTag));

    juce::String error;

    if (! writeContainerFile (file, items, error))
    {
        std::cerr << "orvane_factory_banks: " << error << std::endl;
        return false;
    }

    return true;
}

// Always returns false, so callers can write return fail(...).
bool fail (const juce::String& message)
{
    std::cerr << "orvane_factory_banks: " << message << std::endl;
    return false;
}

bool writeItems (const juce::File& file, const juce::Array<ResourceItem>& items)
{
    juce::String error;
    // Thanks to short-circuiting, fail runs and prints the error only when writing fails.
    return writeContainerFile (file, items, error) || fail (error);
}

//==============================================================================
// The sequence bank: the catalogue, then one blob per sequence.
bool writeSequenceBank (const juce::File& file, const std::vector<FactorySequence>& sequences)
{
    juce::Array<juce::var> records;
    juce::Array<ResourceItem> items;

    for (size_t i = 0; i < sequences.size(); ++i)
    {
        const auto& [name, description, sequence] = sequences[i];

        // One invalid sequence stops the whole bank before anything is written.
        if (! sequence.isValid())
            return fail ("the sequence " + name + " is not valid");

        SequenceInfo info;
        info.name = name;
        info.description = description;
        info.entryName = SequenceLibrary::sequenceEntryName ((int) i, name);
        info.describe (sequence);
        records.add (SequenceLibrary::sequenceMetaRecord (info));
        items.add (item (info.entryName, sequence.writeBlob(), ResourceItem::sequenceTag));
    }

    auto* meta = new juce::DynamicObject();
    meta->setProperty ("kind", SequenceLibrary::bankKind);
    meta->setProperty ("format_version", SequenceLibrary::formatVersion);
    meta->setProperty ("sequences", records);
    const auto text = juce::JSON::toString (juce::var (meta), false, 15);
    items.insert (0, item ("__META__", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), ResourceItem::metadataTag));
    return writeItems (file, items);
}

// Every sequence reads back from the bank as it was made.
bool checkSequenceBank (const juce::File& resources, const std::vector<FactorySequence>& sequences)
{
    SequenceLibrary library;
    // Reads the banks back through the library class, scanning the Resources folder with an empty
    // File as the second argument.
    library.rescan (resources, juce::File());

    // The count must match exactly, so an extra or a missing sequence fails.
    if (library.size() != (int) sequences.size())
        return fail ("the sequence bank lists " + juce::String (library.size()) + " sequences");

    for (const auto& s : sequences)
    {
        Sequence read;

        // The whole Sequence is compared, so every field and every level byte must survive the
        // blob round trip.
        if (! library.readSequence (library.indexOf (s.name), read) || read != s.sequence)
            return fail ("the sequence " + s.name + " does not read back");
    }

    return true;
}

//==============================================================================
// Everything a preset names must ship: its analyzer, its voice (built for that analyzer), its
// sequence and its effect modules.
bool checkPresetNames (const FactoryPreset& preset, const juce::StringArray& voices,
                       const std::vector<FactorySequence>& sequences)
{
    // The voice must ship and must belong to the preset's analyzer. For analyzer "A/B", only
    // voices starting with "A/B/" qualify.
    if (! voices.contains (preset.voice) || ! preset.voice.startsWith (preset.analyzer + "/"))
        return fail (preset.name + ": no voice " + preset.voice + " for the analyzer " + preset.analyzer);

    // An empty sequence name means the preset uses none, which is accepted.
    const bool sequenceShips = preset.sequence.isEmpty()
        || std::any_of (sequences.begin(), sequences.end(), [&] (auto& s) { return s.name == preset.sequence; });

    if (! sequenceShips)
        return fail (preset.name + ": no sequence " + preset.sequence);

    // The chain is a comma-separated list of module names, each of which createFxModule must be
    // able to build.
    for (const auto& module : juce::StringArray::fromTokens (preset.chain, ",", {}))
        if (createFxModule (module) == nullptr)
            return fail (preset.name + ": no effect module " + module);

    return true;
}

// The preset bank: its metadata, one entry per preset, signed.
bool writePresetBank (const juce::File& file, const std::vector<FactoryPreset>& presets, const juce::StringArray& voices,
                      const std::vector<FactorySequence>& sequences, const BankSigner& signer)
{
    juce::StringArray names;
    juce::Array<ResourceItem> items;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        juce::var params;
        juce::String error;

        // Duplicate names are refused; names also becomes the metadata's preset_names list in
        // entry order.
        if (names.contains (preset.name))
            return fail ("two presets named " + preset.name);

        if (! checkPresetNames (preset, voices, sequences))
            return false;

        if (! makePresetParams (preset, params, error))
            return fail (error);

        names.add (preset.name);
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", preset.name);
        object->setProperty ("params", params);
        const auto text = juce::JSON::toString (juce::var (object), true, 15);
        // Entries are named by position, so entry i matches preset_names[i].
        items.add (item (SharedPresets::presetEntryName ((int) i),
                         juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), ResourceItem::presetTag));
    }

    juce::Array<juce::var> nameList;

    for (const auto& n : names)
        nameList.add (n);

    auto* meta = new juce::DynamicObject();
    meta->setProperty ("display_name", "Factory");
    meta->setProperty ("version", 1);
    meta->setProperty ("preset_names", nameList);
    const auto text = juce::JSON::toString (juce::var (meta), true, 15);
    // The metadata is inserted before signing, so it is among the items handed to the signer.
    items.insert (0, item ("__PRESET_META__", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()),
                           ResourceItem::metadataTag));

    return writeItems (file, signer.sign (items));
}

// The bank verifies with the key the plug-in is built with, and the store lists every preset.
bool checkPresetBank (const juce::File& folder, const juce::File& file, int presetCount)
{
    ResourceFile container;
    juce::String error;

    // The container must open and its signature must verify against the key the plug-in is built
    // with, before the store reads it.
    if (! container.open (file.getFullPathName(), error) || ! container.verifySignature (getBankPublicKey(), error, true))
        return fail (error);

    SharedPresets store;
    store.setBankKey (getBankPublicKey());
    store.scanFolder (folder, false);

    // The Presets folder must yield exactly one bank holding every preset.
    if (store.getNumBanks() != 1 || store.getPresetCount (0) != presetCount)
        return fail ("the preset bank does not read back");

    for (int i = 0; i < presetCount; ++i)
        if (! store.getPresetParams (0, i).isObject())
            return fail ("the preset " + store.getPresetName (0, i) + " does not read back");

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Exits with 2 for wrong usage and 1 for any other failure.
    if (argc != 3)
    {
        std::cerr << "usage: orvane_factory_banks <Resources folder> <private key file>" << std::endl;
        return 2;
    }

    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    BankSigner signer;

    // A relative key path is resolved against the working folder.
    if (juce::String error; ! signer.loadPrivateKey (workingFolder.getChildFile (juce::String::fromUTF8 (argv[2])), error))
    {
        fail (error);
        return 1;
    }

    const auto resources = workingFolder.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto analyzerFolder = resources.getChildFile ("Analyzers");
    const auto voiceFolder = resources.getChildFile ("Voices");
    const auto presetFolder = resources.getChildFile ("Presets");
    const auto sequenceFolder = resources.getChildFile ("Sequences");

    // createDirectory also succeeds for an existing folder, so reruns into the same bundle work.
    if (! analyzerFolder.createDirectory() || ! voiceFolder.createDirectory() || ! presetFolder.createDirectory()
        || ! sequenceFolder.createDirectory())
    {
        std::cerr << "orvane_factory_banks: cannot create folders in " << resources.getFullPathName() << std::endl;
        return 1;
    }

    // std::map keeps the families sorted by name, so the bank files are written in a fixed order
    // on every run.
    std::map<juce::String, Family> families; // by the part of the name before "/"
    juce::StringArray voiceNames;
    bool allPass = true;

    for (const auto& layout : makeFactoryLayouts())
    {
        VoiceDesign linear, minimum;
        BankCheck check;

        // Tries lengths from shortest to longest and stops at the first that meets the stricter
        // target. If none does, the longest designs and their check remain.
        for (const int length : kernelLengths)
        {
            linear = designLinearPhaseVoice (layout, length, kernelRate);
            minimum = designMinimumPhaseVoice (layout, length, kernelRate);
            roundToFloat (linear);
            roundToFloat (minimum);
            check = checkAnalyzerAndVoices (layout, linear, minimum);

            if (check.passes (targetFlatnessDb))
                break;
        }

        std::cout << layout.name << " (" << linear.kernelLength << "-sample kernels): " << check.describe() << std::endl;

        // A failing layout is reported and skipped, but the loop continues so that every layout's
        // report is printed. No bank is written if any layout fails.
        if (! check.passes())
        {
            std::cerr << "orvane_factory_banks: " << layout.name << " is outside its limits" << std::endl;
            allPass = false;
            continue;
        }

        const juce::String name (layout.name);
        // The family key is the name up to the first "/": "X/Y" gives "X", and a name without "/"
        // gives the whole name.
        auto& family = families[name.upToFirstOccurrenceOf ("/", false, false)];
        const auto entry = "responses/" + name;

        auto* record = new juce::DynamicObject();
        record->setProperty ("name", name);
        record->setProperty ("description", juce::String (layout.description));
        record->setProperty ("entry", entry);
        record->setProperty ("bands", layout.numBands());
        record->setProperty ("centres_hz", numberArray (layout.centresHz));
        // One make-up value of 1.0 per band.
        record->setProperty ("roundtrip_makeup", numberArray (std::vector<double> ((size_t) layout.numBands(), 1.0)));
        family.analyzerRecords.add (record);
        family.analyzerItems.add (item (entry, VoiceLibrary::encodeAnalyzerResponses (layout.numBands(), responsesOf (layout)), 0));

        addVoice (family, layout, linear, "Precise", "ifft_lin",
                  "Linear-phase kernels: every band lines up on one centre, clean and exact");
        addVoice (family, layout, minimum, "Punch", "ifft_min",
                  "Minimum-phase kernels: each band starts at once, tight attacks");
        // These names are the only voices checkPresetNames will accept.
        voiceNames.add (name + "/Precise");
        voiceNames.add (name + "/Punch");
    }

    if (! allPass)
        return 1;

    // Each family writes Analyzers/<family>.orv and then Voices/<family>.orv; the first write that
    // fails ends the run.
    for (auto& [familyName, family] : families)
    {
        if (! writeBank (analyzerFolder.getChildFile (familyName + ".orv"), "orvane_analyzer_bank", "analyzers",
                         family.analyzerRecords, family.analyzerItems)
            || ! writeBank (voiceFolder.getChildFile (familyName + ".orv"), "orvane_voice_bank", "voices",
                            family.voiceRecords, family.voiceItems))
            return 1;
    }

    const auto sequences = makeFactorySequences();
    const auto presets = makeFactoryPresets();
    const auto presetBank = presetFolder.getChildFile ("Factory.orv");

    // Short-circuiting stops at the first failing step: the sequence bank is written and read
    // back, then the preset bank is written and verified.
    if (! writeSequenceBank (sequenceFolder.getChildFile ("Factory.orv"), sequences)
        || ! checkSequenceBank (resources, sequences)
        || ! writePresetBank (presetBank, presets, voiceNames, sequences, signer)
        || ! checkPresetBank (presetFolder, presetBank, (int) presets.size()))
        return 1;

    std::cout << sequences.size() << " factory sequences, " << presets.size() << " factory presets (signed)" << std::endl;

    // The skin is written last, from the font and licence paths given by ORVANE_SKIN_FONT_FILE and
    // ORVANE_SKIN_FONT_LICENCE.
    if (juce::String error; ! writeGuiResources (resources, juce::File (ORVANE_SKIN_FONT_FILE), juce::File (ORVANE_SKIN_FONT_LICENCE), error))
    {
        fail (error);
        return 1;
    }

    std::cout << "GUI resources written" << std::endl;
    return 0;
}
