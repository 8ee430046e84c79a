// A second process for the tests of bank files shared between processes (two hosts, or a host
// that runs each plug-in in its own process). Each run scans the folder once and then makes
// its changes with that one store or library, as a long-running instance would:
//
//   orvane_bank_peer presets add <user folder> <bank> <name>...
//   orvane_bank_peer presets rename <user folder> <bank> <old name> <new name>
//   orvane_bank_peer presets add-many <user folder> <bank> <prefix> <count>
//   orvane_bank_peer presets add-until <user folder> <bank> <prefix> <stop file>
//   orvane_bank_peer sequences save <user root> <name>...
//   orvane_bank_peer sequences rename <user root> <old name> <new name>
//   orvane_bank_peer sequences save-many <user root> <prefix> <count>
//   orvane_bank_peer sequences save-until <user root> <prefix> <stop file>
//
// The "-until" commands change the bank again as soon as each change ends, with no pause, until
// the stop file exists, and then print how many changes they made.
//
// Exits with 0 when every change succeeded; otherwise prints the message and exits with 1.
#include "PeerContent.h"
#include "data/SequenceLibrary.h"

#include <cstdio>

namespace
{
int failed (const juce::String& message)
{
    std::fprintf (stderr, "%s\n", message.toRawUTF8());
    return 1;
}

// Makes change 0, 1, ... until the stop file exists. `error` is where a change leaves its message.
int changeUntil (const juce::File& stopFile, const std::function<bool (int)>& change, const juce::String& error)
{
    int made = 0;

    for (; ! stopFile.exists(); ++made)
        if (! change (made))
            return failed ("change " + juce::String (made) + ": " + error);

    std::printf ("%d\n", made);
    return 0;
}

int presets (const juce::StringArray& args)
{
    const juce::File user (args[2]);
    SharedPresets store;
    store.rescan ({}, user);

    juce::String error;
    int bank = peer::bankNamed (store, args[3]);

    if (bank < 0)
        bank = store.ensureBank (args[3], user, error);

    if (bank < 0)
        return failed (error);

    const auto add = [&] (const juce::String& name)
    { return store.addPreset (bank, name, peer::presetParams (name), error); };

    if (args[1] == "add")
    {
        for (int i = 4; i < args.size(); ++i)
            if (! add (args[i]))
                return failed (error);

        return 0;
    }

    if (args[1] == "rename")
        return store.renamePreset (bank, store.indexOfPreset (bank, args[4]), args[5], error) ? 0 : failed (error);

    if (args[1] == "add-many")
    {
        for (int i = 0; i < args[5].getIntValue(); ++i)
            if (! add (args[4] + " " + juce::String (i)))
                return failed (error);

        return 0;
    }

    if (args[1] == "add-until")
        return changeUntil (juce::File (args[5]), [&] (int i) { return add (args[4] + " " + juce::String (i)); }, error);

    return failed ("unknown command " + args[1]);
}

int sequences (const juce::StringArray& args)
{
    SequenceLibrary library;
    library.rescan ({}, juce::File (args[2]));
    juce::String error;

    const auto save = [&] (const juce::String& name)
    {
        auto used = name;
        return library.saveUserSequence (used, "", peer::sequenceFor (name), error) && used == name;
    };

    if (args[1] == "save")
    {
        for (int i = 3; i < args.size(); ++i)
            if (! save (args[i]))
                return failed ("cannot save " + args[i] + ": " + error);

        return 0;
    }

    if (args[1] == "rename")
    {
        auto newName = args[4];
        return library.renameUserSequence (args[3], newName, error) ? 0 : failed (error);
    }

    if (args[1] == "save-many")
    {
        for (int i = 0; i < args[4].getIntValue(); ++i)
            if (! save (args[3] + " " + juce::String (i)))
                return failed ("cannot save " + args[3] + " " + juce::String (i) + ": " + error);

        return 0;
    }

    if (args[1] == "save-until")
        return changeUntil (juce::File (args[4]), [&] (int i) { return save (args[3] + " " + juce::String (i)); }, error);

    return failed ("unknown command " + args[1]);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    if (args.size() < 3)
        return failed ("usage: orvane_bank_peer presets|sequences <command> <folder> ...");

    const juce::ScopedJuceInitialiser_GUI juce;
    return args[0] == "presets" ? presets (args) : args[0] == "sequences" ? sequences (args) : failed ("unknown kind " + args[0]);
}
