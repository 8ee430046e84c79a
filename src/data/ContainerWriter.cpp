#include "ContainerWriter.h"

#include "GzipBlock.h"
#include "ResourceEntry.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cstdio>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
void writeU32 (juce::MemoryOutputStream& out, std::uint32_t v) { out.writeInt ((int) v); }
void writeU64 (juce::MemoryOutputStream& out, std::uint64_t v) { out.writeInt64 ((juce::int64) v); }

// Replaces `target` by `source` in one step: readers see the old file or the new one, never
// neither, and a failure leaves the target untouched.
bool replaceAtomically (const juce::File& source, const juce::File& target)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    // Make the rename itself durable.
    const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY);

    if (dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }

    return true;
   #else
    // A folder in the target's place is never deleted to make room.
    if (target.isDirectory())
        return false;

    return source.replaceFileIn (target);
   #endif
}
} // namespace

juce::File getContainerTempFile (const juce::File& target)
{
    auto temp = target.getSiblingFile (target.getFileNameWithoutExtension() + ".tmp");

    // A target that is itself named "*.tmp" must not be overwritten in place.
    if (temp == target)
        temp = target.getSiblingFile (target.getFileName() + ".tmp");

    return temp;
}

bool writeContainerFile (const juce::File& target, const juce::Array<ResourceItem>& items, juce::String& error)
{
    const auto count = (std::uint32_t) items.size();

    // Everything is compressed and laid out in memory before the disk is touched.
    std::vector<juce::MemoryBlock> payloads ((size_t) items.size());
    std::vector<std::uint32_t> flags ((size_t) items.size(), 0);

    for (int i = 0; i < items.size(); ++i)
    {
        auto& payload = payloads[(size_t) i];
        const auto& item = items.getReference (i);

        if (item.storedAsIs)
        {
            payload = item.data;
            flags[(size_t) i] = item.storedFlags;
        }
        else if (gzipCompressBlock (item.data, payload))
            flags[(size_t) i] = ResourceEntry::gzipFlag;
        else
            payload = item.data;
    }

    juce::MemoryOutputStream image;
    image.write ("ORVRES\0\0", 8);
    image.writeShort (1);
    image.writeShort (0);
    writeU32 (image, count);

    auto offset = (std::uint64_t) 16 + (std::uint64_t) 96 * count;

    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);
        ResourceEntry record;
        record.setName (item.name);
        image.write (record.name, sizeof (record.name));
        writeU32 (image, (std::uint32_t) item.tag);
        writeU32 (image, flags[(size_t) i]);
        writeU64 (image, offset);
        writeU64 (image, (std::uint64_t) payloads[(size_t) i].getSize());
        writeU64 (image, item.storedAsIs ? item.storedUncompressedSize : (std::uint64_t) item.data.getSize());
        offset += payloads[(size_t) i].getSize();
    }

    for (const auto& payload : payloads)
        image.write (payload.getData(), payload.getSize());

    const auto temp = getContainerTempFile (target);

    // A leftover of an interrupted write is replaced, never appended to.
    if (temp.existsAsFile())
        temp.deleteFile();

    bool written = false;
    {
        juce::FileOutputStream out (temp, 16384);

        if (! out.openedOk())
        {
            error = "Cannot open for writing: " + temp.getFullPathName();
            return false;
        }

        if (out.getPosition() != 0)
        {
            out.setPosition (0);
            out.truncate();
        }

        written = out.write (image.getData(), image.getDataSize());
        out.flush(); // reaches the disk before the rename
        written = written && out.getStatus().wasOk();
    }

    // A short write (a full disk, a size limit) must not replace a good file.
    if (! written || temp.getSize() != (juce::int64) image.getDataSize())
    {
        temp.deleteFile();
        error = "Cannot write the complete file: " + temp.getFullPathName();
        return false;
    }

    if (! replaceAtomically (temp, target))
    {
        temp.deleteFile();
        error = "Cannot rename temp file to: " + target.getFullPathName();
        return false;
    }

    return true;
}
