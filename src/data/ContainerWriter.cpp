/*
 * Writes a resource container through a temporary sibling file. Each payload is first
 * gzip-compressed in memory, kept as given, or left to be copied later from the container it is
 * stored in. Then the 16-byte header and the entry table are built with each entry's offset, and
 * the head and payloads go to TempFile in table order. StoredCopier streams payloads held in
 * another container after checking that file's identity. Only when the synced file's size matches
 * the computed end offset does it replace the target; on every earlier return TempFile's
 * destructor deletes it.
 */
#include "ContainerWriter.h"

#include "GzipBlock.h"
#include "ReadOnlyFile.h"
#include "ResourceEntry.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
void writeU32 (juce::MemoryOutputStream& out, std::uint32_t v) { out.writeInt ((int) v); }
void writeU64 (juce::MemoryOutputStream& out, std::uint64_t v) { out.writeInt64 ((juce::int64) v); }

juce::String tempStemOf (const juce::File& target)
{
    return target.getFileNameWithoutExtension() + ".";
}

// The random value is printed as 16 zero-padded hex digits, so isContainerTempFileOf can recognise
// the name by its shape: a target named bank.dat gives bank.<16 hex digits>.tmp.
juce::File tempCandidate (const juce::File& target)
{
    return target.getSiblingFile (tempStemOf (target)
                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16)
                                  + ".tmp");
}

// The temporary file being written: created exclusively, removed again unless committed.
class TempFile
{
public:
    explicit TempFile (const juce::File& targetFile) : target (targetFile) {}

    ~TempFile()
    {
        closeHandle();

        if (created)
            file.deleteFile();
    }

    // False, with the name tried, when no file can be created beside the target.
    bool create()
    {
       #if ! JUCE_WINDOWS
        // O_EXCL makes the open fail on any existing name, so no existing file is ever opened.
        // Only EEXIST leads to another random name, up to 16 tries; any other error ends at once.
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            file = tempCandidate (target);
            fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (fd >= 0)
                return created = true;

            if (errno != EEXIST)
                return false;
        }

        return false;
       #else
        file = tempCandidate (target);

        if (file.exists())
            return false;

        stream = std::make_unique<juce::FileOutputStream> (file, 16384);
        created = stream->openedOk();
        return created;
       #endif
    }

    const juce::File& getFile() const noexcept { return file; }

    bool write (const void* data, size_t size)
    {
       #if ! JUCE_WINDOWS
        const auto* d = static_cast<const char*> (data);

        while (size > 0)
        {
            // Writes go in pieces of at most 1 GiB; a partial write moves past what was taken and
            // loops on the rest. An interrupted call is retried, while an error or a zero-byte
            // write fails the file.
            const auto got = ::write (fd, d, juce::jmin (size, (size_t) 0x40000000));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return false;

            d += got;
            size -= (size_t) got;
        }

        return true;
       #else
        return stream->write (data, size);
       #endif
    }

    // Makes the content durable, then puts the file in the target's place in one step:
    // readers see the old file or the new one, never neither, and a failure leaves the
    // target untouched.
    bool sync()
    {
       #if ! JUCE_WINDOWS
        return ::fsync (fd) == 0;
       #else
        stream->flush();
        return stream->getStatus().wasOk();
       #endif
    }

    bool replaceTarget()
    {
        closeHandle();

       #if ! JUCE_WINDOWS
        // The temporary file sits in the target's own folder, so the rename stays on one file
        // system and replaces the target in one step.
        if (std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return false;

        // After the rename the temporary name is gone, so the destructor must not delete anything.
        created = false;

        // Make the rename itself durable.
        const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (dir >= 0)
        {
            ::fsync (dir);
            ::close (dir);
        }

        return true;
       #else
        // A folder in the target's place is never deleted to make room.
        if (target.isDirectory() || ! file.replaceFileIn (target))
            return false;

        created = false;
        return true;
       #endif
    }

private:
    void closeHandle()
    {
       #if ! JUCE_WINDOWS
        if (fd >= 0)
            ::close (fd);

        fd = -1;
       #else
        stream.reset();
       #endif
    }

    juce::File target, file;
    bool created = false;
   #if ! JUCE_WINDOWS
    int fd = -1;
   #else
    std::unique_ptr<juce::FileOutputStream> stream;
   #endif
};

// Copies a payload stored in another container, chunk by chunk, from exactly the file
// version it was found in.
class StoredCopier
{
public:
    // False when writing fails, or (with failedSource() set) when the payload cannot be read
    // from the file version it was found in.
    bool copy (const StoredPayload& payload, TempFile& out)
    {
        // The source stays open across calls and is reopened only when a payload names another
        // file, so consecutive entries of one container share one open.
        if (! source.isOpen() || sourceFile != payload.file)
        {
            sourceFile = payload.file;

            if (! source.open (payload.file))
                return fail();
        }

        // The open file must still be the version the payload was found in, and the payload must
        // lie inside it; comparing size with length minus offset keeps offset plus size from
        // overflowing.
        if (source.getIdentity() != payload.identity || payload.offset > source.getLength()
            || payload.size > source.getLength() - payload.offset)
            return fail();

        chunk.ensureSize (chunkBytes);

        for (std::uint64_t done = 0; done < payload.size;)
        {
            // Copies in 1 MiB chunks: a 2.5 MiB payload goes as 1, 1 and 0.5 MiB.
            const auto n = (size_t) juce::jmin ((std::uint64_t) chunkBytes, payload.size - done);

            if (! source.readExactlyAt (payload.offset + done, chunk.getData(), n))
                return fail();

            // A write failure returns without setting failed, so the caller reports it as an
            // incomplete write rather than an unreadable source.
            if (! out.write (chunk.getData(), n))
                return false;

            done += n;
        }

        return true;
    }

    const juce::File& failedSource() const noexcept { return failed; }

private:
    bool fail()
    {
        failed = sourceFile;
        return false;
    }

    static constexpr size_t chunkBytes = 1 << 20;
    ReadOnlyFile source;
    juce::File sourceFile, failed;
    juce::MemoryBlock chunk;
};
} // namespace

bool isContainerTempFileOf (const juce::File& file, const juce::File& target)
{
    const auto name = file.getFileName();
    const auto stem = tempStemOf (target);
    // The part between the stem and the last ".tmp" must be exactly 16 lowercase hex digits, the
    // shape tempCandidate makes.
    const auto random = name.substring (stem.length()).upToLastOccurrenceOf (".tmp", false, false);

    return file.getParentDirectory() == target.getParentDirectory() && name.startsWith (stem) && name.endsWith (".tmp")
           && random.length() == 16 && random.containsOnly ("0123456789abcdef");
}

bool writeContainerFile (const juce::File& target, const juce::Array<ResourceItem>& items, juce::String& error)
{
    const auto count = (std::uint32_t) items.size();

    // Everything of our own is compressed and laid out in memory before the disk is touched.
    std::vector<juce::MemoryBlock> payloads ((size_t) items.size());
    std::vector<std::uint32_t> flags ((size_t) items.size(), 0);
    std::vector<std::uint64_t> sizes ((size_t) items.size(), 0);

    for (int i = 0; i < items.size(); ++i)
    {
        auto& payload = payloads[(size_t) i];
        const auto& item = items.getReference (i);

        // An item kept as stored reuses its stored flags, and its bytes come from item.data or,
        // when storedIn names a file, from that file later, leaving payload empty. An item that
        // cannot be compressed is stored raw with flags 0.
        if (item.storedAsIs)
        {
            flags[(size_t) i] = item.storedFlags;

            if (item.storedIn.file == juce::File())
                payload = item.data;
        }
        else if (gzipCompressBlock (item.data, payload))
            flags[(size_t) i] = ResourceEntry::gzipFlag;
        else
            payload = item.data;

        // For an entry copied from another file, payload is empty, so its stored size there is
        // recorded instead.
        sizes[(size_t) i] = item.storedAsIs && item.storedIn.file != juce::File() ? item.storedIn.size
                                                                                   : (std::uint64_t) payload.getSize();
    }

    juce::MemoryOutputStream head;
    // The header is the 8-byte magic, two 16-bit fields (1 and 0) and the 32-bit entry count, 16
    // bytes in all.
    head.write ("ORVRES\0\0", 8);
    head.writeShort (1);
    head.writeShort (0);
    writeU32 (head, count);

    // Payloads start after the header and one 96-byte record per entry: with 3 entries the first
    // payload is at 16 + 288 = 304.
    auto offset = (std::uint64_t) 16 + (std::uint64_t) 96 * count;

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);
        ResourceEntry record;
        record.setName (item.name);
        head.write (record.name, sizeof (record.name));
        writeU32 (head, (std::uint32_t) item.tag);
        writeU32 (head, flags[(size_t) i]);
        writeU64 (head, offset);
        writeU64 (head, sizes[(size_t) i]);
        // The uncompressed size is the stored one for items kept as they are, else the item's own
        // byte count.
        writeU64 (head, item.storedAsIs ? item.storedUncompressedSize : (std::uint64_t) item.data.getSize());
        // After this loop, offset is the total size the finished file must have, which is checked
        // after syncing.
        offset += sizes[(size_t) i];
    }

    TempFile temp (target);

    if (! temp.create())
    {
        error = "Cannot open for writing: " + temp.getFile().getFullPathName();
        return false;
    }

    StoredCopier copier;
    bool written = temp.write (head.getData(), head.getDataSize());

    // Stops at the first failed write; payloads follow in the same order their offsets were
    // assigned.
    for (int i = 0; written && i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);

        if (item.storedAsIs && item.storedIn.file != juce::File())
            written = copier.copy (item.storedIn, temp);
        else
            written = temp.write (payloads[(size_t) i].getData(), payloads[(size_t) i].getSize());
    }

    // Entries of a file that changed meanwhile are never copied from wrong offsets.
    if (copier.failedSource() != juce::File())
    {
        error = "Cannot read the stored entries of: " + copier.failedSource().getFullPathName();
        return false;
    }

    // A short write (a full disk, a size limit) must not replace a good file.
    if (! written || ! temp.sync() || temp.getFile().getSize() != (juce::int64) offset)
    {
        error = "Cannot write the complete file: " + temp.getFile().getFullPathName();
        return false;
    }

    // On a failed rename the completed temporary file is removed by TempFile's destructor, leaving
    // the target as it was.
    if (! temp.replaceTarget())
    {
        error = "Cannot rename temp file to: " + target.getFullPathName();
        return false;
    }

    return true;
}
