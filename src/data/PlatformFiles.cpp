#include "PlatformFiles.h"

juce::File getUserDocumentsDir()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

bool moveToRecycleBinOrDelete (const juce::File& file)
{
    if (file == juce::File())
        return false;

    // A folder is never deleted here: the banks are files.
    if (file.isDirectory())
        return false;

    return file.moveToTrash() || file.deleteFile();
}
