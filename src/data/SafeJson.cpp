#include "SafeJson.h"

#include <cmath>
#include <limits>

namespace
{
// Deepest nesting of [ and { outside strings, stopping early past the limit.
bool nestingWithinLimit (const char* text, size_t size, int limit) noexcept
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            continue;
        }

        if (c == '"')
            inString = true;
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
} // namespace

bool parseJsonSafely (const void* utf8, size_t size, juce::var& result)
{
    result = juce::var();

    if (utf8 == nullptr || size == 0 || size > maxJsonBytes)
        return false;

    const auto* text = static_cast<const char*> (utf8);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) size) || ! nestingWithinLimit (text, size, maxJsonDepth))
        return false;

    // A zero byte would end the text early; there is none in valid JSON.
    for (size_t i = 0; i < size; ++i)
        if (text[i] == 0)
            return false;

    juce::var parsed;

    if (juce::JSON::parse (juce::String::fromUTF8 (text, (int) size), parsed).failed())
        return false;

    result = parsed;
    return true;
}

bool parseJsonSafely (const juce::MemoryBlock& utf8, juce::var& result)
{
    return parseJsonSafely (utf8.getData(), utf8.getSize(), result);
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
