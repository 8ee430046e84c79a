#pragma once

#include "PresetBank.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>

// The one preset store of a process: the preset banks of the factory presets folder (read
// only, signature-checked) and of the user presets folder, with every operation the preset
// browser and the preset host perform on banks, folders and presets. Each change rewrites the
// affected bank file before it returns.
//
// Banks are addressed by index, presets by bank and preset index; these indices change as
// banks and presets are added, removed or moved, so holders of a preset keep its names.
// Every operation takes the store's lock, so the message thread and a host thread changing
// the program never work on it at once. Other processes (a second host, or hosts that run
// each plug-in in its own process) share the bank files: a change holds the bank file's lock
// (BankFileLock) inside the store's, and reads the bank again first when its file was
// rewritten since it was read, so every change applies to what is on disk.
class SharedPresets
{
public:
    SharedPresets() = default;

    // The user's presets folder: the user data folder, then "Presets"; no folder (an empty
    // File) when the user data folder is unknown, never a path relative to the host's.
    static juce::File getUserPresetsFolder();
    static juce::File getFactoryPresetsFolder();

    //==============================================================================
    // Life.

    // Initialises the store unless it already was: the first caller creates the user presets
    // folder, scans both folders and makes the default bank when no bank is writable; callers
    // that come at the same time wait until that has finished. True for the caller that
    // initialised.
    bool initialiseOnce (const juce::File& factoryFolder, const juce::File& userFolder,
                         const juce::String& defaultBankName);
    bool isInitialised() const;

    void initialise (const juce::File& factoryFolder, const juce::File& userFolder,
                     const juce::String& defaultBankName);

    // Forgets every bank and scans the factory folder, then the user folder.
    void rescan (const juce::File& factoryFolder, const juce::File& userFolder);

    // Appends the banks of one folder ("*.orv" directly inside, in path order). Factory banks
    // must pass the signature check; banks that cannot be read are left out silently.
    void scanFolder (const juce::File& folder, bool isUser);

    void setBankKey (const juce::String& publicKey);
    juce::String getBankKey() const;
    juce::File getFactoryFolder() const;
    juce::File getUserFolder() const;

    //==============================================================================
    // Banks and presets.
    int getNumBanks() const;

    // Held across several calls that must see one state of the store (a preset load reads a
    // preset's names and values together); re-entrant, like every operation's own use of it.
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    juce::String getBankName (int bankIndex) const;
    juce::String getBankPath (int bankIndex) const;
    bool isBankWritable (int bankIndex) const;
    int getPresetCount (int bankIndex) const;
    juce::String getPresetName (int bankIndex, int presetIndex) const;
    juce::StringArray getFolders (int bankIndex) const;

    // A copy of the parsed preset object, or void when it cannot be read. A copy, so that
    // what a caller does with it never changes what the next write stores.
    juce::var readPreset (int bankIndex, int presetIndex);

    // A copy of the preset's "params" object, or void.
    juce::var getPresetParams (int bankIndex, int presetIndex);

    static void readBankLists (const juce::var& metadata, PresetBank& bank);
    static juce::String presetEntryName (int index) { return PresetBank::presetEntryName (index); }
    bool writeBank (int bankIndex, juce::String& error);

    //==============================================================================
    // Queries.
    int indexOfPreset (int bankIndex, const juce::String& fullName) const;
    std::pair<int, int> locatePreset (const juce::String& bankName, const juce::String& presetName) const;
    juce::Array<int> presetsInFolder (int bankIndex, const juce::String& folderPath) const;
    bool presetExists (int bankIndex, const juce::String& fullName) const;
    bool folderExists (int bankIndex, const juce::String& folderPath) const;
    juce::String makeUniquePresetName (int bankIndex, const juce::String& fullName) const;
    juce::String makeUniqueFolderName (int bankIndex, const juce::String& folderPath) const;
    juce::String makeUniqueBankName (const juce::String& name, int skipIndex) const;
    bool bankNameExists (const juce::String& name, int skipIndex) const;

    //==============================================================================
    // Changes: each returns false (or -1) with a message in `error` on failure.
    bool checkWritable (int bankIndex, juce::String& error) const;
    bool addPreset (int bankIndex, const juce::String& fullName, const juce::StringPairArray& params, juce::String& error);
    bool overwritePreset (int bankIndex, int presetIndex, const juce::StringPairArray& params, juce::String& error);
    bool deletePreset (int bankIndex, int presetIndex, juce::String& error);
    bool renamePreset (int bankIndex, int presetIndex, const juce::String& newFullName, juce::String& error);
    bool copyPreset (int sourceBank, int sourcePreset, int destinationBank, const juce::String& newFullName, juce::String& error);

    bool createFolder (int bankIndex, const juce::String& folderPath, juce::String& error);
    bool deleteFolder (int bankIndex, const juce::String& folderPath, juce::String& error);
    bool moveFolder (int bankIndex, const juce::String& oldPath, const juce::String& newPath, juce::String& error);
    bool copyFolder (int sourceBank, const juce::String& sourcePath, int destinationBank,
                     const juce::String& destinationPath, juce::String& error);

    bool renameBank (int bankIndex, const juce::String& newName, juce::String& error);
    bool deleteBank (int bankIndex, juce::String& error);

    // The index of the user bank of that name in `folder`, created when missing; -1 on failure.
    int ensureBank (const juce::String& name, const juce::File& folder, juce::String& error);

    // Copies a bank file into a new user bank; its index, or -1.
    int importBank (const juce::File& source, juce::String& error);

    // Writes the chosen presets into a new bank file; the store does not change.
    bool exportPresets (int bankIndex, const juce::Array<int>& presetIndices, const juce::String& prefixToRemove,
                        const juce::String& displayName, const juce::File& target, juce::String& error);

private:
    using BankChange = std::function<bool (PresetBank&, juce::String&)>;

    // Applies a change to one bank and writes it, holding the bank file's lock across both.
    // When the file is no longer the version the bank was read from, the bank is read again
    // first and the change applies to that; a change that cannot (its preset is gone)
    // returns false with its message and nothing is written.
    bool changeBank (int bankIndex, juce::String& error, const BankChange& change);

    // Applies a change to one preset of a writable bank through changeBank, finding the preset
    // again by its key in the bank as it is then; the change gets that index and the stored name.
    using PresetChange = std::function<void (PresetBank&, int index, const juce::String& storedName)>;
    bool changePreset (int bankIndex, int presetIndex, juce::String& error, const PresetChange& change);

    // The index of the preset of that key in the bank as it is now; -1 with a message when
    // another process removed or renamed it.
    static int findAgain (const PresetBank& bank, const PresetBank::SlotKey& key, juce::String& error);

    bool isValidBank (int bankIndex) const noexcept { return bankIndex >= 0 && bankIndex < banks.size(); }
    int findBankByPath (const juce::File& file) const;
    int findReplacementBank (const juce::File& folder, const juce::String& fileStem, const juce::String& displayName) const;
    int appendCreatedBank (std::unique_ptr<PresetBank> bank, const juce::String& takenName);
    bool writeBank (PresetBank& bank, juce::String& error);

    juce::CriticalSection lock; // re-entrant: operations call one another
    juce::OwnedArray<PresetBank> banks;
    juce::String bankKey;
    juce::File factoryFolder, userFolder;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (SharedPresets)
};

// The process's store, made empty (not initialised) when no instance holds one. Instances
// share it through counted handles; the last handle to go destroys it.
std::shared_ptr<SharedPresets> acquireSharedPresets();
