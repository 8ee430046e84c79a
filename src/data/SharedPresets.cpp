/*
 * Keeps one process-wide store of preset banks. acquireSharedPresets gives every caller the same
 * SharedPresets while any handle is alive. initialise and rescan fill it with the .orv banks of a
 * factory folder, kept only when their signature verifies against the bank key, and of a user
 * folder, writable when the file allows it. Every query and change takes the store's re-entrant
 * lock, so public methods call one another freely. Each change of a bank goes through changeBank,
 * which holds the bank file's cross-process lock, reloads the bank if the file on disk differs,
 * applies the change to that current copy and writes it back.
 */
#include "SharedPresets.h"

#include "BankFileLock.h"
#include "BankPublicKey.h"
#include "PlatformFiles.h"
#include "ResourceRoots.h"
#include "SafeJson.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
using Lock = juce::ScopedLock;

// Used by quoted to wrap file, bank and preset names in the messages put into `error`.
constexpr char quote = '"';

juce::String quoted (const juce::String& text)
{
    return juce::String::charToString (quote) + text + juce::String::charToString (quote);
}

// A full name or path lies inside folder P when it begins with P and "/".
bool isInside (const juce::String& name, const juce::String& folder)
{
    // Only a strict prefix followed by "/" counts: "Pads/Soft" is inside "Pads", while "PadsX/a"
    // and "Pads" itself are not. Callers that also want the folder itself test equality
    // separately.
    return name.startsWith (folder + "/");
}

// `name` inside `from`, moved to the same place inside `to`.
juce::String rebase (const juce::String& name, const juce::String& from, const juce::String& to)
{
    // Assumes `name` is `from` or lies inside it. For example, name "Pads/Soft/A", from "Pads" and
    // to "Keys/Pads" give "Keys/Pads/Soft/A".
    return to + name.substring (from.length());
}

// Builds {"name": name, "params": params}. A void `params` leaves the "params" key out, so the
// object then carries only its name.
juce::var makePresetObject (const juce::String& name, const juce::var& params)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", name);

    if (! params.isVoid())
        object->setProperty ("params", params);

    return juce::var (object);
}

juce::var makeParams (const juce::StringPairArray& pairs)
{
    auto* params = new juce::DynamicObject();

    // Keys and values are read at the same index, so each value stays paired with its key.
    for (int i = 0; i < pairs.size(); ++i)
        params->setProperty (pairs.getAllKeys()[i], pairs.getAllValues()[i]);

    return juce::var (params);
}

// A copy of a preset's "params", so that two presets never share one object.
juce::var paramsOf (const juce::var& object)
{
    const auto& params = object.getProperty ("params", {});
    // Only an object is copied with clone. A non-object value such as a number, a string or void
    // is returned as it is.
    return jsonIsObject (params) ? params.clone() : params;
}

bool samePath (const juce::File& a, const juce::String& b)
{
    // The full path is compared ignoring case, so two paths that differ only in letter case count
    // as the same bank file.
    return a.getFullPathName().equalsIgnoreCase (b);
}

juce::File childOf (const juce::File& root, const char* name)
{
    // An unset root yields an unset File instead of a child path built on nothing. The folder
    // getters then return an empty File when the platform directory is missing.
    return root == juce::File() ? juce::File() : root.getChildFile (name);
}

// Whether the bank file's lock stops a change of the file, with the message in `error`.
bool lockRefuses (const BankFileLock& fileLock, const juce::File& file, juce::String& error)
{
    // A timeout means another holder kept the lock. Cannot-lock means the lock file itself failed,
    // and that message names the lock file and its error. The function returns true only in these
    // two cases, and each sets `error`.
    if (fileLock.timedOut())
        error = "The bank file " + quoted (file.getFullPathName()) + " is being written by another program; try again.";
    else if (fileLock.cannotLock())
        error = "The bank file " + quoted (file.getFullPathName()) + " cannot be locked for writing ("
                + quoted (BankFileLock::lockFileFor (file).getFullPathName()) + ": " + fileLock.getLockError()
                + "); nothing was written.";
    else
        return false;

    return true;
}
} // namespace

//==============================================================================
std::shared_ptr<SharedPresets> acquireSharedPresets()
{
    // slotLock is a spin flag, 0 when free and 1 when held. current never keeps the store alive,
    // so the store goes when the last shared_ptr handed out is released, and the next call makes a
    // new, uninitialised one.
    static std::atomic<int> slotLock { 0 };
    static std::weak_ptr<SharedPresets> current;

    // Held only for the few instructions of taking or making the handle.
    const auto tryLock = [] { int expected = 0; return slotLock.compare_exchange_strong (expected, 1); };

    // The caller makes twenty quick retries first, then retries that yield the thread between
    // tries until it wins the flag.
    if (! tryLock())
    {
        bool taken = false;

        for (int attempt = 0; attempt < 20 && ! taken; ++attempt)
            taken = tryLock();

        while (! taken)
        {
            std::this_thread::yield();
            taken = tryLock();
        }
    }

    // lock() on the weak pointer gives null once every handle has been dropped. A fresh store is
    // then made and remembered for later callers.
    auto store = current.lock(); // raises the count only while the store is alive

    if (store == nullptr)
    {
        store = std::make_shared<SharedPresets>();
        current = store;
    }

    // Releases the flag with a sequentially consistent store, so the next thread to take it sees
    // `current` as written here.
    slotLock.exchange (0);
    return store;
}

//==============================================================================
juce::File SharedPresets::getUserPresetsFolder()
{
    // The "Presets" folder under the user data directory "Orvane". It is unset when that directory
    // is unset.
    return childOf (getUserDataDir ("Orvane"), "Presets");
}

juce::File SharedPresets::getFactoryPresetsFolder()
{
    return childOf (getFactoryResourcesDir(), "Presets");
}

bool SharedPresets::initialiseOnce (const juce::File& factory, const juce::File& user, const juce::String& defaultBankName)
{
    const Lock sl (lock);

    // Only the first call initialises. Later calls return false and change nothing, even when they
    // pass other folders, so every holder of the shared store may call this and only the first
    // caller's folders count.
    if (initialised)
        return false;

    initialised = true;
    initialise (factory, user, defaultBankName);
    return true;
}

bool SharedPresets::isInitialised() const
{
    const Lock sl (lock);
    return initialised;
}

void SharedPresets::initialise (const juce::File& factory, const juce::File& user, const juce::String& defaultBankName)
{
    const Lock sl (lock);

    // The user folder is created when missing, before it is scanned.
    if (user != juce::File() && ! user.isDirectory())
        user.createDirectory();

    // The key is read before rescan because scanFolder checks each factory bank's signature
    // against bankKey.
    bankKey = getBankPublicKey();
    rescan (factory, user);

    // When no scanned bank is writable, a bank with the default name is made in the user folder.
    // That happens when the user folder has no banks, or none of them has write access. Its error
    // is dropped.
    for (auto* bank : banks)
        if (bank->writable)
            return;

    juce::String ignored;
    ensureBank (defaultBankName, user, ignored);
}

void SharedPresets::rescan (const juce::File& factory, const juce::File& user)
{
    const Lock sl (lock);
    factoryFolder = factory;
    userFolder = user;
    // All banks are dropped before scanning, so bank indices taken before a rescan no longer hold.
    // Factory banks come first, then user banks, and each group is ordered by path.
    banks.clear();
    scanFolder (factory, false);
    scanFolder (user, true);
}

void SharedPresets::scanFolder (const juce::File& folder, bool isUser)
{
    const Lock sl (lock);

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    // Only direct children whose extension is .orv in any letter case are kept. Subfolders are not
    // searched.
    files.removeIf ([] (const juce::File& f) { return ! f.getFileExtension().equalsIgnoreCase (".orv"); });
    // Sorting by full path, ignoring case, makes the bank order stable whatever order the file
    // system lists files in.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& f : files)
    {
        auto bank = std::make_unique<PresetBank>();
        bank->path = f.getFullPathName();
        juce::String error;
        juce::var meta;

        // A file that does not open is skipped silently and its error discarded. The same happens
        // to a factory file whose signature fails and to metadata that is not an object.
        if (! bank->open (meta, error))
            continue;

        // User banks are not signature-checked. Only factory banks must verify against bankKey.
        if (! isUser && ! bank->file.verifySignature (bankKey, error, false))
            continue;

        if (! jsonIsObject (meta))
            continue;

        bank->adoptMetadata (meta);
        // Writable needs both the user folder and write access to the file, so factory banks are
        // never writable.
        bank->writable = isUser && f.hasWriteAccess();
        banks.add (bank.release());
    }
}

void SharedPresets::setBankKey (const juce::String& publicKey)
{
    const Lock sl (lock);
    // Affects only later scans. Banks already loaded are not checked again.
    bankKey = publicKey;
}

juce::String SharedPresets::getBankKey() const
{
    const Lock sl (lock);
    return bankKey;
}

juce::File SharedPresets::getFactoryFolder() const
{
    const Lock sl (lock);
    return factoryFolder;
}

juce::File SharedPresets::getUserFolder() const
{
    const Lock sl (lock);
    return userFolder;
}

//==============================================================================
int SharedPresets::getNumBanks() const
{
    const Lock sl (lock);
    return banks.size();
}

juce::String SharedPresets::getBankName (int bankIndex) const
{
    const Lock sl (lock);
    // Out-of-range bank indices give empty results instead of failing, as in the getters around
    // it.
    return isValidBank (bankIndex) ? banks[bankIndex]->displayName : juce::String();
}

juce::String SharedPresets::getBankPath (int bankIndex) const
{
    const Lock sl (lock);
    return isValidBank (bankIndex) ? banks[bankIndex]->path : juce::String();
}

bool SharedPresets::isBankWritable (int bankIndex) const
{
    const Lock sl (lock);
    return isValidBank (bankIndex) && banks[bankIndex]->writable;
}

int SharedPresets::getPresetCount (int bankIndex) const
{
    const Lock sl (lock);
    return isValidBank (bankIndex) ? banks[bankIndex]->size() : 0;
}

juce::String SharedPresets::getPresetName (int bankIndex, int presetIndex) const
{
    const Lock sl (lock);

    if (! isValidBank (bankIndex) || presetIndex < 0 || presetIndex >= banks[bankIndex]->size())
        return {};

    return banks[bankIndex]->presets[(size_t) presetIndex].name;
}

juce::StringArray SharedPresets::getFolders (int bankIndex) const
{
    const Lock sl (lock);
    return isValidBank (bankIndex) ? banks[bankIndex]->folders : juce::StringArray();
}

juce::var SharedPresets::readPreset (int bankIndex, int presetIndex)
{
    const Lock sl (lock);
    // The result is cloned, so the caller's copy shares no object with what the bank returned.
    return isValidBank (bankIndex) ? banks[bankIndex]->readPreset (presetIndex).clone() : juce::var();
}

juce::var SharedPresets::getPresetParams (int bankIndex, int presetIndex)
{
    const Lock sl (lock);

    if (! isValidBank (bankIndex))
        return {};

    const auto params = banks[bankIndex]->readPreset (presetIndex).getProperty ("params", {});
    // Only an object "params" is returned. A missing key or any non-object value gives void.
    return jsonIsObject (params) ? params.clone() : juce::var();
}

void SharedPresets::readBankLists (const juce::var& metadata, PresetBank& bank)
{
    bank.readLists (metadata);
}

bool SharedPresets::writeBank (int bankIndex, juce::String& error)
{
    const Lock sl (lock);

    if (! isValidBank (bankIndex))
    {
        error = "Bank index out of range.";
        return false;
    }

    // A change that does nothing, so the bank goes through the same file lock, reload-if-changed
    // and write as every real change.
    return changeBank (bankIndex, error, [] (PresetBank&, juce::String&) { return true; });
}

bool SharedPresets::writeBank (PresetBank& bank, juce::String& error)
{
    // Writes the bank object directly, with no file lock and no reload. importBank takes the
    // target file's lock around it itself.
    return bank.write (error);
}

// Precondition: bankIndex must be valid, since it is used without a check. The BankFileLock is
// held across the reload, the change and the write, and it is released on return.
bool SharedPresets::changeBank (int bankIndex, juce::String& error, const BankChange& change)
{
    const Lock sl (lock);
    auto& bank = *banks[bankIndex];
    const BankFileLock fileLock (bank.getFile());

    if (lockRefuses (fileLock, bank.getFile(), error))
        return false;

    // The bank is reloaded only when its file no longer matches the version read, so presets
    // another process wrote are kept. A reload error stops the change before anything is written.
    if (! bank.matchesFileOnDisk() && ! bank.reload (error))
        return false;

    // A change that returns false leaves the file unwritten, with its reason in `error`. The bank
    // in memory may by then already hold the reloaded contents.
    return change (bank, error) && bank.write (error);
}

int SharedPresets::findAgain (const PresetBank& bank, const PresetBank::SlotKey& key, juce::String& error)
{
    // Looks the preset up by the key taken before any reload. A negative index means no preset in
    // the current bank fits the key, and `error` then says the bank was changed elsewhere.
    const int index = bank.find (key);

    if (index < 0)
        error = "Preset " + quoted (key.name) + " is no longer in bank " + quoted (bank.displayName)
                + ": another program changed the bank.";

    return index;
}

//==============================================================================
int SharedPresets::indexOfPreset (int bankIndex, const juce::String& fullName) const
{
    const Lock sl (lock);

    if (! isValidBank (bankIndex))
        return -1;

    const auto& presets = banks[bankIndex]->presets;

    // Exact, case-sensitive match on the full name. When names repeat, the first preset wins.
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == fullName)
            return (int) i;

    return -1;
}

std::pair<int, int> SharedPresets::locatePreset (const juce::String& bankName, const juce::String& presetName) const
{
    const Lock sl (lock);

    // Banks are tried in order. A bank of the right name that lacks the preset does not end the
    // search, so a later bank with the same display name can still supply it.
    for (int b = 0; b < banks.size(); ++b)
        if (banks[b]->displayName == bankName)
            if (const int p = indexOfPreset (b, presetName); p >= 0)
                return { b, p };

    return { -1, -1 };
}

juce::Array<int> SharedPresets::presetsInFolder (int bankIndex, const juce::String& folderPath) const
{
    const Lock sl (lock);
    juce::Array<int> result;

    if (! isValidBank (bankIndex))
        return result;

    const auto& presets = banks[bankIndex]->presets;

    // An empty folderPath selects every preset. Otherwise only presets strictly inside the folder,
    // at any depth, are selected: "Pads/A" and "Pads/Soft/B" for "Pads".
    for (size_t i = 0; i < presets.size(); ++i)
        if (folderPath.isEmpty() || isInside (presets[i].name, folderPath))
            result.add ((int) i);

    return result;
}

bool SharedPresets::presetExists (int bankIndex, const juce::String& fullName) const
{
    return indexOfPreset (bankIndex, fullName) >= 0;
}

bool SharedPresets::folderExists (int bankIndex, const juce::String& folderPath) const
{
    const Lock sl (lock);

    // An empty path never exists as a folder.
    if (folderPath.isEmpty() || ! isValidBank (bankIndex))
        return false;

    const auto& bank = *banks[bankIndex];

    // A folder exists when it is listed itself, when a listed folder lies under it, or, below,
    // when a preset lies under it. "Pads" therefore exists when only "Pads/Soft/A" is stored.
    for (const auto& f : bank.folders)
        if (f == folderPath || isInside (f, folderPath))
            return true;

    for (const auto& p : bank.presets)
        if (isInside (p.name, folderPath))
            return true;

    return false;
}

juce::String SharedPresets::makeUniquePresetName (int bankIndex, const juce::String& fullName) const
{
    const Lock sl (lock);

    if (! presetExists (bankIndex, fullName))
        return fullName;

    // The suffix follows the whole full name. With "Pads/Lead" and "Pads/Lead 2" taken, the result
    // is "Pads/Lead 3". The loop ends only on a free name.
    for (int n = 2;; ++n)
        if (const auto candidate = fullName + " " + juce::String (n); ! presetExists (bankIndex, candidate))
            return candidate;
}

juce::String SharedPresets::makeUniqueFolderName (int bankIndex, const juce::String& folderPath) const
{
    const Lock sl (lock);
    // A folder path clashes both with folders and with a preset of exactly that full name, since
    // both live in one space of paths.
    const auto taken = [&] (const juce::String& path) { return folderExists (bankIndex, path) || presetExists (bankIndex, path); };

    if (! taken (folderPath))
        return folderPath;

    for (int n = 2;; ++n)
        if (const auto candidate = folderPath + " " + juce::String (n); ! taken (candidate))
            return candidate;
}

bool SharedPresets::bankNameExists (const juce::String& name, int skipIndex) const
{
    const Lock sl (lock);

    // skipIndex lets a bank ignore its own name when it is checked against the others. -1 skips
    // none.
    for (int b = 0; b < banks.size(); ++b)
        if (b != skipIndex && banks[b]->displayName == name)
            return true;

    return false;
}

juce::String SharedPresets::makeUniqueBankName (const juce::String& name, int skipIndex) const
{
    const Lock sl (lock);

    if (! bankNameExists (name, skipIndex))
        return name;

    // Same scheme as preset names. With "Mine" and "Mine 2" taken, the result is "Mine 3".
    for (int n = 2;; ++n)
        if (const auto candidate = name + " " + juce::String (n); ! bankNameExists (candidate, skipIndex))
            return candidate;
}

//==============================================================================
bool SharedPresets::checkWritable (int bankIndex, juce::String& error) const
{
    const Lock sl (lock);

    if (! isValidBank (bankIndex))
    {
        error = "Bank index out of range.";
        return false;
    }

    if (! banks[bankIndex]->writable)
    {
        error = "Bank " + quoted (banks[bankIndex]->displayName) + " is read-only.";
        return false;
    }

    return true;
}

bool SharedPresets::addPreset (int bankIndex, const juce::String& fullName, const juce::StringPairArray& params, juce::String& error)
{
    const Lock sl (lock);

    if (! checkWritable (bankIndex, error))
        return false;

    // The object is built before changeBank, so the change applied inside the file lock only
    // appends it and cannot fail.
    const auto object = makePresetObject (fullName, makeParams (params));
    return changeBank (bankIndex, error, [&] (PresetBank& bank, juce::String&)
                       {
                           bank.appendPreset (fullName, object);
                           return true;
                       });
}

bool SharedPresets::changePreset (int bankIndex, int presetIndex, juce::String& error, const PresetChange& change)
{
    // Callers hold the store's lock, which keeps `banks` unchanged between these checks and
    // changeBank.
    if (! checkWritable (bankIndex, error))
        return false;

    auto& bank = *banks[bankIndex];

    if (presetIndex < 0 || presetIndex >= bank.size())
    {
        error = "Preset index out of range.";
        return false;
    }

    // The key comes from the bank as loaded, before changeBank may reload it. The change finds
    // that preset again in the current copy, so a preset another program moved is still the one
    // changed, and one it removed stops the write.
    const auto key = bank.keyOf (presetIndex);
    return changeBank (bankIndex, error, [&] (PresetBank& current, juce::String& message)
                       {
                           const int index = findAgain (current, key, message);

                           if (index < 0)
                               return false;

                           // The change gets the name from the time of the call, key.name, and the
                           // index in the current copy.
                           change (current, index, key.name);
                           return true;
                       });
}

bool SharedPresets::overwritePreset (int bankIndex, int presetIndex, const juce::StringPairArray& params, juce::String& error)
{
    const Lock sl (lock);
    // The preset keeps its name and position. Its params are replaced entirely by the given pairs.
    return changePreset (bankIndex, presetIndex, error, [&] (PresetBank& bank, int index, const juce::String& name)
                         { bank.setPreset (index, name, makePresetObject (name, makeParams (params))); });
}

bool SharedPresets::deletePreset (int bankIndex, int presetIndex, juce::String& error)
{
    const Lock sl (lock);
    // The preset is found again by its key before removal, so a reload that shifted indices
    // removes the intended preset.
    return changePreset (bankIndex, presetIndex, error, [] (PresetBank& bank, int index, const juce::String&)
                         { bank.removePreset (index); });
}

bool SharedPresets::renamePreset (int bankIndex, int presetIndex, const juce::String& newFullName, juce::String& error)
{
    const Lock sl (lock);
    return changePreset (bankIndex, presetIndex, error, [&] (PresetBank& bank, int index, const juce::String&)
                         {
                             // A preset that cannot be parsed keeps its stored bytes; the list carries the new name.
                             const auto object = bank.readPreset (index);
                             bank.setPreset (index, newFullName,
                                             jsonIsObject (object) ? PresetBank::withName (object, newFullName) : juce::var());
                         });
}

bool SharedPresets::copyPreset (int sourceBank, int sourcePreset, int destinationBank, const juce::String& newFullName,
                                juce::String& error)
{
    const Lock sl (lock);

    if (! isValidBank (sourceBank))
    {
        error = "Source bank index out of range.";
        return false;
    }

    if (! checkWritable (destinationBank, error))
        return false;

    // The source is read from the bank in memory without the source file's lock. Only its params
    // are kept, and the copy takes the new name.
    const auto source = banks[sourceBank]->readPreset (sourcePreset);

    // A source that does not read as an object fails before the destination bank is touched.
    if (! jsonIsObject (source))
    {
        error = "Cannot read source preset.";
        return false;
    }

    // paramsOf clones the params, so the new preset shares no object with the source bank's copy.
    const auto object = makePresetObject (newFullName, paramsOf (source));
    return changeBank (destinationBank, error, [&] (PresetBank& bank, juce::String&)
                       {
                           bank.appendPreset (newFullName, object);
                           return true;
                       });
}

//==============================================================================
bool SharedPresets::createFolder (int bankIndex, const juce::String& folderPath, juce::String& error)
{
    const Lock sl (lock);

    if (! checkWritable (bankIndex, error))
        return false;

    if (folderPath.isEmpty())
    {
        error = "Folder name is empty.";
        return false;
    }

    // A folder already in the loaded list succeeds without a write. The change uses
    // addIfNotAlreadyThere because a reload may already list it.
    if (banks[bankIndex]->folders.contains (folderPath))
        return true;

    return changeBank (bankIndex, error, [&] (PresetBank& bank, juce::String&)
                       {
                           bank.folders.addIfNotAlreadyThere (folderPath);
                           return true;
                       });
}

bool SharedPresets::deleteFolder (int bankIndex, const juce::String& folderPath, juce::String& error)
{
    const Lock sl (lock);

    if (! checkWritable (bankIndex, error))
        return false;

    if (folderPath.isEmpty())
    {
        error = "Folder path is empty.";
        return false;
    }

    return changeBank (bankIndex, error, [&] (PresetBank& bank, juce::String&)
                       {
                           // Walks backwards so that removing an entry does not shift the entries
                           // still to be visited. Every preset at any depth under the folder goes.
                           for (int i = bank.size(); --i >= 0;)
                               if (isInside (bank.presets[(size_t) i].name, folderPath))
                                   bank.removePreset (i);

                           // Removes the folder itself and every folder below it, again walking
                           // backwards.
                           for (int i = bank.folders.size(); --i >= 0;)
                               if (bank.folders[i] == folderPath || isInside (bank.folders[i], folderPath))
                                   bank.folders.remove (i);

                           return true;
                       });
}

bool SharedPresets::moveFolder (int bankIndex, const juce::String& oldPath, const juce::String& newPath, juce::String& error)
{
    const Lock sl (lock);

    if (! checkWritable (bankIndex, error))
        return false;

    if (oldPath.isEmpty() || newPath.isEmpty())
    {
        error = "Folder path is empty.";
        return false;
    }

    // Moving a folder onto itself is a success with nothing written.
    if (oldPath == newPath)
        return true;

    // Moving "Pads" to "Pads/Old" would put the folder inside itself. "Pads2" is allowed, because
    // isInside needs the "/".
    if (isInside (newPath, oldPath))
    {
        error = "Cannot move a folder into itself.";
        return false;
    }

    return changeBank (bankIndex, error, [&] (PresetBank& bank, juce::String&)
                       {
                           // Presets are renamed in place and keep their order. Each stored object
                           // gets the new name. One that cannot be read gets void, as in
                           // renamePreset.
                           for (int i = 0; i < bank.size(); ++i)
                           {
                               const auto name = bank.presets[(size_t) i].name;

                               if (! isInside (name, oldPath))
                                   continue;

                               const auto moved = rebase (name, oldPath, newPath);
                               const auto object = bank.readPreset (i);
                               bank.setPreset (i, moved, jsonIsObject (object) ? PresetBank::withName (object, moved) : juce::var());
                           }

                           juce::StringArray folders;

                           // The folder list is rebuilt so that renamed entries colliding with
                           // existing ones appear once. Folders "A", "A/x" and "B", with "A" moved
                           // to "B", give "B" and "B/x".
                           for (const auto& f : bank.folders)
                               folders.addIfNotAlreadyThere (f == oldPath || isInside (f, oldPath) ? rebase (f, oldPath, newPath) : f);

                           bank.folders = folders;
                           return true;
                       });
}

bool SharedPresets::copyFolder (int sourceBank, const juce::String& sourcePath, int destinationBank,
                                const juce::String& destinationPath, juce::String& error)
{
    const Lock sl (lock);

    if (! isValidBank (sourceBank))
    {
        error = "Source bank index out of range.";
        return false;
    }

    if (! checkWritable (destinationBank, error))
        return false;

    if (sourcePath.isEmpty() || destinationPath.isEmpty())
    {
        error = "Folder path is empty.";
        return false;
    }

    // Copying into the folder itself, or below it, within one bank is refused. Into another bank,
    // any path is allowed.
    if (sourceBank == destinationBank && (destinationPath == sourcePath || isInside (destinationPath, sourcePath)))
    {
        error = "Cannot copy a folder into itself.";
        return false;
    }

    auto& source = *banks[sourceBank];
    std::vector<std::pair<juce::String, juce::var>> copies;

    // The copies are built from the source before the destination is locked. One unreadable preset
    // stops the whole copy with nothing written.
    for (int i = 0; i < source.size(); ++i)
    {
        const auto name = source.presets[(size_t) i].name;

        if (! isInside (name, sourcePath))
            continue;

        const auto object = source.readPreset (i);

        if (! jsonIsObject (object))
        {
            error = "Cannot read preset " + quoted (name) + ".";
            return false;
        }

        const auto copyName = rebase (name, sourcePath, destinationPath);
        copies.emplace_back (copyName, makePresetObject (copyName, paramsOf (object)));
    }

    // The source folders are copied out because changeBank may reload the destination. That is the
    // same bank object when sourceBank equals destinationBank.
    const auto sourceFolders = source.folders;

    return changeBank (destinationBank, error, [&] (PresetBank& destination, juce::String&)
                       {
                           for (const auto& [name, object] : copies)
                               destination.appendPreset (name, object);

                           // The destination folder itself is listed, then each source subfolder
                           // rebased under it. The source folder maps onto destinationPath.
                           destination.folders.addIfNotAlreadyThere (destinationPath);

                           for (const auto& f : sourceFolders)
                               if (isInside (f, sourcePath))
                                   destination.folders.addIfNotAlreadyThere (rebase (f, sourcePath, destinationPath));

                           return true;
                       });
}

//==============================================================================
bool SharedPresets::renameBank (int bankIndex, const juce::String& newName, juce::String& error)
{
    const Lock sl (lock);

    if (! checkWritable (bankIndex, error))
        return false;

    if (newName.isEmpty())
    {
        error = "Bank name is empty.";
        return false;
    }

    auto& bank = *banks[bankIndex];

    // An unchanged name succeeds without writing.
    if (newName == bank.displayName)
        return true;

    // skipIndex leaves this bank out, so only another bank with the name blocks the rename.
    if (bankNameExists (newName, bankIndex))
    {
        error = "A bank named " + quoted (newName) + " already exists.";
        return false;
    }

    return changeBank (bankIndex, error, [&] (PresetBank& current, juce::String&)
                       {
                           // Only the display name stored in the file changes. The file keeps its
                           // name and path.
                           current.displayName = newName;
                           return true;
                       });
}

bool SharedPresets::deleteBank (int bankIndex, juce::String& error)
{
    const Lock sl (lock);

    if (! checkWritable (bankIndex, error))
        return false;

    const auto file = banks[bankIndex]->getFile();
    // The file lock is held while the file is moved away, so another process is not midway through
    // writing it.
    const BankFileLock fileLock (file);

    if (lockRefuses (fileLock, file, error))
        return false;

    if (! moveToRecycleBinOrDelete (file))
    {
        error = "Cannot delete " + quoted (file.getFullPathName()) + ".";
        return false;
    }

    // Removing the bank shifts every later bank index down by one.
    banks.remove (bankIndex);
    return true;
}

int SharedPresets::findBankByPath (const juce::File& file) const
{
    // Takes no lock of its own, and each caller shown holds the store's lock. Paths are compared
    // ignoring case.
    for (int b = 0; b < banks.size(); ++b)
        if (samePath (file, banks[b]->path))
            return b;

    return -1;
}

int SharedPresets::findReplacementBank (const juce::File& folder, const juce::String& fileStem,
                                        const juce::String& displayName) const
{
    // The free names juce::File::getNonexistentChildFile makes: the stem, an optional "_"
    // (after a stem ending in a digit) and a number. The display name must be the one the
    // replacement was given (made unique against the other banks): an imported "My Presets 2"
    // sits in My_Presets_2.orv too and is someone else's bank.
    for (int b = 0; b < banks.size(); ++b)
    {
        const auto file = banks[b]->getFile();

        // Only a writable bank in the same folder counts, and only when its display name equals
        // displayName made unique against every other bank.
        if (! banks[b]->writable || file.getParentDirectory() != folder
            || banks[b]->displayName != makeUniqueBankName (displayName, b))
            continue;

        const auto stem = file.getFileNameWithoutExtension();

        if (! stem.startsWith (fileStem))
            continue;

        auto number = stem.substring (fileStem.length());

        if (number.startsWithChar ('_'))
            number = number.substring (1);

        // For stem "My_Presets", "My_Presets3" gives "3" and "My_Presets_2" gives "2", and both
        // match. "My_Presets" itself leaves an empty number, and "My_PresetsX" holds a letter, so
        // neither matches.
        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
            return b;
    }

    return -1;
}

int SharedPresets::appendCreatedBank (std::unique_ptr<PresetBank> bank, const juce::String& takenName)
{
    // The name is made unique against every loaded bank. When that changes the name the file was
    // read with, the bank is written again so its file carries the new name. That write's error is
    // dropped, and the bank is kept either way.
    bank->displayName = makeUniqueBankName (bank->displayName, -1);
    auto* added = banks.add (bank.release());

    if (added->displayName != takenName)
    {
        juce::String ignored;
        writeBank (banks.size() - 1, ignored);
    }

    return banks.size() - 1;
}

int SharedPresets::ensureBank (const juce::String& name, const juce::File& folder, juce::String& error)
{
    const Lock sl (lock);

    // An unset folder, or one that cannot be created, fails with -1.
    if (folder == juce::File() || (! folder.isDirectory() && ! folder.createDirectory()))
    {
        error = "Cannot create user presets folder: " + folder.getFullPathName();
        return -1;
    }

    const auto fileName = PresetBank::fileNameFor (name);
    auto file = folder.getChildFile (fileName);

    // A bank already loaded from that file is returned without touching the disk.
    if (const int existing = findBankByPath (file); existing >= 0)
        return existing;

    // Made only where no file is, deciding under the file's lock, so two processes making
    // the same bank at once do not write over each other's.
    const auto createEmpty = [&] (const juce::File& target, bool& created)
    {
        // Returns true when the file now exists, either made by this call with `created` true or
        // already present with `created` false. Returns false with `error` set when the lock
        // refuses or the write fails.
        created = false;
        const BankFileLock fileLock (target);

        if (lockRefuses (fileLock, target, error))
            return false;

        if (target.exists())
            return true;

        PresetBank empty;
        empty.displayName = name;
        empty.path = target.getFullPathName();
        created = empty.write (error);
        return created;
    };

    auto bank = std::make_unique<PresetBank>();
    bank->writable = true;
    bool created = false;

    if (! createEmpty (file, created))
        return -1;

    bank->path = file.getFullPathName();
    juce::String openError;
    juce::var meta;

    // When the file at the expected name reads as a bank, its own metadata decides the display
    // name. This holds whether this call made the file or another process made it earlier.
    if (bank->open (meta, openError) && jsonIsObject (meta))
    {
        bank->adoptMetadata (meta);
        const auto takenName = bank->displayName;
        return appendCreatedBank (std::move (bank), takenName);
    }

    // A file this call just wrote that still fails to open is an error. A file that was already
    // there is handled below.
    if (created)
    {
        error = "Failed to load bank: " + openError;
        return -1;
    }

    // A file that is there but does not read as a bank may still hold someone's presets: it
    // is left untouched and the bank is made under a free file name beside it (or the one
    // made so before is used).
    const auto stem = juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();

    // A replacement bank made beside the unreadable file on an earlier run is reused instead of
    // making another.
    if (const int earlier = findReplacementBank (folder, stem, name); earlier >= 0)
        return earlier;

    for (created = false; ! created;)
    {
        // The free name is picked outside the lock. If another process takes it first, createEmpty
        // finds the file existing and reports created false, so the loop picks the next free name.
        file = folder.getNonexistentChildFile (stem, ".orv", false);

        if (! createEmpty (file, created))
            return -1;
    }

    bank = std::make_unique<PresetBank>();
    bank->writable = true;
    bank->path = file.getFullPathName();
    // The display name is set here, not taken from the file's metadata, though the file must still
    // open.
    bank->displayName = name;

    if (! bank->open (meta, openError))
    {
        error = "Failed to load bank: " + openError;
        return -1;
    }

    return appendCreatedBank (std::move (bank), name);
}

int SharedPresets::importBank (const juce::File& source, juce::String& error)
{
    const Lock sl (lock);

    // Imports go only into the user folder, which is created when missing.
    if (userFolder == juce::File() || (! userFolder.isDirectory() && ! userFolder.createDirectory()))
    {
        error = "There is no user presets folder to import into.";
        return -1;
    }

    const auto sourceName = source.getFileName();
    PresetBank sourceBank;
    sourceBank.path = source.getFullPathName();
    juce::String openError;
    juce::var meta;

    if (! sourceBank.open (meta, openError))
    {
        error = quoted (sourceName) + " is not a preset bank: " + openError;
        return -1;
    }

    if (! jsonIsObject (meta))
    {
        error = quoted (sourceName) + " is not a preset bank.";
        return -1;
    }

    // Fills the source bank's folder and preset lists from its metadata, which size(), folders and
    // readPreset below rely on.
    readBankLists (meta, sourceBank);

    auto bank = std::make_unique<PresetBank>();
    auto displayName = meta.getProperty ("display_name", {}).toString();

    // The display name falls back to the file name without extension, then is made unique among
    // loaded banks.
    if (displayName.isEmpty())
        displayName = source.getFileNameWithoutExtension();

    bank->displayName = makeUniqueBankName (displayName, -1);
    bank->writable = true;
    bank->folders = sourceBank.folders;

    for (int i = 0; i < sourceBank.size(); ++i)
    {
        const auto object = sourceBank.readPreset (i);

        // Every preset must read as an object. One failure abandons the import with nothing
        // written.
        if (! jsonIsObject (object))
        {
            error = "Preset " + quoted (sourceBank.presets[(size_t) i].name) + " in " + quoted (sourceName) + " cannot be read.";
            return -1;
        }

        bank->appendPreset (sourceBank.presets[(size_t) i].name, object);
    }

    // The new file is written only where no file is, deciding under its lock: another
    // process may be making a bank of the same name at this moment.
    const auto fileName = PresetBank::fileNameFor (bank->displayName);

    // The first try is the plain file name for the display name, then free names beside it. Each
    // try takes the lock before checking existence, so a file another process made in between is
    // skipped by `continue`.
    for (auto file = userFolder.getChildFile (fileName);;
         file = userFolder.getNonexistentChildFile (juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension(),
                                                    ".orv", false))
    {
        const BankFileLock fileLock (file);

        if (lockRefuses (fileLock, file, error))
            return -1;

        if (file.exists())
            continue;

        bank->path = file.getFullPathName();

        if (! writeBank (*bank, error))
            return -1;

        break;
    }

    // The bank is added at the end without a rescan, and its new index is returned.
    banks.add (bank.release());
    return banks.size() - 1;
}

bool SharedPresets::exportPresets (int bankIndex, const juce::Array<int>& presetIndices, const juce::String& prefixToRemove,
                                   const juce::String& displayName, const juce::File& target, juce::String& error)
{
    const Lock sl (lock);

    if (! isValidBank (bankIndex))
    {
        error = "Bank index out of range.";
        return false;
    }

    // An empty selection is refused, so an export never writes a bank without presets.
    if (presetIndices.isEmpty())
    {
        error = "There are no presets to export.";
        return false;
    }

    // Replacing the file of a bank the store holds would destroy that bank's presets and
    // leave the store reading a directory that no longer fits the file.
    if (const int held = findBankByPath (target); held >= 0)
    {
        error = "Cannot export into " + quoted (target.getFullPathName()) + ": it is the file of the bank "
                + quoted (banks[held]->displayName) + ".";
        return false;
    }

    PresetBank exported;
    exported.displayName = displayName;
    exported.path = target.getFullPathName();

    // Presets are exported in the order of presetIndices. An index whose preset does not read as
    // an object stops the export before any file is written.
    for (const int index : presetIndices)
    {
        const auto name = getPresetName (bankIndex, index);
        const auto object = readPreset (bankIndex, index);

        if (! jsonIsObject (object))
        {
            error = "Cannot read preset " + quoted (name) + ".";
            return false;
        }

        // Prefix "Pads/" on "Pads/Soft" exports "Soft". A name without the prefix keeps its full
        // name.
        const auto exportedName = prefixToRemove.isNotEmpty() && name.startsWith (prefixToRemove)
                                      ? name.substring (prefixToRemove.length())
                                      : name;
        // The stored object's name is set to the exported name, so the list and the object agree.
        exported.appendPreset (exportedName, PresetBank::withName (object, exportedName));
    }

    // No BankFileLock is taken for the target here. The store's lock covers only this process.
    return writeBank (exported, error);
}
