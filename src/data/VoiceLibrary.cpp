/*
 * Builds lists of analyzers and voices from the "__META__" JSON of each bank file, and reads their
 * float data from the bank only when asked. rescan clears everything, then scanFolder sorts each
 * folder's .orv files by name and hands each one to loadBankFile, which opens the container and
 * passes its metadata to loadBankMetadata. That appends one Bank and, for each accepted record, an
 * entry plus the bank's index in the parallel analyzerBanks or voiceBanks list.
 * readAnalyzerResponses and readVoiceKernels map an entry index to its bank, reopen the file and
 * check the binary entry in readDataEntry; encodeDataEntry writes that same layout.
 */
#include "VoiceLibrary.h"

#include "AnalyzerNameAlias.h"
#include "ResourceFile.h"
#include "SafeJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A missing key and a value that is not a string (a number, an array) both give an empty string,
// so such a record is kept with empty text rather than rejected.
juce::String textOf (const juce::DynamicObject& o, const char* key)
{
    const auto& v = o.getProperty (key);
    return v.isString() ? v.toString() : juce::String();
}

// Each element is converted through jsonToDouble whatever its JSON type; a missing key or a value
// that is not an array gives an empty vector instead of rejecting the record.
std::vector<float> floatsOf (const juce::DynamicObject& o, const char* key)
{
    std::vector<float> result;

    if (const auto* array = o.getProperty (key).getArray())
    {
        result.reserve ((size_t) array->size());

        for (const auto& v : *array)
            result.push_back ((float) jsonToDouble (v));
    }

    return result;
}

// Little-endian whatever the host's byte order: the bytes 01 00 00 00 read as 1.
std::uint32_t readU32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

// Layout that readDataEntry checks: 4 magic bytes, then version 1, bands and points as 32-bit
// little-endian ints, then 8 zero bytes that fill the header to dataHeaderSize (4 + 4 + 4 + 4 + 8
// = 24), then the floats in order.
juce::MemoryBlock encodeDataEntry (const char* magic, int bands, int points, const std::vector<float>& values)
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt (1);
    out.writeInt (bands);
    out.writeInt (points);
    out.writeInt64 (0);

    for (auto v : values)
        out.writeFloat (v);

    return out.getMemoryBlock();
}
} // namespace

// All five lists are emptied together because analyzerBanks and voiceBanks must stay as long as
// analyzers and voices, and their values index banks.
void VoiceLibrary::clear()
{
    banks.clear();
    analyzers.clear();
    analyzerBanks.clear();
    voices.clear();
    voiceBanks.clear();
}

// All five vectors move together, so the bank indices in analyzerBanks and voiceBanks keep
// pointing into the banks list they were made with.
void VoiceLibrary::swap (VoiceLibrary& other) noexcept
{
    banks.swap (other.banks);
    analyzers.swap (other.analyzers);
    analyzerBanks.swap (other.analyzerBanks);
    voices.swap (other.voices);
    voiceBanks.swap (other.voiceBanks);
}

// The order matters for lookups. findAnalyzer and findVoice return the first match, so a factory
// entry wins over a user entry of the same name, and within one folder the earlier file name wins.
void VoiceLibrary::rescan (const juce::File& factoryRoot, const juce::File& userRoot)
{
    clear();
    scanFolder (factoryRoot.getChildFile ("Analyzers"), true);
    scanFolder (factoryRoot.getChildFile ("Voices"), true);
    scanFolder (userRoot.getChildFile ("Analyzers"), false);
    scanFolder (userRoot.getChildFile ("Voices"), false);
}

// A default File or a path that is not a directory adds nothing; only files directly inside the
// folder are scanned, not those in subfolders.
void VoiceLibrary::scanFolder (const juce::File& folder, bool factory)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    files.removeIf ([] (const juce::File& f) { return ! f.getFileExtension().equalsIgnoreCase (".orv"); });

    // Sorted by name so that duplicate names resolve the same way on every machine.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compare (b.getFileName()) < 0; });

    // A bank that is rejected is skipped: its result is ignored and the scan goes on with the next
    // file.
    for (const auto& f : files)
        loadBankFile (f, factory);
}

// A file that cannot be opened as a container adds no bank; anything else is left to
// loadBankMetadata to accept or reject.
bool VoiceLibrary::loadBankFile (const juce::File& file, bool factory)
{
    ResourceFile container;
    juce::String error;

    if (! container.open (file.getFullPathName(), error))
        return false;

    return loadBankMetadata (container.readEntry ("__META__"), file, factory);
}

// The checks run in order: valid JSON with an object root, format_version exactly 1, kind one of
// the two bank kinds, and for analyzer banks a grid whose points equal gridPoints. The bank is
// appended only after all of them pass, so a rejected bank leaves every list unchanged.
bool VoiceLibrary::loadBankMetadata (const juce::MemoryBlock& metaJson, const juce::File& file, bool factory)
{
    juce::var meta;

    if (! parseJsonSafely (metaJson, meta))
        return false;

    const auto* root = meta.getDynamicObject();

    if (root == nullptr)
        return false;

    const auto& version = root->getProperty ("format_version");

    if (! jsonIsNumber (version) || jsonToDouble (version) != 1.0)
        return false;

    const auto kind = textOf (*root, "kind");
    const bool analyzerBank = kind == "orvane_analyzer_bank";

    if (! analyzerBank && kind != "orvane_voice_bank")
        return false;

    if (analyzerBank)
    {
        const auto* grid = root->getProperty ("grid").getDynamicObject();

        if (grid == nullptr || ! jsonIsNumber (grid->getProperty ("points")) || jsonToDouble (grid->getProperty ("points")) != (double) gridPoints)
            return false;
    }

    // Taken before the push_back, this is the new bank's position; every record below stores it.
    const int bankIndex = (int) banks.size();
    banks.push_back ({ file.getFileNameWithoutExtension(), file.getFullPathName(), factory });

    // A missing or non-array record list still keeps the bank, with no entries, and returns true.
    if (const auto* records = root->getProperty (analyzerBank ? "analyzers" : "voices").getArray())
    {
        for (const auto& record : *records)
        {
            const auto* o = record.getDynamicObject();

            if (o == nullptr)
                continue;

            // Records that are not objects, or whose bands fall outside 1 to
            // AnalyzerEntry::maxBands, are skipped one by one (voice records included) without
            // rejecting the rest of the bank.
            const int bands = jsonToInt (o->getProperty ("bands"));

            if (bands < 1 || bands > AnalyzerEntry::maxBands)
                continue;

            if (analyzerBank)
            {
                AnalyzerEntry a;
                a.name = textOf (*o, "name");
                a.description = textOf (*o, "description");
                a.entry = textOf (*o, "entry");
                a.bankFile = banks.back().name;
                a.numBands = bands;
                a.centresHz = floatsOf (*o, "centres_hz");
                a.makeupGains = floatsOf (*o, "roundtrip_makeup");
                analyzers.push_back (std::move (a));
                // Pushed together with the analyzer, so that index i names the same analyzer in
                // both lists.
                analyzerBanks.push_back (bankIndex);
                continue;
            }

            VoiceEntry v;
            v.numBands = bands;
            v.kernelLength = jsonToInt (o->getProperty ("kernel_len"));
            v.centreSample = jsonToInt (o->getProperty ("centre_sample"));
            // An absent kernel_rate means 48000 Hz; a present one is converted, and any result
            // that is not finite and positive rejects the record in the check below.
            v.kernelRate = o->hasProperty ("kernel_rate") ? (float) jsonToDouble (o->getProperty ("kernel_rate"), -1.0)
                                                          : 48000.0f;

            // Kernels that could not be played are left out here rather than failing later.
            if (v.kernelLength < 1 || v.kernelLength > VoiceEntry::maxKernelLength
                || ! std::isfinite (v.kernelRate) || v.kernelRate <= 0.0f
                || v.centreSample < 0 || v.centreSample >= v.kernelLength)
                continue;

            v.name = textOf (*o, "name");
            v.analyzer = textOf (*o, "analyzer");
            v.technique = textOf (*o, "technique");
            // Falls back to the technique only when the key is absent; a present method that is
            // not a string gives an empty method.
            v.method = o->hasProperty ("method") ? textOf (*o, "method") : v.technique;
            v.description = textOf (*o, "description");
            v.entry = textOf (*o, "entry");
            v.bankFile = banks.back().name;
            voices.push_back (std::move (v));
            voiceBanks.push_back (bankIndex);
        }
    }

    return true;
}

// The whole list is searched for the exact name before any alias is tried, so an exact match late
// in the list beats an alias match earlier in it.
int VoiceLibrary::findAnalyzer (const juce::String& name) const
{
    for (size_t i = 0; i < analyzers.size(); ++i)
        if (analyzers[i].name == name)
            return (int) i;

    const auto alias = analyzerNameAlias (name);

    for (size_t i = 0; i < analyzers.size(); ++i)
        if (analyzers[i].name == alias)
            return (int) i;

    return -1;
}

// Example: "A/B/Soft" splits at the last slash into the analyzer "A/B" (passed through
// analyzerNameAlias) and the style "Soft". A name without a slash uses the whole name as both
// parts.
int VoiceLibrary::findVoice (const juce::String& name) const
{
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].name == name)
            return (int) i;

    const int slash = name.lastIndexOfChar ('/');
    const auto analyzer = analyzerNameAlias (slash >= 0 ? name.substring (0, slash) : name);
    const auto style = slash >= 0 ? name.substring (slash + 1) : name;

    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].analyzer == analyzer && (voices[i].technique == style || voices[i].method == style))
            return (int) i;

    return -1;
}

// Exact comparison only, with no alias lookup as findVoice does.
juce::Array<int> VoiceLibrary::getVoicesForAnalyzer (const juce::String& analyzerName) const
{
    juce::Array<int> result;

    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].analyzer == analyzerName)
            result.add ((int) i);

    return result;
}

// Returns -1 for an index outside the list, which the read methods treat as failure before
// touching any entry.
int VoiceLibrary::getAnalyzerBankIndex (int index) const noexcept
{
    if (index < 0 || (size_t) index >= analyzers.size())
        return -1;

    return (size_t) index < analyzerBanks.size() ? analyzerBanks[(size_t) index] : 0;
}

int VoiceLibrary::getVoiceBankIndex (int index) const noexcept
{
    if (index < 0 || (size_t) index >= voices.size())
        return -1;

    return (size_t) index < voiceBanks.size() ? voiceBanks[(size_t) index] : 0;
}

// Opens the bank file again on each call. It returns false and leaves out untouched on a bad bank
// index, a non-positive size, an entry shorter than the header plus 4 bytes per value, a wrong
// magic, a version other than 1, sizes that differ from the metadata, or any value that is not
// finite. Example: 32 bands of 1024 points need at least 24 + 131072 bytes; longer entries are
// accepted and their extra bytes ignored.
bool VoiceLibrary::readDataEntry (int bankIndex, const juce::String& entryName, const char* magic, int bands,
                                  int points, std::vector<float>& out, FileIdentity* version) const
{
    if (bankIndex < 0 || (size_t) bankIndex >= banks.size() || bands < 1 || points < 1)
        return false;

    ResourceFile container;
    juce::String error;

    if (! container.open (banks[(size_t) bankIndex].path, error))
        return false;

    const auto data = container.readEntry (entryName);
    const auto count = (size_t) bands * (size_t) points;

    // Checking the size first keeps the header reads below and every value read inside the block.
    if (data.getSize() < (size_t) dataHeaderSize + 4 * count)
        return false;

    const auto* p = static_cast<const std::uint8_t*> (data.getData());

    if (std::memcmp (p, magic, 4) != 0 || readU32 (p + 4) != 1
        || readU32 (p + 8) != (std::uint32_t) bands || readU32 (p + 12) != (std::uint32_t) points)
        return false;

    std::vector<float> values (count);

    // Each value is read as little-endian bits and copied into a float, so the result does not
    // depend on the host's byte order or on the block's alignment.
    for (size_t i = 0; i < count; ++i)
    {
        const auto bits = readU32 (p + dataHeaderSize + 4 * i);
        std::memcpy (&values[i], &bits, 4);

        if (! std::isfinite (values[i]))
            return false;
    }

    // Swapped only after every value has passed, so a failure part way through leaves out as it
    // was.
    out.swap (values);

    if (version != nullptr)
        *version = container.getIdentity(); // the reads check that the file is still this version

    return true;
}

// The index is checked through getAnalyzerBankIndex before analyzers is indexed; every analyzer
// entry must hold gridPoints values per band.
bool VoiceLibrary::readAnalyzerResponses (int index, std::vector<float>& responses, FileIdentity* version) const
{
    const int bank = getAnalyzerBankIndex (index);

    if (bank < 0)
        return false;

    const auto& a = analyzers[(size_t) index];
    return readDataEntry (bank, a.entry, "ORAB", a.numBands, gridPoints, responses, version);
}

// The kernel length from the metadata serves as the points count, so an entry written with another
// length is rejected.
bool VoiceLibrary::readVoiceKernels (int index, std::vector<float>& kernels, FileIdentity* version) const
{
    const int bank = getVoiceBankIndex (index);

    if (bank < 0)
        return false;

    const auto& v = voices[(size_t) index];
    return readDataEntry (bank, v.entry, "ORVB", v.numBands, v.kernelLength, kernels, version);
}

// The size check is a debug assertion only; encodeDataEntry writes whatever floats it is given.
juce::MemoryBlock VoiceLibrary::encodeAnalyzerResponses (int bands, const std::vector<float>& responses)
{
    jassert (responses.size() == (size_t) bands * (size_t) gridPoints);
    return encodeDataEntry ("ORAB", bands, gridPoints, responses);
}

juce::MemoryBlock VoiceLibrary::encodeVoiceKernels (int bands, int kernelLength, const std::vector<float>& kernels)
{
    jassert (kernels.size() == (size_t) bands * (size_t) kernelLength);
    return encodeDataEntry ("ORVB", bands, kernelLength, kernels);
}
