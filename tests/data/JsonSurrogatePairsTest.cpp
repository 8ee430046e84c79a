#include "data/SafeJson.h"

#include <gtest/gtest.h>

namespace
{
juce::var parse (const juce::String& text)
{
    juce::var result;
    EXPECT_TRUE (parseJsonSafely (text.toRawUTF8(), text.getNumBytesAsUTF8(), result)) << text;
    return result;
}
} // namespace

TEST (JsonSurrogatePairs, CharactersBeyondTheBasicPlaneSurviveAWriteAndARead)
{
    // U+1F3B5 and U+20BB7, as JUCE's writer escapes them (two UTF-16 surrogates each).
    const juce::String name (juce::CharPointer_UTF8 ("Lead \xf0\x9f\x8e\xb5 / \xf0\xa0\xae\xb7 \xc3\xa9"));
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", name);
    const auto written = juce::JSON::toString (juce::var (o), true);
    ASSERT_TRUE (written.contains ("\\ud83c\\udfb5")) << written;

    EXPECT_EQ (parse (written).getProperty ("name", {}).toString(), name);
}

TEST (JsonSurrogatePairs, OnlyRealEscapesInsideStringsAreJoined)
{
    struct Case { const char* json; const char* expected; };
    const Case cases[] = {
        { R"({"a": "\uD83C\uDFB5"})", "\xf0\x9f\x8e\xb5" },            // upper-case hex
        { R"({"a": "\\ud83c\\udfb5"})", R"(\ud83c\udfb5)" },            // escaped backslashes: plain text
        { R"({"a": "x\"\ud83c\udfb5"})", "x\"\xf0\x9f\x8e\xb5" },     // after an escaped quotation mark
        { R"({"a": "\u00e9\u0041"})", "\xc3\xa9" "A" },                  // no surrogates: as JUCE reads them
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (juce::CharPointer_UTF8 (c.json)).getProperty ("a", {}).toString(), juce::String (juce::CharPointer_UTF8 (c.expected))) << c.json;

    // A lone surrogate is left to the parser, which does not fail on it.
    juce::var result;
    const juce::String lone (R"({"a": "\ud83c!"})");
    EXPECT_TRUE (parseJsonSafely (lone.toRawUTF8(), lone.getNumBytesAsUTF8(), result));
}
