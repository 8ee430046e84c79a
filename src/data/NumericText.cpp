#include "NumericText.h"

#include <limits>

namespace
{
// Five significant digits hold every exponent a double can use; JUCE's reader adds to it one
// per integer digit beyond the eighteenth, which the length limit keeps far from overflowing.
constexpr int maxExponentDigits = 5;
} // namespace

double numberFromText (const juce::String& text)
{
    if (text.length() > maxNumericTextLength)
        return std::numeric_limits<double>::quiet_NaN();

    // The same grammar JUCE's reader follows: white space, a sign, digits with at most one
    // point, then "e" or "E", a sign and the exponent's digits.
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    bool point = false;

    while (p.isDigit() || (*p == '.' && ! point))
        point |= (p.getAndAdvance() == '.');

    if (*p != 'e' && *p != 'E')
        return text.getDoubleValue();

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    const auto exponentStart = p;
    int significant = 0;

    while (p.isDigit())
        if (p.getAndAdvance() != '0' || significant > 0)
            ++significant;

    if (significant <= maxExponentDigits)
        return text.getDoubleValue();

    return (juce::String (text.getCharPointer(), exponentStart) + "99999").getDoubleValue();
}

double numberFromVar (const juce::var& value)
{
    return value.isString() ? numberFromText (value.toString()) : (double) value;
}
