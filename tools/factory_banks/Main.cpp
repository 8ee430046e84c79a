// Builds the factory analyzer and voice banks into a plug-in bundle's Resources folder:
//   orvane_factory_banks <Resources folder>
// The output depends on nothing but this program, so every build writes the same bytes. The
// program fails (and so fails the build) when any analyzer or voice misses its measured limits.

#include "BankChecks.h"

#include "data/ContainerWriter.h"
#include "data/VoiceLibrary.h"

#include <iostream>
#include <map>

namespace
{
constexpr double kernelRate = 48000.0;

// Narrow low bands ring for longer: each analyzer gets the shortest kernels that are flat
// with room to spare (the longest length only has to meet the limit).
constexpr int kernelLengths[] = { 2048, 4096, 8192 };
constexpr double targetFlatnessDb = 0.5;

// The kernels as they will be stored, so that the checks measure exactly what ships.
void roundToFloat (VoiceDesign& v)
{
    for (auto& k : v.kernels)
        for (auto& x : k)
            x = (double) (float) x;
}

juce::var numberArray (const std::vector<double>& values)
{
    juce::Array<juce::var> array;

    for (auto v : values)
        array.add (v);

    return array;
}

juce::MemoryBlock jsonEntry (const juce::var& value)
{
    const auto text = juce::JSON::toString (value, false, 6);
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

ResourceItem item (const juce::String& name, juce::MemoryBlock data, int tag)
{
    ResourceItem i;
    i.name = name;
    i.tag = tag;
    i.data = std::move (data);
    return i;
}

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

std::vector<float> samplesOf (const VoiceDesign& v)
{
    std::vector<float> out;

    for (auto& k : v.kernels)
        for (auto x : k)
            out.push_back ((float) x);

    return out;
}

struct Family
{
    juce::Array<juce::var> analyzerRecords, voiceRecords;
    juce::Array<ResourceItem> analyzerItems, voiceItems;
};

void addVoice (Family& family, const BandLayout& layout, const VoiceDesign& design, const juce::String& technique,
               const juce::String& method, const juce::String& description)
{
    const auto name = juce::String (layout.name) + "/" + technique;
    const auto entry = "kernels/" + name;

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

bool writeBank (const juce::File& file, const juce::String& kind, const char* listKey, const juce::Array<juce::var>& records,
                juce::Array<ResourceItem> items)
{
    auto* meta = new juce::DynamicObject();
    meta->setProperty ("kind", kind);
    meta->setProperty ("format_version", 1);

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
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvane_factory_banks <Resources folder>" << std::endl;
        return 2;
    }

    const auto resources = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto analyzerFolder = resources.getChildFile ("Analyzers");
    const auto voiceFolder = resources.getChildFile ("Voices");

    if (! analyzerFolder.createDirectory() || ! voiceFolder.createDirectory())
    {
        std::cerr << "orvane_factory_banks: cannot create folders in " << resources.getFullPathName() << std::endl;
        return 1;
    }

    std::map<juce::String, Family> families; // by the part of the name before "/"
    bool allPass = true;

    for (const auto& layout : makeFactoryLayouts())
    {
        VoiceDesign linear, minimum;
        BankCheck check;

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

        if (! check.passes())
        {
            std::cerr << "orvane_factory_banks: " << layout.name << " is outside its limits" << std::endl;
            allPass = false;
            continue;
        }

        const juce::String name (layout.name);
        auto& family = families[name.upToFirstOccurrenceOf ("/", false, false)];
        const auto entry = "responses/" + name;

        auto* record = new juce::DynamicObject();
        record->setProperty ("name", name);
        record->setProperty ("description", juce::String (layout.description));
        record->setProperty ("entry", entry);
        record->setProperty ("bands", layout.numBands());
        record->setProperty ("centres_hz", numberArray (layout.centresHz));
        record->setProperty ("roundtrip_makeup", numberArray (std::vector<double> ((size_t) layout.numBands(), 1.0)));
        family.analyzerRecords.add (record);
        family.analyzerItems.add (item (entry, VoiceLibrary::encodeAnalyzerResponses (layout.numBands(), responsesOf (layout)), 0));

        addVoice (family, layout, linear, "Precise", "ifft_lin",
                  "Linear-phase kernels: every band lines up on one centre, clean and exact");
        addVoice (family, layout, minimum, "Punch", "ifft_min",
                  "Minimum-phase kernels: each band starts at once, tight attacks");
    }

    if (! allPass)
        return 1;

    for (auto& [familyName, family] : families)
    {
        if (! writeBank (analyzerFolder.getChildFile (familyName + ".orv"), "orvane_analyzer_bank", "analyzers",
                         family.analyzerRecords, family.analyzerItems)
            || ! writeBank (voiceFolder.getChildFile (familyName + ".orv"), "orvane_voice_bank", "voices",
                            family.voiceRecords, family.voiceItems))
            return 1;
    }

    return 0;
}
