#include "ResourceEntry.h"

#include <cstring>

juce::String ResourceEntry::getName() const
{
    size_t length = 0;

    while (length < (size_t) nameBytes && name[length] != 0)
        ++length;

    if (juce::CharPointer_UTF8::isValidString (name, (int) length))
        return juce::String::fromUTF8 (name, (int) length);

    // A damaged name is shown byte by byte rather than handed to the UTF-8 decoder.
    juce::String text;

    for (size_t i = 0; i < length; ++i)
        text += (juce::juce_wchar) (std::uint8_t) name[i];

    return text;
}

bool ResourceEntry::hasSameName (const ResourceEntry& other) const noexcept
{
    return std::strncmp (name, other.name, (size_t) nameBytes) == 0;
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
