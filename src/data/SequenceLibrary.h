#pragma once

#include "Sequence.h"
#include "SequenceEntry.h"

#include <unordered_map>
#include <vector>

// The sequences found in the sequence banks ("Sequences" under the factory root, then under
// the user root), read by name, and the user's own sequences, which live in one bank,
// "My Sequences.orv", saved, duplicated, renamed and deleted through this class.
//
// The user bank is rewritten from its own catalogue, read at the time of the change under a
// process-wide lock and the bank file's lock across processes (BankFileLock), so sequences
// another instance or process saved, and sequences hidden behind a same-named one in a later
// bank, are kept. The other sequences' stored bytes pass through such a rewrite unchanged.
class SequenceLibrary
{
public:
    struct Bank
    {
        juce::String name; // file name without extension
        juce::String path;
        bool factory = false;
        FileIdentity identity; // the version of the file the catalogue was read from
    };

    static constexpr const char* bankKind = "orvane_sequence_bank";
    static constexpr int formatVersion = 2;

    // Forgets everything and scans the factory root's "Sequences" folder, then the user's.
    void rescan (const juce::File& factoryRoot, const juce::File& userRoot);

    // Exchanges the contents with another library's without allocating or freeing, so that a
    // library read elsewhere can be put in place under a lock and the old contents freed after.
    void swap (SequenceLibrary& other) noexcept;

    int indexOf (const juce::String& name) const;

    // Reads the sequence of the catalogue record; false, leaving `sequence` unchanged, when it
    // cannot be read or is not valid. `version`, when given, receives the version of the bank
    // file it was read from.
    bool readSequence (int index, Sequence& sequence, FileIdentity* version = nullptr) const;

    // The name itself when it is free, else the first free of name + " 2", " 3", ...
    juce::String makeUniqueName (const juce::String& name) const;

    // Changes of the user bank; the library is rescanned after each successful rewrite. Names
    // passed by reference receive the name actually used.
    bool saveUserSequence (juce::String& name, const juce::String& description, const Sequence& sequence, juce::String& error);
    bool duplicateSequence (const juce::String& sourceName, juce::String& newName, juce::String& error);
    bool deleteUserSequence (const juce::String& name, juce::String& error);
    bool renameUserSequence (const juce::String& oldName, juce::String& newName, juce::String& error);

    // Gives a user sequence new contents in one rewrite of the user bank, keeping its name,
    // description and place; a failure leaves the bank as it was.
    bool replaceUserSequence (const juce::String& name, const Sequence& sequence, juce::String& error);

    const std::vector<SequenceInfo>& getInfos() const noexcept { return infos; }
    int size() const noexcept { return (int) infos.size(); }
    const SequenceInfo* getInfo (int index) const noexcept;
    const std::vector<Bank>& getBanks() const noexcept { return banks; }
    int getBankIndexOf (int infoIndex) const noexcept;

    // The user bank file: the user root, "Sequences", "My Sequences.orv"; no file when there
    // is no user root.
    juce::File getUserBankFile() const;
    juce::File getFactoryRoot() const { return factoryRoot; }
    juce::File getUserRoot() const { return userRoot; }

    // "sequences/" and up to 50 characters made of the position, a space and the name,
    // lower-cased, every character but an ASCII letter or digit turned into "_".
    static juce::String sequenceEntryName (int position, const juce::String& name);

    // The catalogue record of a sequence, keys in stored order.
    static juce::var sequenceMetaRecord (const SequenceInfo& info);

private:
    void scanFolder (const juce::File& folder, bool factory);
    bool loadBankFile (const juce::File& file, bool factory);

    // Reads every record of the user bank file's own catalogue, with where its blob is stored.
    // True with an empty list when there is no user bank file; false when the catalogue cannot
    // be read or a blob is missing or empty. The caller holds the bank's locks.
    bool readUserEntries (std::vector<SequenceEntry>& entries) const;

    // Rewrites the user bank from the entries (their new blobs are moved out, not copied).
    bool writeUserBank (std::vector<SequenceEntry>& entries, juce::String& error);
    // readUserEntries, then the entry of the user sequence `name`; end() with `error` set when
    // the bank cannot be read or `name` is not one of its sequences.
    std::vector<SequenceEntry>::iterator readUserEntryNamed (const juce::String& name, std::vector<SequenceEntry>& entries,
                                                             juce::String& error) const;

    // makeUniqueName, also avoiding the names of `entries`.
    juce::String makeUniqueName (const juce::String& name, const std::vector<SequenceEntry>& entries) const;
    bool saveLocked (juce::String& name, const juce::String& description, const Sequence& sequence, juce::String& error);

    juce::File factoryRoot, userRoot;
    std::vector<Bank> banks;
    std::vector<SequenceInfo> infos;
    std::vector<int> bankIndices; // per info, into banks
    std::unordered_map<juce::String, int> nameIndex;
};
