/*
 * Tests replaceUserSequence on a SequenceLibrary rooted in a temporary folder. Replacing a user
 * sequence swaps only its stored contents, while the name, the description and the position in the
 * list stay. A name that is not in the user's own bank, or a sequence with nothing to save, is
 * refused with a message and leaves the stored data as it was.
 */
#include "DataTestHelpers.h"

#include "data/SequenceLibrary.h"

// Its own namespace: another file of the same batch has a makeSequence of other arguments.
namespace sequence_library_replace_test
{
namespace
{
// Levels follow i * 13 + seed cut to a byte, so the same arguments always give an equal sequence;
// trim and loop end at the last frame.
Sequence makeSequence (int frames, int seed)
{
    Sequence s;
    s.frames = frames;
    s.bins = 65;
    s.binSpacing = 86.1328125f;
    s.framePeriod = 12.5f;
    s.levels.resize ((size_t) frames * 65);

    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = (uint8_t) (i * 13 + (size_t) seed);

    s.trimEnd = s.loopEnd = frames;
    return s;
}

// Reads the sequence at the index where the name is listed.
Sequence stored (const SequenceLibrary& library, const juce::String& name)
{
    Sequence s;
    library.readSequence (library.indexOf (name), s);
    return s;
}
} // namespace

TEST (SequenceLibraryReplace, NewContentsKeepNameDescriptionAndPlace)
{
    TempFolder temp;
    SequenceLibrary library;
    library.rescan (temp / "factory", temp / "user");
    juce::String error;

    for (auto* name : { "A", "B", "C" })
    {
        juce::String saved = name;
        ASSERT_TRUE (library.saveUserSequence (saved, juce::String ("about ") + name, makeSequence (10, 1), error)) << error;
    }

    auto replacement = makeSequence (20, 2);
    replacement.flags = Sequence::steppedFlag;
    replacement.loopMode = 2;
    replacement.beats = 4.0f;
    ASSERT_TRUE (library.replaceUserSequence ("B", replacement, error)) << error;

    ASSERT_EQ (library.size(), 3);
    // B keeps index 1 between A and C.
    EXPECT_EQ (library.indexOf ("B"), 1);
    const auto* info = library.getInfo (1);
    EXPECT_EQ (info->description, "about B");
    EXPECT_EQ (info->frames, 20);
    EXPECT_TRUE (info->step);
    EXPECT_EQ (info->loopMode, 2);
    EXPECT_EQ (info->beats, 4.0f);
    EXPECT_EQ (stored (library, "B"), replacement);
    EXPECT_EQ (stored (library, "A"), makeSequence (10, 1));
    EXPECT_EQ (stored (library, "C"), makeSequence (10, 1));
}

TEST (SequenceLibraryReplace, OnlyUserSequencesAndOnlyValidOnes)
{
    TempFolder temp;
    juce::String error, name = "Mine";

    // A sequence in another bank of the user folder is not one of the user's own.
    {
        SequenceLibrary other;
        other.rescan ({}, temp / "elsewhere");
        // "Theirs" is saved under a separate user root, then its bank file is copied into this
        // root's Sequences folder under another file name. It is listed there, but it is not in
        // this user's own bank.
        ASSERT_TRUE (other.saveUserSequence (name = "Theirs", "", makeSequence (5, 3), error)) << error;
        (temp / "user/Sequences").createDirectory();
        ASSERT_TRUE ((temp / "elsewhere/Sequences/My Sequences.orv").copyFileTo (temp / "user/Sequences/Other.orv"));
    }

    SequenceLibrary library;
    library.rescan (temp / "factory", temp / "user");
    ASSERT_TRUE (library.saveUserSequence (name = "Mine", "", makeSequence (5, 1), error)) << error;

    for (auto* missing : { "Theirs", "Nobody" })
    {
        EXPECT_FALSE (library.replaceUserSequence (missing, makeSequence (5, 2), error));
        EXPECT_EQ (error, "'" + juce::String (missing) + "' is not a user sequence");
    }

    // A default Sequence is refused, and the stored one stays as it was.
    EXPECT_FALSE (library.replaceUserSequence ("Mine", Sequence(), error));
    EXPECT_EQ (error, "nothing to save");
    EXPECT_EQ (stored (library, "Mine"), makeSequence (5, 1));
}
} // namespace sequence_library_replace_test
