#include "ResourceEntry.h"

#include <cstring>

juce::String ResourceEntry::getName() const
{
    size_t length = 0;

    while (length < (size_t) nameBytes && name[length] != 0)
        ++length;

    return juce::String::fromUTF8 (name, (int) length);
}

bool ResourceEntry::hasName (const juce::String& other) const noexcept
{
    // The wanted name is laid out as it would be stored; a name longer than 64 bytes
    // differs from every record at its 64th byte, as the stored name ends there.
    char wanted[nameBytes + 1] {};
    const auto utf8 = other.toUTF8();
    std::strncpy (wanted, utf8.getAddress(), (size_t) nameBytes);
    return std::strncmp (wanted, name, (size_t) nameBytes) == 0;
}

void ResourceEntry::setName (const juce::String& newName) noexcept
{
    std::memset (name, 0, sizeof (name));
    const auto utf8 = newName.toUTF8();
    std::strncpy (name, utf8.getAddress(), (size_t) nameBytes - 1);
}
