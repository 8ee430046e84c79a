#pragma once

#include <juce_core/juce_core.h>

// Numbers held as text (a host state's parameter values, a preset's "params") come from files
// anyone may hand the plug-in. JUCE's text-to-number conversion gathers an exponent's digits in
// a signed int without an overflow check, so a text such as "0.6e499999761581421" is undefined
// behaviour there. These read such texts as JUCE does, deciding an over-long exponent first.

// The number a text starts with, as juce::String::getDoubleValue reads it (0 for no number,
// NaN for "nan", infinities for "inf"). An exponent beyond five significant digits is read as
// 99999 with its sign, which is what any such exponent gives: infinity, or zero when negative.
// A text longer than maxNumericTextLength is no number a writer makes: NaN, as missing.
double numberFromText (const juce::String& text);

// A stored value as a number: a text through numberFromText, any other value as juce::var
// converts it.
double numberFromVar (const juce::var& value);

constexpr int maxNumericTextLength = 1 << 16;
