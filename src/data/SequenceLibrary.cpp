/*
 * Keeps a name-indexed catalogue of sequences gathered from factory and user bank files, and
 * rewrites the single user bank to save, duplicate, rename, replace or delete sequences. rescan
 * reads each bank's metadata entry in load order, and a later record replaces an earlier one of
 * the same name. Every change takes the process mutex and the bank's file lock, reads the current
 * user entries, edits that list, writes the whole bank with freshly numbered entry names, then
 * rescans. Unchanged sequences are copied through as stored bytes.
 */
#include "SequenceLibrary.h"

#include "BankFileLock.h"
#include "ContainerWriter.h"
#include "GzipBlock.h"
#include "ResourceFile.h"
#include "SafeJson.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace
{
// Every change of a user bank, by any library of the process, reads and rewrites the file
// under this lock, so one instance's save cannot overwrite another's.
std::mutex& userBankLock()
{
    static std::mutex lock;
    return lock;
}

// Returns its argument so it can run inside UserBankHold's initialiser list before the file lock
// is built. An empty File passes through untouched.
const juce::File& withFolder (const juce::File& file)
{
    if (file != juce::File() && ! file.getParentDirectory().isDirectory())
        file.getParentDirectory().createDirectory();

    return file;
}

// One change of the user bank: the process's lock, then the file's across processes. Its
// folder is made first, so the lock file can be made beside a bank that does not exist yet.
struct UserBankHold
{
    // Members are built in declaration order: the process mutex first, then the folder, then the
    // file lock. Destruction releases the file lock before the mutex.
    explicit UserBankHold (const juce::File& file) : processLock (userBankLock()), bankFile (file), fileLock (withFolder (file)) {}

    bool refused (juce::String& error) const
    {
        // Only a timeout or a lock that cannot be taken refuses the change, each with its own
        // message; otherwise false lets the caller go on.
        if (fileLock.timedOut())
            error = "the user sequence bank is being written by another program; try again";
        else if (fileLock.cannotLock())
            error = "the user sequence bank cannot be locked for writing ('" + BankFileLock::lockFileFor (bankFile).getFullPathName()
                    + "': " + fileLock.getLockError() + "); nothing was written";
        else
            return false;

        return true;
    }

    std::lock_guard<std::mutex> processLock;
    juce::File bankFile;
    BankFileLock fileLock;
};

// With the "sequences/" prefix, this keeps an entry name at no more than 60 bytes.
constexpr int maxEntryStemLength = 50;

bool readCatalogue (const ResourceFile& container, juce::var& meta)
{
    juce::MemoryBlock text;

    // The metadata entry is read under the JSON size cap, so an oversized catalogue fails here
    // before any parsing.
    if (! container.readEntryAt (container.findEntry ("__META__"), text, maxJsonBytes) || ! parseJsonSafely (text, meta)
        || ! jsonIsObject (meta))
        return false;

    const auto& version = meta.getProperty ("format_version", {});
    // A missing or non-numeric version reads as 0 and is refused. So is any version other than 1
    // or 2, or a different kind.
    const int v = jsonIsNumber (version) ? jsonToInt (version) : 0;
    return (v == 1 || v == 2) && meta.getProperty ("kind", {}).toString() == SequenceLibrary::bankKind;
}

// Opens a bank and reads its catalogue, opening again when another process replaced the file
// between the two.
bool openCatalogue (const juce::File& file, ResourceFile& container, juce::var& meta)
{
    juce::String error;

    // A failed open is final. A bad catalogue is retried only while the file keeps changing on
    // disk, and at most five times.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (! container.open (file.getFullPathName(), error))
            return false;

        if (readCatalogue (container, meta))
            return true;

        if (! container.hasChangedOnDisk())
            return false;
    }

    return false;
}

// A blob entry that is there and not empty, judged without decoding more than its first bytes.
bool blobHasContent (const ResourceFile& container, int index)
{
    const auto& record = container.getEntries()[(size_t) index];

    // An entry that stores no bytes counts as empty. An uncompressed one with any bytes counts as
    // having content.
    if (record.storedSize == 0)
        return false;

    if (! record.isCompressed())
        return true;

    juce::MemoryBlock start;
    // Only the first 4096 stored bytes are read, so a large compressed blob is judged without
    // reading it whole.
    return container.readStoredPrefixAt (index, start, 4096) && gzipStartsWithContent (start.getData(), start.getSize());
}

SequenceInfo infoFromRecord (const juce::var& record, const juce::String& bankPath, bool factory)
{
    SequenceInfo info;
    info.name = record.getProperty ("name", {}).toString();
    info.description = record.getProperty ("description", {}).toString();
    info.entryName = record.getProperty ("entry", {}).toString();
    info.bankPath = bankPath;
    // Missing or non-numeric fields become 0 through the converters' default fallback.
    info.frames = jsonToInt (record.getProperty ("frames", {}));
    info.bins = jsonToInt (record.getProperty ("bins", {}));
    info.binSpacing = (float) jsonToDouble (record.getProperty ("bin_hz", {}));
    info.framePeriod = (float) jsonToDouble (record.getProperty ("frame_ms", {}));
    info.beats = (float) jsonToDouble (record.getProperty ("beats", {}));
    // A number other than 0, or true, marks a stepped sequence. This matches the bool that
    // sequenceMetaRecord writes.
    info.step = jsonToDouble (record.getProperty ("step", {})) != 0.0;

    // Absent: a looping sequence from before loop modes were stored; null reads as 0.
    const auto* object = record.getDynamicObject();
    info.loopMode = object != nullptr && object->hasProperty ("loop_mode") ? jsonToInt (object->getProperty ("loop_mode")) : 1;
    info.factory = factory;
    return info;
}

juce::MemoryBlock utf8Block (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The user bank's entry the library lists under that name (the last of the name, as a later
// record of a bank takes an earlier one's place), or end().
std::vector<SequenceEntry>::iterator findListedEntry (std::vector<SequenceEntry>& entries, const juce::String& name)
{
    auto found = entries.end();

    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->info.name == name)
            found = it;

    return found;
}
} // namespace

//==============================================================================
juce::String SequenceLibrary::sequenceEntryName (int position, const juce::String& name)
{
    // Prefixing the position keeps names unique within one bank even when two names reduce to the
    // same stem. E.g. position 3 and "Pad One!" give "sequences/3_pad_one_".
    const auto text = (juce::String (position) + " " + name).toLowerCase();
    juce::String stem;

    // ASCII only, so that the name fits the container's 63 bytes whatever the sequence is called.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && stem.length() < maxEntryStemLength;)
    {
        const auto c = p.getAndAdvance();
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Every other character, including any non-ASCII one, becomes one underscore; the stem
        // stops at 50 characters.
        stem << (keep ? c : (juce::juce_wchar) '_');
    }

    return "sequences/" + stem;
}

juce::var SequenceLibrary::sequenceMetaRecord (const SequenceInfo& info)
{
    // The keys match those infoFromRecord reads, so a record written here lists the same fields
    // when the bank is scanned again.
    auto* record = new juce::DynamicObject();
    record->setProperty ("name", info.name);
    record->setProperty ("description", info.description);
    record->setProperty ("entry", info.entryName);
    record->setProperty ("frames", info.frames);
    record->setProperty ("bins", info.bins);
    record->setProperty ("bin_hz", (double) info.binSpacing);
    record->setProperty ("frame_ms", (double) info.framePeriod);
    record->setProperty ("beats", (double) info.beats);
    record->setProperty ("step", info.step);
    record->setProperty ("loop_mode", info.loopMode);
    return juce::var (record);
}

//==============================================================================
void SequenceLibrary::rescan (const juce::File& newFactoryRoot, const juce::File& newUserRoot)
{
    // All indices are rebuilt from nothing. Factory banks load before user banks, so a user
    // sequence replaces a factory one of the same name.
    factoryRoot = newFactoryRoot;
    userRoot = newUserRoot;
    banks.clear();
    infos.clear();
    bankIndices.clear();
    nameIndex.clear();

    if (factoryRoot != juce::File())
        scanFolder (factoryRoot.getChildFile ("Sequences"), true);

    if (userRoot != juce::File())
        scanFolder (userRoot.getChildFile ("Sequences"), false);
}

void SequenceLibrary::swap (SequenceLibrary& other) noexcept
{
    std::swap (factoryRoot, other.factoryRoot);
    std::swap (userRoot, other.userRoot);
    banks.swap (other.banks);
    infos.swap (other.infos);
    bankIndices.swap (other.bankIndices);
    nameIndex.swap (other.nameIndex);
}

void SequenceLibrary::scanFolder (const juce::File& folder, bool factory)
{
    if (! folder.isDirectory())
        return;

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    // Only .orv files directly inside the folder are taken, with the extension matched
    // case-insensitively; subfolders are not searched.
    files.removeIf ([] (const juce::File& f) { return ! f.getFileExtension().equalsIgnoreCase (".orv"); });
    // Sorted by path so that the load order, and so which bank wins a shared name, is the same on
    // every scan.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& f : files)
        loadBankFile (f, factory);
}

bool SequenceLibrary::loadBankFile (const juce::File& file, bool factory)
{
    ResourceFile container;
    juce::var meta;

    if (! openCatalogue (file, container, meta))
        return false;

    // The bank is recorded with the file's identity at scan time, even if it lists no sequences.
    // readSequence compares against this identity.
    const int bankIndex = (int) banks.size();
    banks.push_back ({ file.getFileNameWithoutExtension(), file.getFullPathName(), factory, container.getIdentity() });

    if (const auto* records = meta.getProperty ("sequences", {}).getArray())
    {
        for (const auto& record : *records)
        {
            auto info = infoFromRecord (record, file.getFullPathName(), factory);

            // A later bank's sequence of the same name takes the earlier one's place.
            if (const auto found = nameIndex.find (info.name); found != nameIndex.end())
            {
                // The replaced sequence keeps its slot in infos, so earlier indices and the name
                // map stay valid.
                infos[(size_t) found->second] = std::move (info);
                bankIndices[(size_t) found->second] = bankIndex;
            }
            else
            {
                nameIndex.emplace (info.name, (int) infos.size());
                infos.push_back (std::move (info));
                bankIndices.push_back (bankIndex);
            }
        }
    }

    return true;
}

int SequenceLibrary::indexOf (const juce::String& name) const
{
    const auto found = nameIndex.find (name);
    return found != nameIndex.end() ? found->second : -1;
}

const SequenceInfo* SequenceLibrary::getInfo (int index) const noexcept
{
    return index >= 0 && index < size() ? &infos[(size_t) index] : nullptr;
}

int SequenceLibrary::getBankIndexOf (int infoIndex) const noexcept
{
    return infoIndex >= 0 && infoIndex < size() ? bankIndices[(size_t) infoIndex] : -1;
}

bool SequenceLibrary::readSequence (int index, Sequence& sequence, FileIdentity* version) const
{
    const auto* info = getInfo (index);

    if (info == nullptr)
        return false;

    ResourceFile container;
    juce::String error;

    // Each read opens the bank afresh, and the container is closed again when it goes out of
    // scope.
    if (! container.open (info->bankPath, error))
        return false;

    auto entryName = info->entryName;

    // Another process rewrote the bank since its catalogue was read: blob entries are named
    // by position, so the sequence is found by its name in the catalogue as it is now.
    if (const auto bank = getBankIndexOf (index); bank >= 0 && container.getIdentity() != banks[(size_t) bank].identity)
    {
        juce::var meta;

        if (! openCatalogue (juce::File (info->bankPath), container, meta))
            return false;

        entryName.clear();

        // If several records share the name, the last one found wins, just as when listing.
        if (const auto* records = meta.getProperty ("sequences", {}).getArray())
            for (const auto& record : *records)
                if (record.getProperty ("name", {}).toString() == info->name)
                    entryName = record.getProperty ("entry", {}).toString();

        if (entryName.isEmpty())
            return false;
    }

    juce::MemoryBlock blob;

    if (! container.readEntryAt (container.findEntry (entryName), blob))
        return false;

    // Decoded into a local so the caller's sequence is untouched on any failure.
    Sequence read;

    if (! read.readBlob (blob))
        return false;

    sequence = std::move (read);

    if (version != nullptr)
        *version = container.getIdentity(); // the blob was read only from this version

    return true;
}

juce::String SequenceLibrary::makeUniqueName (const juce::String& name) const
{
    return makeUniqueName (name, {});
}

juce::String SequenceLibrary::makeUniqueName (const juce::String& name, const std::vector<SequenceEntry>& entries) const
{
    const auto taken = [&] (const juce::String& candidate)
    {
        return indexOf (candidate) >= 0
               || std::any_of (entries.begin(), entries.end(), [&] (const SequenceEntry& e) { return e.info.name == candidate; });
    };

    if (! taken (name))
        return name;

    // E.g. with "Pad" and "Pad 2" taken, the first free candidate is "Pad 3". Names in the pending
    // entries count as taken too.
    for (int n = 2;; ++n)
        if (const auto candidate = name + " " + juce::String (n); ! taken (candidate))
            return candidate;
}

juce::File SequenceLibrary::getUserBankFile() const
{
    if (userRoot == juce::File())
        return {};

    // Writes only ever go to this one file; other bank files in the user folder are only read.
    return userRoot.getChildFile ("Sequences").getChildFile ("My Sequences.orv");
}

//==============================================================================
bool SequenceLibrary::readUserEntries (std::vector<SequenceEntry>& entries) const
{
    entries.clear();
    const auto file = getUserBankFile();

    // A missing user folder or bank file is treated as an empty, readable bank, so the first save
    // creates it.
    if (file == juce::File() || ! file.exists())
        return true;

    ResourceFile container;
    juce::String error;
    juce::var meta;

    // Read under the bank's locks: no rewrite of ours can come between the directory and the copies.
    if (! container.open (file.getFullPathName(), error) || ! readCatalogue (container, meta))
        return false;

    const auto& records = meta.getProperty ("sequences", {});

    // A catalogue without a sequences list holds no sequences, and the bank may still be
    // rewritten.
    if (records.isVoid())
        return true;

    // Anything this library does not understand is not rewritten.
    if (! records.isArray())
        return false;

    for (const auto& record : *records.getArray())
    {
        if (! jsonIsObject (record))
            return false;

        SequenceEntry entry;
        entry.info = infoFromRecord (record, file.getFullPathName(), false);
        const int index = container.findEntry (entry.info.entryName);

        // Every blob must be there, inside the file and not empty before the bank may be
        // rewritten; its stored bytes are then copied through as they are.
        if (index < 0 || ! container.getStoredPayload (index, entry.stored) || ! blobHasContent (container, index))
            return false;

        // Kept so that the copied bytes are written with the same flags and uncompressed size they
        // were stored with.
        entry.storedFlags = container.getEntries()[(size_t) index].flags;
        entry.blobSize = container.getEntries()[(size_t) index].uncompressedSize;
        entry.hasStoredPayload = true;
        entries.push_back (std::move (entry));
    }

    return true;
}

bool SequenceLibrary::writeUserBank (std::vector<SequenceEntry>& entries, juce::String& error)
{
    const auto file = getUserBankFile();

    if (file == juce::File())
    {
        error = "there is no user folder to save sequences in";
        return false;
    }

    juce::Array<juce::var> records;
    juce::Array<ResourceItem> items;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& info = entries[i].info;
        // Entry names are reassigned by position on every rewrite and written back into the
        // caller's entries. So after a delete, the remaining blobs are renumbered.
        info.entryName = sequenceEntryName ((int) i, info.name);
        records.add (sequenceMetaRecord (info));

        ResourceItem item;
        item.name = info.entryName;
        item.tag = ResourceItem::sequenceTag;

        if (entries[i].hasStoredPayload)
        {
            item.storedIn = entries[i].stored;
            item.storedAsIs = true;
            item.storedFlags = entries[i].storedFlags;
            item.storedUncompressedSize = entries[i].blobSize;
        }
        else
        {
            // The new blob is moved out, leaving the caller's entry empty, so writing the same
            // list a second time would store it empty.
            item.data = std::move (entries[i].blob);
        }

        items.add (std::move (item));
    }

    auto* meta = new juce::DynamicObject();
    meta->setProperty ("kind", bankKind);
    meta->setProperty ("format_version", formatVersion);
    meta->setProperty ("sequences", records);

    ResourceItem catalogue;
    catalogue.name = "__META__";
    catalogue.tag = ResourceItem::metadataTag;
    // Multi-line JSON with at most 15 decimal places for the timing fields.
    catalogue.data = utf8Block (juce::JSON::toString (juce::var (meta), false, 15));
    // Inserted at the front so that the catalogue is the container's first item.
    items.insert (0, std::move (catalogue));

    if (const auto folder = file.getParentDirectory(); ! folder.isDirectory())
        folder.createDirectory();

    // On failure, the library keeps its old listing. On success, a full rescan makes it match the
    // new file, including the fresh identities.
    if (! writeContainerFile (file, items, error))
        return false;

    rescan (factoryRoot, userRoot);
    return true;
}

//==============================================================================
bool SequenceLibrary::saveUserSequence (juce::String& name, const juce::String& description, const Sequence& sequence,
                                        juce::String& error)
{
    // Checked before locking, so an empty recording never touches the bank.
    if (! sequence.isValid())
    {
        error = "nothing to save";
        return false;
    }

    const UserBankHold hold (getUserBankFile());
    // The hold stays in scope across saveLocked, so the read and the rewrite both happen under
    // both locks.
    return ! hold.refused (error) && saveLocked (name, description, sequence, error);
}

bool SequenceLibrary::saveLocked (juce::String& name, const juce::String& description, const Sequence& sequence,
                                  juce::String& error)
{
    std::vector<SequenceEntry> entries;

    // The current file contents are read under the lock, so a sequence another process saved in
    // the meantime is kept.
    if (! readUserEntries (entries))
    {
        error = "cannot read " + getUserBankFile().getFullPathName();
        return false;
    }

    SequenceEntry entry;
    auto& info = entry.info;
    // Made unique against both the library and the bank as just read; an empty name gets a
    // default.
    info.name = makeUniqueName (name.isEmpty() ? juce::String ("Recorded/Sequence") : name, entries);
    info.description = description;
    info.describe (sequence);
    entry.setBlob (sequence.writeBlob());

    const auto finalName = info.name;
    entries.push_back (std::move (entry));

    if (! writeUserBank (entries, error))
        return false;

    // The caller's name is updated only after a successful write.
    name = finalName;
    return true;
}

bool SequenceLibrary::duplicateSequence (const juce::String& sourceName, juce::String& newName, juce::String& error)
{
    const int index = indexOf (sourceName);
    Sequence sequence;

    // Read from whichever bank lists the source, factory or user. The copy always goes to the user
    // bank under a unique name.
    if (index < 0 || ! readSequence (index, sequence))
    {
        error = "cannot read '" + sourceName + "'";
        return false;
    }

    return saveUserSequence (newName, infos[(size_t) index].description, sequence, error);
}

std::vector<SequenceEntry>::iterator SequenceLibrary::readUserEntryNamed (const juce::String& name,
                                                                          std::vector<SequenceEntry>& entries,
                                                                          juce::String& error) const
{
    if (! readUserEntries (entries))
    {
        error = "cannot read the user sequence bank";
        return entries.end();
    }

    const auto* listed = getInfo (indexOf (name));
    const auto found = findListedEntry (entries, name);

    // The name must be listed from the user bank file itself, not from a factory bank or another
    // user bank file, and must still be in the file as read now.
    if (listed == nullptr || ! listed->bankPath.equalsIgnoreCase (getUserBankFile().getFullPathName()) || found == entries.end())
    {
        error = "'" + name + "' is not a user sequence";
        return entries.end();
    }

    return found;
}

bool SequenceLibrary::deleteUserSequence (const juce::String& name, juce::String& error)
{
    const UserBankHold hold (getUserBankFile());

    if (hold.refused (error))
        return false;

    std::vector<SequenceEntry> entries;
    const auto found = readUserEntryNamed (name, entries, error);

    if (found == entries.end())
        return false;

    // The sequences after it are renumbered when the bank is written.
    entries.erase (found);
    return writeUserBank (entries, error);
}

bool SequenceLibrary::renameUserSequence (const juce::String& oldName, juce::String& newName, juce::String& error)
{
    const UserBankHold hold (getUserBankFile());

    if (hold.refused (error))
        return false;

    std::vector<SequenceEntry> entries;
    const auto found = readUserEntryNamed (oldName, entries, error);

    if (found == entries.end())
        return false;

    // Keeping the same name skips making it unique, which would otherwise find the name taken by
    // the sequence itself.
    const auto finalName = newName == oldName ? oldName : makeUniqueName (newName, entries);
    found->info.name = finalName;

    if (! writeUserBank (entries, error))
        return false;

    newName = finalName;
    return true;
}

bool SequenceLibrary::replaceUserSequence (const juce::String& name, const Sequence& sequence, juce::String& error)
{
    if (! sequence.isValid())
    {
        error = "nothing to save";
        return false;
    }

    const UserBankHold hold (getUserBankFile());

    if (hold.refused (error))
        return false;

    std::vector<SequenceEntry> entries;
    const auto found = readUserEntryNamed (name, entries, error);

    if (found == entries.end())
        return false;

    auto& info = found->info;
    // The name and description stay; only the listed shape and the blob change. setBlob drops the
    // stored payload so that the new bytes are written.
    info.describe (sequence);
    found->setBlob (sequence.writeBlob());
    return writeUserBank (entries, error);
}
