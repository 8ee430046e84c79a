#include "DataTestHelpers.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

juce::Array<ResourceItem> incompressibleItems (size_t size)
{
    return { makeItem ("noise", randomBytes (size, 42)), makeTextItem ("meta", "{}") };
}

// Limits the size of files this process may write, with SIGXFSZ ignored so that writes past
// the limit fail like writes to a full disk.
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ok = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
    bool ok = false;
};
} // namespace

TEST (ContainerWriter, TempFileIsTheSiblingWithoutTheLastExtension)
{
    const juce::File folder ("/some/folder");
    EXPECT_EQ (getContainerTempFile (folder.getChildFile ("My_Presets.orv")), folder.getChildFile ("My_Presets.tmp"));
    EXPECT_EQ (getContainerTempFile (folder.getChildFile ("a.b.orv")), folder.getChildFile ("a.b.tmp"));
    EXPECT_EQ (getContainerTempFile (folder.getChildFile ("plain")), folder.getChildFile ("plain.tmp"));
    // Never the target itself.
    EXPECT_EQ (getContainerTempFile (folder.getChildFile ("odd.tmp")), folder.getChildFile ("odd.tmp.tmp"));
}

TEST (ContainerWriter, ReplacesTheTargetAndALeftoverTempFile)
{
    TempFolder temp;
    const auto target = temp / "My_Presets.orv";
    writeContainerOrFail (target, { makeTextItem ("old", "old content") });

    // A larger leftover from an interrupted write must be replaced, not appended to.
    const auto leftover = temp / "My_Presets.tmp";
    leftover.replaceWithData (randomBytes (100000, 7).getData(), 100000);

    writeContainerOrFail (target, { makeTextItem ("new", "new content") });
    EXPECT_FALSE (leftover.exists());

    ResourceFile rf;
    juce::String error;
    ASSERT_TRUE (rf.open (target.getFullPathName(), error)) << error;
    ASSERT_EQ (rf.getEntries().size(), 1u);
    EXPECT_EQ (rf.readEntry ("new").toString(), "new content");
}

TEST (ContainerWriter, ATargetNamedTmpIsRewrittenSafely)
{
    TempFolder temp;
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

    for (const bool empty : { true, false })
    {
        const auto target = temp / (empty ? "empty.orv" : "full.orv");
        ASSERT_TRUE (target.createDirectory());

        if (! empty)
            target.getChildFile ("inside.txt").replaceWithText ("keep me");

        juce::String error;
        EXPECT_FALSE (writeContainerFile (target, { makeTextItem ("a", "b") }, error));
        EXPECT_EQ (error, "Cannot rename temp file to: " + target.getFullPathName());
        EXPECT_TRUE (target.isDirectory());
        EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), empty ? 0 : 1);
        EXPECT_FALSE (getContainerTempFile (target).exists());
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
            ASSERT_TRUE (limit.ok);
            result = writeContainerFile (target, incompressibleItems (size), error);
        }

        EXPECT_FALSE (result) << size;
        EXPECT_TRUE (error.startsWith ("Cannot write the complete file: ")) << error;
        EXPECT_EQ (fileBytes (target), before) << size;
        EXPECT_FALSE (getContainerTempFile (target).exists()) << size;
    }
}

TEST (ContainerWriter, AReadOnlyFolderLeavesTheTargetByteIdentical)
{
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
    EXPECT_EQ (error, "Cannot open for writing: " + getContainerTempFile (target).getFullPathName());
    EXPECT_EQ (fileBytes (target), before);
    folder.setReadOnly (false);
}

TEST (ContainerWriter, AMissingFolderIsNotCreated)
{
    TempFolder temp;
    const auto target = temp / "no/such/folder/bank.orv";

    juce::String error;
    EXPECT_FALSE (writeContainerFile (target, { makeTextItem ("a", "b") }, error));
    EXPECT_EQ (error, "Cannot open for writing: " + getContainerTempFile (target).getFullPathName());
    EXPECT_FALSE (target.getParentDirectory().exists());
}
