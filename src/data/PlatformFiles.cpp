#include "PlatformFiles.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdlib>
 #include <cstdio>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

juce::File getUserDocumentsDir()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
juce::File absoluteFromEnvironment (const char* name)
{
    const char* value = std::getenv (name);

    if (value == nullptr || *value == 0)
        return {};

    const auto path = juce::String (juce::CharPointer_UTF8 (value));
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool makeFolder (const juce::File& folder, mode_t mode)
{
    if (folder.isDirectory())
        return true;

    ::mkdir (folder.getFullPathName().toRawUTF8(), mode);
    return folder.isDirectory();
}

// "%" and two upper-case hexadecimal digits for every byte of the UTF-8 path other than the
// unreserved characters of a URI and "/".
juce::String percentEncoded (const juce::String& path)
{
    juce::String encoded;

    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            encoded << (char) c;
        else if (juce::String ("/-_.~!*'()").containsChar ((juce::juce_wchar) c))
            encoded << (char) c;
        else
            encoded << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return encoded;
}

// The user's trash laid out as freedesktop.org desktops expect: the file goes to
// "$XDG_DATA_HOME/Trash/files" (~/.local/share by default) with an "info/<name>.trashinfo"
// beside it giving the original path and the deletion time, so the desktop can restore it.
// A name already taken in the trash gets " 2", " 3", ... before its extension.
bool moveToFreedesktopTrash (const juce::File& file)
{
    auto dataHome = absoluteFromEnvironment ("XDG_DATA_HOME");

    if (dataHome == juce::File())
    {
        const auto home = absoluteFromEnvironment ("HOME");

        if (home == juce::File())
            return false;

        dataHome = home.getChildFile (".local/share");
    }

    const auto trash = dataHome.getChildFile ("Trash");
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");

    if (! (dataHome.isDirectory() || dataHome.createDirectory()) || ! makeFolder (trash, 0700) || ! makeFolder (files, 0700)
        || ! makeFolder (info, 0700))
        return false;

    const auto original = file.getFullPathName();
    const auto record = "[Trash Info]\nPath=" + percentEncoded (original) + "\nDeletionDate="
                        + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int n = 1; n < 10000; ++n)
    {
        const auto name = n == 1 ? file.getFileName()
                                 : file.getFileNameWithoutExtension() + " " + juce::String (n) + file.getFileExtension();
        const auto infoFile = info.getChildFile (name + ".trashinfo");
        const auto trashed = files.getChildFile (name);

        // The info file is made first and exclusively: it reserves the name.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        const auto* text = record.toRawUTF8();
        const auto length = (ssize_t) std::strlen (text);
        const bool written = ::write (fd, text, (size_t) length) == length;
        ::close (fd);

        if (! written || trashed.exists())
        {
            infoFile.deleteFile();

            if (written)
                continue;

            return false;
        }

        if (std::rename (original.toRawUTF8(), trashed.getFullPathName().toRawUTF8()) == 0)
            return true;

        // Another file system: a copy in the trash, then the original removed.
        if (errno == EXDEV && file.copyFileTo (trashed))
        {
            if (file.deleteFile())
                return true;

            trashed.deleteFile();
        }

        infoFile.deleteFile();
        return false;
    }

    return false;
}
} // namespace
#endif

bool moveToRecycleBinOrDelete (const juce::File& file)
{
    if (file == juce::File())
        return false;

    // A folder is never deleted here: the banks are files.
    if (file.isDirectory())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    if (! file.exists())
        return true;

    return moveToFreedesktopTrash (file) || file.deleteFile();
   #else
    return file.moveToTrash() || file.deleteFile();
   #endif
}
