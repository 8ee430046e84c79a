/*
 * Tests writeContainerFile, which writes a container into a temporary file beside the target and
 * then renames it over the target, so that a failure at any step leaves the target as it was and
 * no temporary file behind. The cases cover the temporary name's pattern, a foreign file with a
 * similar name, stored entries copied from a source that changed in the meantime, a target that
 * itself ends in .tmp, a folder where the target should be, a full disk, a read-only folder and a
 * missing folder.
 */
#include "DataTestHelpers.h"

#include <unistd.h>

namespace
{
// Random bytes barely compress, so the written file stays at least `size` bytes long and reliably
// passes the 4096-byte limit set in AFullDiskLeavesTheTargetByteIdentical.
juce::Array<ResourceItem> incompressibleItems (size_t size)
{
    return { makeItem ("noise", randomBytes (size, 42)), makeTextItem ("meta", "{}") };
}

// "Cannot open for writing: " and a temporary file's path beside `target`.
void expectCannotOpenBeside (const juce::String& error, const juce::File& target)
{
    const juce::String prefix = "Cannot open for writing: ";
    // The path after the prefix is parsed back and checked as a temporary file of `target`, which
    // shows the failure came from opening the temporary file and not the target itself.
    EXPECT_TRUE (error.startsWith (prefix)) << error;
    EXPECT_TRUE (isContainerTempFileOf (juce::File (error.substring (prefix.length())), target)) << error;
}
} // namespace

TEST (ContainerWriter, TempFilesAreNamedUniquelyBesideTheTarget)
{
    const juce::File folder ("/some/folder");
    const auto target = folder.getChildFile ("My_Presets.orv");

    struct Case
    {
        const char* name;
        bool isTemp;
    };

    // Only the target's own stem, a dot, exactly 16 lowercase hex digits and ".tmp" in the
    // target's folder counts: uppercase digits, 4 digits, no digits, another stem or the .orv
    // extension each fail.
    for (const auto& c : { Case { "My_Presets.0123456789abcdef.tmp", true }, Case { "My_Presets.tmp", false },
                           Case { "My_Presets.0123456789ABCDEF.tmp", false }, Case { "My_Presets.0123.tmp", false },
                           Case { "Other.0123456789abcdef.tmp", false }, Case { "My_Presets.0123456789abcdef.orv", false } })
        EXPECT_EQ (isContainerTempFileOf (folder.getChildFile (c.name), target), c.isTemp) << c.name;

    EXPECT_FALSE (isContainerTempFileOf (juce::File ("/other/My_Presets.0123456789abcdef.tmp"), target));
}

TEST (ContainerWriter, ReplacesTheTargetAndLeavesOtherFilesNamedLikeItsTempFile)
{
    TempFolder temp;
    const auto target = temp / "My_Presets.orv";
    writeContainerOrFail (target, { makeTextItem ("old", "old content") });

    // Someone else's file under the name an earlier writer used for its temporary file.
    const auto foreign = temp / "My_Presets.tmp";
    const auto foreignBytes = randomBytes (100000, 7);
    foreign.replaceWithData (foreignBytes.getData(), foreignBytes.getSize());

    writeContainerOrFail (target, { makeTextItem ("new", "new content") });
    EXPECT_EQ (fileBytes (foreign), foreignBytes);
    EXPECT_TRUE (tempFilesOf (target).isEmpty());

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (target.getFullPathName(), error)) << error;
    ASSERT_EQ (rf.getEntries().size(), 1u);
    EXPECT_EQ (rf.readEntry ("new").toString(), "new content");
}

TEST (ContainerWriter, StoredEntriesAreCopiedOnlyFromTheFileVersionTheyWereFoundIn)
{
    TempFolder temp;
    const auto source = temp / "source.orv";
    const auto target = temp / "target.orv";
    // Stored uncompressed, so that a second version can have the same layout and other bytes.
    const auto stored = [] (const char* name, const juce::MemoryBlock& data)
    {
        // Marked as stored with its uncompressed size equal to its length, so seeds 3 and 4 of the
        // same 300000 bytes give two versions with identical entry offsets and sizes.
        auto item = makeItem (name, data);
        item.storedAsIs = true;
        item.storedUncompressedSize = data.getSize();
        return item;
    };

    writeContainerOrFail (source, { makeTextItem ("meta", "{}"), stored ("blob", randomBytes (300000, 3)) });
    writeContainerOrFail (target, { makeTextItem ("old", "the old target") });

    ResourceFile opened;
    juce::String error;
    ASSERT_TRUE (opened.open (source.getFullPathName(), error)) << error;
    const int blob = opened.findEntry ("blob");

    // Builds an item that carries the raw stored payload of "blob" as read through `opened`, with
    // its flags and uncompressed size, instead of plain data to be encoded again.
    const auto copyOfBlob = [&]
    {
        ResourceItem item;
        item.name = "copied";
        item.tag = 1;
        item.storedAsIs = true;
        item.storedFlags = opened.getEntries()[(size_t) blob].flags;
        item.storedUncompressedSize = opened.getEntries()[(size_t) blob].uncompressedSize;
        EXPECT_TRUE (opened.getStoredPayload (blob, item.storedIn));
        return item;
    };

    writeContainerOrFail (target, { makeTextItem ("new", "x"), copyOfBlob() });
    {
        ResourceFile written;
        ASSERT_TRUE (written.open (target.getFullPathName(), error)) << error;
        juce::MemoryBlock original, copied;
        ASSERT_TRUE (opened.readStoredAt (blob, original));
        ASSERT_TRUE (written.readStoredAt (written.findEntry ("copied"), copied));
        // The copied raw bytes must equal the source's raw bytes, and decoding them must give back
        // the seed-3 data.
        EXPECT_EQ (copied, original);
        EXPECT_EQ (written.readEntry ("copied"), randomBytes (300000, 3));
    }

    // Another writer replaces the source with the same layout and other bytes: what is at
    // the old place now belongs to another version and must not be copied.
    writeContainerOrFail (target, { makeTextItem ("old", "the old target") });
    const auto targetBefore = fileBytes (target);
    // The item is taken from the first version before the source is rewritten, so the writer only
    // finds out about the change when it copies the payload.
    const auto item = copyOfBlob();
    writeContainerOrFail (source, { makeTextItem ("meta", "{}"), stored ("blob", randomBytes (300000, 4)) });
    EXPECT_TRUE (opened.hasChangedOnDisk());
    // The failure must be reported with the source's path, leave the target's bytes untouched and
    // remove the temporary file.
    EXPECT_FALSE (writeContainerFile (target, { item }, error));
    EXPECT_EQ (error, "Cannot read the stored entries of: " + source.getFullPathName());
    EXPECT_EQ (fileBytes (target), targetBefore);
    EXPECT_TRUE (tempFilesOf (target).isEmpty());

    // Nor does the directory held read anything from the new version.
    juce::MemoryBlock content;
    // After the change `opened` refuses reads at the old entry index, and a lookup by name gives
    // an empty block.
    EXPECT_FALSE (opened.readEntryAt (blob, content));
    EXPECT_TRUE (opened.readEntry ("blob").isEmpty());
}

TEST (ContainerWriter, ATargetNamedTmpIsRewrittenSafely)
{
    TempFolder temp;
    // A target that already ends in .tmp; its temporary files would be "odd.<hex>.tmp", so the two
    // names never collide.
    const auto target = temp / "odd.tmp";
    writeContainerOrFail (target, { makeTextItem ("a", "1") });
    writeContainerOrFail (target, { makeTextItem ("a", "2") });

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (target.getFullPathName(), error));
    EXPECT_EQ (rf.readEntry ("a").toString(), "2");
}

TEST (ContainerWriter, AFolderInTheTargetsPlaceIsLeftAlone)
{
    TempFolder temp;

    // Both an empty and a non-empty folder are tried, since renaming a file over either one fails.
    for (const bool empty : { true, false })
    {
        const auto target = temp / (empty ? "empty.orv" : "full.orv");
        ASSERT_TRUE (target.createDirectory());

        if (! empty)
            target.getChildFile ("inside.txt").replaceWithText ("keep me");

        juce::String error;
        EXPECT_FALSE (writeContainerFile (target, { makeTextItem ("a", "b") }, error));
        // The temporary file is written completely; only the final rename fails, and it must then
        // be removed.
        EXPECT_EQ (error, "Cannot rename temp file to: " + target.getFullPathName());
        EXPECT_TRUE (target.isDirectory());
        EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), empty ? 0 : 1);
        EXPECT_TRUE (tempFilesOf (target).isEmpty());
    }
}

TEST (ContainerWriter, AFullDiskLeavesTheTargetByteIdentical)
{
    TempFolder temp;
    const auto target = temp / "bank.orv";
    writeContainerOrFail (target, { makeTextItem ("old", "the old bank") });
    const auto before = fileBytes (target);

    for (const size_t size : { (size_t) 5000, (size_t) 200000 }) // through the buffer and around it
    {
        juce::String error;
        bool result = true;
        {
            ScopedFileSizeLimit limit (4096);
            // If the limit could not be set, the write would succeed and the test would prove
            // nothing.
            ASSERT_TRUE (limit.ok);
            result = writeContainerFile (target, incompressibleItems (size), error);
        }

        EXPECT_FALSE (result) << size;
        // Both sizes must fail at the writing step with the target unchanged.
        EXPECT_TRUE (error.startsWith ("Cannot write the complete file: ")) << error;
        EXPECT_EQ (fileBytes (target), before) << size;
        EXPECT_TRUE (tempFilesOf (target).isEmpty()) << size;
    }
}

TEST (ContainerWriter, AReadOnlyFolderLeavesTheTargetByteIdentical)
{
    // Root can create files in a folder without write permission, so the open would not fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";

    TempFolder temp;
    const auto folder = temp / "locked";
    folder.createDirectory();
    const auto target = folder.getChildFile ("bank.orv");
    writeContainerOrFail (target, { makeTextItem ("old", "the old bank") });
    const auto before = fileBytes (target);
    ASSERT_TRUE (folder.setReadOnly (true));

    juce::String error;
    EXPECT_FALSE (writeContainerFile (target, { makeTextItem ("new", "x") }, error));
    // Creating the temporary file beside the target fails, so the existing target is never
    // touched.
    expectCannotOpenBeside (error, target);
    EXPECT_EQ (fileBytes (target), before);
    folder.setReadOnly (false);
}

TEST (ContainerWriter, AMissingFolderIsNotCreated)
{
    TempFolder temp;
    const auto target = temp / "no/such/folder/bank.orv";

    juce::String error;
    EXPECT_FALSE (writeContainerFile (target, { makeTextItem ("a", "b") }, error));
    expectCannotOpenBeside (error, target);
    // The writer creates no parent folders; the error still names the temporary path inside the
    // missing folder.
    EXPECT_FALSE (target.getParentDirectory().exists());
}
