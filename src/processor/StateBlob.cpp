#include "StateBlob.h"

#include "data/NumericText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!", as JUCE writes it
constexpr int maxElementDepth = 64;

// Nesting of elements, counted from the tags alone (quoted attribute values skipped): true
// when it never passes the limit.
bool nestingWithinLimit (const char* text, int length)
{
    int depth = 0;
    bool inStartTag = false;
    char quote = 0;

    for (int i = 0; i < length; ++i)
    {
        const char c = text[i];

        if (inStartTag)
        {
            if (quote != 0)
                quote = (c == quote) ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                inStartTag = false;

                if (i > 0 && text[i - 1] == '/') // <empty/> closes itself
                    --depth;
            }

            continue;
        }

        if (c != '<' || i + 1 >= length)
            continue;

        const char next = text[i + 1];

        if (next == '/')
            depth = juce::jmax (0, depth - 1);
        else if (next != '?' && next != '!')
        {
            if (++depth > maxElementDepth)
                return false;

            inStartTag = true;
        }
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;
    const int length = juce::jmin (sizeInBytes - 8, declared);

    // JUCE's UTF-8 check stops at a zero byte, so a zero inside the text is refused first.
    if (declared <= 0 || std::memchr (text, 0, (size_t) length) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, length) || ! nestingWithinLimit (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

void screenParameterValues (juce::ValueTree& state)
{
    static const juce::Identifier valueKey ("value");
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    for (auto child : state)
    {
        const auto& value = child.getProperty (valueKey);

        if (! value.isString())
            continue;

        auto number = numberFromText (value.toString());

        // No number at all is no value: the parameter takes its default, as for a missing one
        // (a NaN would reach the engine, and the next save).
        if (std::isnan (number))
        {
            child.removeProperty (valueKey, nullptr);
            continue;
        }

        if (std::isfinite (number))
            number = juce::jlimit (-largest, largest, number);

        child.setProperty (valueKey, number, nullptr);
    }
}

std::optional<int> stateInteger (const juce::ValueTree& state, const juce::Identifier& key)
{
    if (! state.hasProperty (key))
        return std::nullopt;

    const auto number = numberFromVar (state.getProperty (key));

    if (! (number >= (double) std::numeric_limits<int>::min() && number <= (double) std::numeric_limits<int>::max())
        || number != std::floor (number))
        return std::nullopt;

    return (int) number;
}

bool stateFlag (const juce::ValueTree& state, const juce::Identifier& key)
{
    const auto& value = state.getProperty (key);

    if (! value.isString())
        return (bool) value;

    const auto text = value.toString().trim();

    if (text.equalsIgnoreCase ("true"))
        return true;

    // A leading integer with any digit other than 0, as juce::String::getIntValue reads it.
    auto p = text.getCharPointer();

    if (*p == '-')
        ++p;

    for (; p.isDigit(); ++p)
        if (*p != '0')
            return true;

    return false;
}
