#include "SafeJson.h"

#include <cmath>
#include <limits>

namespace
{
// Checks the text's structure before JUCE's parser sees it: nesting of [ and { outside
// strings within `limit`, no run of more than 18 digits outside strings and no exponent of
// more than 4 digits (the parser gathers an integer's digits in 64 bits and an exponent's in
// 32 without an overflow check; no number this plug-in or any common writer produces comes
// near those lengths). Strings are told apart as the parser tells them: in double or single
// quotes. A minus must lead to a digit: the parser takes whatever follows it (after white
// space) as a number's first digit, so "-" before a quote would read the string's digits.
bool structureWithinLimits (const char* text, size_t size, int limit) noexcept
{
    int depth = 0, digits = 0;
    char quote = 0;
    bool escaped = false, inExponent = false;

    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;

            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (++digits > (inExponent ? 4 : 18))
                return false;

            continue;
        }

        if (c == '-')
        {
            size_t next = i + 1;

            while (next < size && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
                ++next;

            if (next >= size || text[next] < '0' || text[next] > '9')
                return false;
        }

        // An exponent's digits follow "e" or "E" and an optional sign.
        const bool sign = (c == '+' || c == '-') && i > 0 && (text[i - 1] == 'e' || text[i - 1] == 'E');
        inExponent = c == 'e' || c == 'E' || sign;
        digits = 0;

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }

    return true;
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at text[i], or -1.
int escapedUnit (const char* text, size_t size, size_t i) noexcept
{
    if (i + 6 > size || text[i] != '\\' || text[i + 1] != 'u')
        return -1;

    int unit = 0;

    for (size_t k = i + 2; k < i + 6; ++k)
    {
        const int digit = hexValue (text[k]);

        if (digit < 0)
            return -1;

        unit = unit * 16 + digit;
    }

    return unit;
}

// JSON writes a character beyond U+FFFF as two escaped UTF-16 surrogates (JUCE's writer
// does so too), but JUCE's parser turns each surrogate into a character of its own, so such
// a name would change on every save. The pairs are replaced by the character itself first.
juce::String withSurrogatePairsJoined (const char* text, size_t size)
{
    juce::MemoryOutputStream out (size);
    bool inString = false;
    size_t copied = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] == '"')
        {
            inString = ! inString;
            continue;
        }

        if (! inString || text[i] != '\\')
            continue;

        const int high = escapedUnit (text, size, i);
        const int low = escapedUnit (text, size, i + 6);

        if (high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff)
        {
            out.write (text + copied, i - copied);
            const auto c = (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
            char utf8[8] {};
            const auto bytes = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor (c);
            juce::CharPointer_UTF8 (utf8).write (c);
            out.write (utf8, bytes);
            i += 11;
            copied = i + 1;
        }
        else
        {
            ++i; // the escaped character, which may be a quotation mark
        }
    }

    if (copied == 0)
        return juce::String::fromUTF8 (text, (int) size);

    out.write (text + copied, size - copied);
    return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize());
}
} // namespace

bool parseJsonSafely (const void* utf8, size_t size, juce::var& result)
{
    result = juce::var();

    if (utf8 == nullptr || size == 0 || size > maxJsonBytes)
        return false;

    const auto* text = static_cast<const char*> (utf8);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) size) || ! structureWithinLimits (text, size, maxJsonDepth))
        return false;

    // A zero byte would end the text early; there is none in valid JSON.
    for (size_t i = 0; i < size; ++i)
        if (text[i] == 0)
            return false;

    juce::var parsed;

    if (juce::JSON::parse (withSurrogatePairsJoined (text, size), parsed).failed())
        return false;

    result = parsed;
    return true;
}

bool parseJsonSafely (const juce::MemoryBlock& utf8, juce::var& result)
{
    return parseJsonSafely (utf8.getData(), utf8.getSize(), result);
}

bool jsonIsObject (const juce::var& v) noexcept
{
    return v.getDynamicObject() != nullptr;
}

bool jsonIsNumber (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

double jsonToDouble (const juce::var& v, double fallback) noexcept
{
    if (v.isInt() || v.isInt64())
        return (double) (juce::int64) v;

    if (v.isDouble())
        return (double) v;

    if (v.isBool())
        return (bool) v ? 1.0 : 0.0;

    return fallback;
}

int jsonToInt (const juce::var& v, int fallback) noexcept
{
    if (v.isInt())
        return (int) v;

    if (v.isInt64())
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v);

    if (v.isDouble() || v.isBool())
    {
        const auto d = jsonToDouble (v, (double) fallback);

        if (std::isnan (d))
            return fallback;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::trunc (d));
    }

    return fallback;
}
