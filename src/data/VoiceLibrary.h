#pragma once

#include "AnalyzerEntry.h"
#include "FileIdentity.h"
#include "VoiceEntry.h"

#include <vector>

// The analyzers and voices found in the bank files of the factory and user folders. Scanning
// reads only each bank's metadata; the responses and kernels are read on demand.
class VoiceLibrary
{
public:
    struct Bank
    {
        juce::String name;   // file name without extension
        juce::String path;   // full path
        bool factory = false;
    };

    static constexpr int gridPoints = AnalyzerEntry::gridPoints;
    static constexpr int dataHeaderSize = 24;

    // Empties the library, then reads "Analyzers" and "Voices" of the factory root, then of
    // the user root.
    void rescan (const juce::File& factoryRoot, const juce::File& userRoot);

    // Every "*.orv" file directly in the folder (any case of the extension), in name order.
    void scanFolder (const juce::File& folder, bool factory);

    // Reads one bank's metadata; false when the bank is rejected.
    bool loadBankFile (const juce::File& file, bool factory);

    // Applies the "__META__" entry (JSON text) of the bank file `file`; false when rejected.
    bool loadBankMetadata (const juce::MemoryBlock& metaJson, const juce::File& file, bool factory);

    void clear();

    // Exchanges the contents with another library's without allocating or freeing, so that a
    // library read elsewhere can be put in place under a lock and the old contents freed after.
    void swap (VoiceLibrary& other) noexcept;

    // The first analyzer of that name, else the first of the name's current alias; -1 if none.
    int findAnalyzer (const juce::String& name) const;

    // The first voice of that name, else the first voice of analyzer A (the part before the
    // last "/", through the alias table) whose technique or method equals the part after it.
    int findVoice (const juce::String& name) const;

    // Indices, in list order, of the voices built for exactly that analyzer name.
    juce::Array<int> getVoicesForAnalyzer (const juce::String& analyzerName) const;

    // bands x 1024 floats of the analyzer's amplitude responses; false (output untouched) when
    // the bank or entry is missing or malformed. `version`, when given, receives the version of
    // the bank file they were read from.
    bool readAnalyzerResponses (int analyzerIndex, std::vector<float>& responses, FileIdentity* version = nullptr) const;

    // bands x kernel length floats; false (output untouched) as above.
    bool readVoiceKernels (int voiceIndex, std::vector<float>& kernels, FileIdentity* version = nullptr) const;

    const std::vector<Bank>& getBanks() const noexcept { return banks; }
    const std::vector<AnalyzerEntry>& getAnalyzers() const noexcept { return analyzers; }
    const std::vector<VoiceEntry>& getVoices() const noexcept { return voices; }
    int getAnalyzerBankIndex (int analyzerIndex) const noexcept;
    int getVoiceBankIndex (int voiceIndex) const noexcept;

    // The binary entries as banks store them ("ORAB" responses, "ORVB" kernels), for the
    // tools that make banks.
    static juce::MemoryBlock encodeAnalyzerResponses (int bands, const std::vector<float>& responses);
    static juce::MemoryBlock encodeVoiceKernels (int bands, int kernelLength, const std::vector<float>& kernels);

private:
    bool readDataEntry (int bankIndex, const juce::String& entryName, const char* magic, int bands,
                        int points, std::vector<float>& out, FileIdentity* version) const;

    std::vector<Bank> banks;
    std::vector<AnalyzerEntry> analyzers;
    std::vector<int> analyzerBanks;
    std::vector<VoiceEntry> voices;
    std::vector<int> voiceBanks;
};
