/*
 * Holds the rack's effect modules as an ordered list of owned pointers. It remembers whether the
 * chain is prepared, along with the rate and block size, so modules added later can be prepared to
 * match. Parameters go to the first module that owns the index. Processing runs the enabled
 * modules in order on the same buffers. setChainFromNames() reorders, adds and removes modules to
 * follow a name list. makeModulesFor() and makeRoomFor()/useRoom() let callers do the allocation
 * beforehand.
 */
#include "FxRack.h"

#include "FxModuleFactory.h"

void FxRack::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    prepared = true;

    for (auto& m : modules)
        m->prepare (sampleRate, blockSize);
}

void FxRack::prepareIfChanged (double newSampleRate, int newBlockSize)
{
    // Calls prepare() only when needed, so running modules keep their state and tails.
    if (! prepared || sampleRate != newSampleRate || blockSize != newBlockSize)
        prepare (newSampleRate, newBlockSize);
}

void FxRack::release()
{
    // Clearing the flag means modules appended from now on stay unprepared until the next
    // prepare().
    prepared = false;

    for (auto& m : modules)
        m->release();
}

void FxRack::append (std::unique_ptr<IFxModule> module)
{
    if (module == nullptr)
        return;

    // A module joining a prepared chain is prepared at once with the chain's rate and block size.
    if (prepared)
        module->prepare (sampleRate, blockSize);

    modules.push_back (std::move (module));
}

void FxRack::remove (int index)
{
    if (index < 0 || index >= size())
        return;

    // The module is released before it is destroyed by the erase.
    modules[(size_t) index]->release();
    modules.erase (modules.begin() + index);
}

void FxRack::move (int from, int to)
{
    // `to` is an index in the final list because the module is removed before it is inserted. For
    // example, moving 0 to 2 in [A,B,C] gives [B,C,A].
    if (from == to || from < 0 || to < 0 || from >= size() || to >= size())
        return;

    auto module = std::move (modules[(size_t) from]);
    modules.erase (modules.begin() + from);
    modules.insert (modules.begin() + to, std::move (module));
}

bool FxRack::setParameter (int index, float value)
{
    // Negative indices are rejected before the cast to unsigned.
    if (index < 0)
        return false;

    // Only the first owning module gets the value. The result is true even when that module's own
    // setParameter reports false.
    for (auto& m : modules)
        if (m->ownsParameter ((unsigned) index))
        {
            m->setParameter ((unsigned) index, value);
            return true;
        }

    return false;
}

void FxRack::setPlayState (double ppqPosition, int activeVoices, bool monoRetrigger, bool transportRunning)
{
    for (auto& m : modules)
        m->setPlayState (ppqPosition, activeVoices, monoRetrigger, transportRunning);
}

void FxRack::process (float* left, float* right, int start, int end, double bpm)
{
    for (auto& m : modules)
        if (m->isEnabled())
            m->process (left, right, start, end, bpm);
}

void FxRack::appendPrepared (std::unique_ptr<IFxModule> module)
{
    // This appends without preparing, for modules already made for this chain.
    if (module != nullptr)
        modules.push_back (std::move (module));
}

FxRack::ModuleList FxRack::makeRoomFor (size_t count) const
{
    ModuleList room;

    // The room stays empty when the current storage already fits `count`.
    if (count > modules.capacity())
        room.reserve (count);

    return room;
}

void FxRack::useRoom (ModuleList& room) noexcept
{
    // An empty or smaller room is ignored, so the chain keeps its own storage.
    if (room.capacity() <= modules.capacity())
        return;

    // This fills storage reserved beforehand, so up to its capacity no allocation happens here.
    for (auto& m : modules)
        room.push_back (std::move (m));

    // After the swap, room holds the old buffer of moved-from null pointers. Clearing them frees
    // nothing, and the buffer itself is freed when the caller drops room.
    modules.swap (room);
    room.clear();
}

std::unique_ptr<IFxModule> FxRack::detach (int index)
{
    if (index < 0 || index >= size())
        return {};

    auto module = std::move (modules[(size_t) index]);
    modules.erase (modules.begin() + index);
    return module;
}

void FxRack::setChainFromNames (const juce::StringArray& names)
{
    ModuleList spares, removed;
    // With no spares, every new module is created here, and removed modules are released and
    // destroyed on return.
    setChainFromNames (names, spares, removed);

    for (auto& m : removed)
        m->release();
}

void FxRack::setChainFromNames (const juce::StringArray& names, ModuleList& spares, ModuleList& removed)
{
    // Going backwards keeps the unvisited indices valid while modules are detached. Detached
    // modules are not released here.
    for (int i = size() - 1; i >= 0; --i)
        if (! names.contains (modules[(size_t) i]->getName()))
            removed.push_back (detach (i));

    // Modules before `position` are already in their final order.
    int position = 0;

    for (auto& name : names)
    {
        int found = -1;

        // The search starts at `position` so an already placed module is not claimed twice. A
        // repeated name therefore needs a module of its own.
        for (int j = position; j < size(); ++j)
            if (name == modules[(size_t) j]->getName())
            {
                found = j;
                break;
            }

        if (found >= 0)
        {
            move (found, position);
            ++position;
            continue;
        }

        std::unique_ptr<IFxModule> module;

        // A used spare is moved out, leaving null, which the check skips next time.
        for (auto& spare : spares)
            if (spare != nullptr && name == spare->getName())
            {
                module = std::move (spare);
                break;
            }

        if (module != nullptr)
            appendPrepared (std::move (module));
        else if (auto created = createFxModule (name))
            append (std::move (created));
        else
            continue; // no such module type

        // The new module is appended, then moved from the end into its place.
        move (size() - 1, position);
        ++position;
    }
}

// Mirrors setChainFromNames() on names only. The chain starts as the kept modules' names in their
// current order. Each name that no unclaimed module at or after `position` matches gets a new
// module. The modules come back in the order of `names`, the same order in which
// setChainFromNames() will look for them among its spares.
FxRack::ModuleList FxRack::makeModulesFor (const juce::StringArray& names, double sampleRateToUse, int blockSizeToUse,
                                           juce::StringArray* chainAfter) const
{
    // Runs the matching of setChainFromNames on the type names alone, to learn which
    // modules it will have to create.
    juce::StringArray chain;

    for (auto& m : modules)
        if (names.contains (m->getName()))
            chain.add (m->getName());

    ModuleList made;
    int position = 0;

    for (auto& name : names)
    {
        int found = -1;

        for (int j = position; j < chain.size(); ++j)
            if (chain[j] == name)
            {
                found = j;
                break;
            }

        if (found >= 0)
        {
            chain.move (found, position++);
            continue;
        }

        if (auto module = createFxModule (name))
        {
            // An unprepared chain gets unprepared modules, matching what append() would do.
            if (prepared)
                module->prepare (sampleRateToUse, blockSizeToUse);

            made.push_back (std::move (module));
            // Inserting at `position` stands in for append() followed by move (size() - 1,
            // position).
            chain.insert (position++, name);
        }
    }

    if (chainAfter != nullptr)
        *chainAfter = chain;

    return made;
}

IFxModule* FxRack::getModule (int index) const noexcept
{
    return index >= 0 && index < size() ? modules[(size_t) index].get() : nullptr;
}

juce::String FxRack::getChainString() const
{
    return getChainNames().joinIntoString (",");
}

juce::StringArray FxRack::getChainNames() const
{
    juce::StringArray names;

    for (auto& m : modules)
        names.add (m->getName());

    return names;
}

juce::StringArray FxRack::splitChainString (const juce::String& chain)
{
    juce::StringArray names;

    // No quote characters are given, so every comma splits. For example, "EQ,,Vowel" gives ["EQ",
    // "Vowel"], and " EQ" stays " EQ".
    for (auto& token : juce::StringArray::fromTokens (chain, ",", {}))
        if (token.trim().isNotEmpty())
            names.add (token);

    return names;
}
