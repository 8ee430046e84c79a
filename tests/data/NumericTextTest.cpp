#include "data/NumericText.h"
#include "data/PresetParameters.h"
#include "data/SafeJson.h"
#include "data/VoiceLibrary.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The two texts fuzzing found: each overflowed the exponent JUCE's reader gathers in an int.
const juce::String longExponent = "0.6e499999761581421";
const juce::String longRunAndExponent = "08888888e" + juce::String::repeatedString ("8", 40);

constexpr auto inf = std::numeric_limits<double>::infinity();

float realValue (OrvaneAudioProcessor& p, const char* id)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

juce::var jsonWith (const juce::String& text)
{
    juce::var parsed;
    EXPECT_TRUE (juce::JSON::parse (text, parsed).wasOk()) << text;
    return parsed;
}
} // namespace

TEST (NumericText, ReadsAsJuceDoesAndDecidesOverLongExponentsItself)
{
    // Texts JUCE reads safely give exactly its result.
    for (auto* text : { "0.5", "  -12.25e2", "1e300", "1e400", "-1e-400", "3.6 and more", "loud", "", "+7", "1e99999",
                        "123456789012345678901234567890", "0.000000000000000000000000001", "2E-3", "5e" })
        EXPECT_EQ (numberFromText (text), juce::String (text).getDoubleValue()) << text;

    EXPECT_TRUE (std::isnan (numberFromText ("nan")));
    EXPECT_EQ (numberFromText ("-inf"), -inf);

    // Longer exponents are decided here: infinity, or zero when negative; the sign stays.
    struct Case { juce::String text; double expected; };
    const Case cases[] = {
        { longExponent, inf },
        { longRunAndExponent, inf },
        { "-2.5e+0000000000000000000000009999999999", -inf },
        { "7e-499999761581421", 0.0 },
        { "-7e-499999761581421", -0.0 },
        { "1e000000000000000000000000000002", 100.0 }, // leading zeros are no digits that count
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (numberFromText (c.text), c.expected) << c.text;
        EXPECT_EQ (std::signbit (numberFromText (c.text)), std::signbit (c.expected)) << c.text;
    }

    // No writer makes a number this long: missing.
    EXPECT_TRUE (std::isnan (numberFromText ("1" + juce::String::repeatedString ("0", maxNumericTextLength))));

    // Values that are no text convert as juce::var does.
    EXPECT_EQ (numberFromVar (juce::var (2.5)), 2.5);
    EXPECT_EQ (numberFromVar (juce::var (true)), 1.0);
    EXPECT_EQ (numberFromVar (juce::var (longExponent)), inf);
}

// Every place a number arrives as text: the host's state, a preset's values, a bank's
// metadata. Each leaves legal values behind (and, in the sanitizer builds, no overflow).
TEST (NumericText, HostileTextsOnEveryPath)
{
    OrvaneAudioProcessor p;

    // Host state: values far beyond the range read as its end.
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        auto tree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));
        tree.getChildWithProperty ("id", "FilterCut").setProperty ("value", longExponent, nullptr);
        tree.getChildWithProperty ("id", "OutputGain").setProperty ("value", longRunAndExponent, nullptr);
        tree.getChildWithProperty ("id", "VibAmt").setProperty ("value", "-" + longExponent, nullptr);
        tree.getChildWithProperty ("id", "Glide").setProperty ("value", "1e300", nullptr); // beyond a float
        tree.getChildWithProperty ("id", "VocAtt").setProperty ("value", "nance", nullptr);  // not a number
        tree.getChildWithProperty ("id", "AmpEnvA").setProperty ("value", "1" + juce::String::repeatedString ("0", maxNumericTextLength), nullptr);
        tree.setProperty ("presetDirty", "-2147483648", nullptr);
        tree.setProperty ("program", longExponent, nullptr);
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);

        p.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* id : { "FilterCut", "OutputGain", "Glide" })
        {
            auto* parameter = p.getValueTreeState().getParameter (id);
            EXPECT_EQ (parameter->getValue(), 1.0f) << id;
        }

        EXPECT_EQ (p.getValueTreeState().getParameter ("VibAmt")->getValue(), 0.0f);
        EXPECT_TRUE (p.isPresetModified()); // a non-zero integer, as juce::var reads a flag
        EXPECT_EQ (p.getCurrentProgram(), 0);

        // Values that are no number are missing: the parameter takes its default, and the next
        // save writes numbers only.
        for (auto* id : { "VocAtt", "AmpEnvA" })
        {
            auto* parameter = p.getValueTreeState().getParameter (id);
            EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
        }

        p.getStateInformation (blob);
        const auto saved = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()));

        for (const auto& child : saved)
            EXPECT_TRUE (std::isfinite ((double) child["value"])) << child["id"].toString();
    }

    // A preset's values: infinite ones are missing, so the parameter takes its default.
    {
        auto* params = new juce::DynamicObject();
        params->setProperty ("FilterCut", longExponent);
        params->setProperty ("OutputGain", longRunAndExponent);
        params->setProperty ("VibAmt", "7.5");
        applyPresetParameters (juce::var (params), p.getParameters(), nullptr);

        for (auto* id : { "FilterCut", "OutputGain" })
        {
            auto* parameter = p.getValueTreeState().getParameter (id);
            EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
        }

        EXPECT_NEAR (realValue (p, "VibAmt"), 7.5f, 1e-5f);
    }

    // Bank metadata: a number given as text is no number; the record is refused.
    {
        const auto meta = juce::JSON::toString (jsonWith (
            R"({"kind": "orvane_voice_bank", "format_version": 1, "voices": [
                   {"name": "A/Text", "analyzer": "A", "technique": "t", "entry": "v0", "bands": ")" + longExponent
            + R"(", "kernel_len": ")" + longRunAndExponent + R"(", "centre_sample": 4},
                   {"name": "A/Fine", "analyzer": "A", "technique": "t", "entry": "v1", "bands": 4, "kernel_len": 8,
                    "centre_sample": 4, "kernel_rate": ")" + longExponent + R"("}]})"));
        VoiceLibrary library;
        library.loadBankMetadata (juce::MemoryBlock (meta.toRawUTF8(), meta.getNumBytesAsUTF8()),
                                  juce::File ("/nonexistent/Voices.orv"), true);

        EXPECT_LT (library.findVoice ("A/Text"), 0);

        for (const auto& v : library.getVoices())
            EXPECT_TRUE (v.kernelRate > 0.0f && std::isfinite (v.kernelRate)) << v.name;
    }
}

// The JSON reader's screen must see numbers where JUCE's parser does: after a minus it reads
// whatever comes as a number (found by fuzzing: a minus before a quoted run of digits), and
// strings may be single-quoted.
TEST (NumericText, JsonIsScreenedWhereTheParserReadsNumbers)
{
    const auto digits = juce::String::repeatedString ("8", 25);

    struct Case { juce::String json; bool accepted; };
    const Case cases[] = {
        { R"({"params":{"Fi":-"1)" + digits + R"(","OutputGain":"0.6e0"}})", false },
        { R"({"a": -  ")" + digits + R"("})", false },
        { R"({"a": -x})", false },
        { R"({"a": "-"})", true },                                // a minus inside a string is text
        { R"({"a":'"',"b":)" + digits + "}", false },              // a quote inside a single-quoted string
        { R"({"a":'x"y',"b":"-\"quoted\"","c":-1.5e-3,"d":- 2})", true },
    };

    for (const auto& c : cases)
    {
        juce::var parsed;
        const auto* utf8 = c.json.toRawUTF8();
        EXPECT_EQ (parseJsonSafely (utf8, c.json.getNumBytesAsUTF8(), parsed), c.accepted) << c.json;
    }

    juce::var parsed;
    const juce::String plain = R"({"a":'x"y',"c":-1.5e-3,"d":- 2})";
    ASSERT_TRUE (parseJsonSafely (plain.toRawUTF8(), plain.getNumBytesAsUTF8(), parsed));
    EXPECT_EQ (parsed["a"].toString(), "x\"y");
    EXPECT_EQ ((double) parsed["c"], -0.0015);
    EXPECT_EQ ((int) parsed["d"], -2);
}
