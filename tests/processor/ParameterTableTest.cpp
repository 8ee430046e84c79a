/*
 * Checks the parameter table and the layout built from it. Ids must be unique, each effect
 * module's block must start with its Enable parameter, and some indices are fixed. The parameters
 * made by `createParameterLayout` must have the expected defaults, ranges, names and texts.
 * `ParameterHolder` hosts that layout in a stub processor so it can be queried without the full
 * plug-in.
 */
#include "processor/ParameterTable.h"
#include "support/StubAudioProcessor.h"

#include <gtest/gtest.h>

#include <set>

TEST (ParameterTable, HasUniqueIdsAndModuleBlocksStartWithEnable)
{
    auto& table = parameterTable();
    std::set<juce::String> ids;

    for (auto& entry : table)
        ids.insert (entry.id);

    // A duplicated id would collapse in the set and leave it smaller than `kNumParameters`.
    EXPECT_EQ (ids.size(), (size_t) kNumParameters);

    using namespace ParamIndex;

    // Each listed index starts a module's block, so its id must end in Enable.
    for (int first : { chorusEnable, echoEnable, reverbEnable, waveshaperEnable, compressorEnable, djFilterEnable,
                       eqEnable, vowelEnable, exciterEnable, bassEnable, limiterEnable })
        EXPECT_TRUE (juce::String (table[(size_t) first].id).endsWith ("Enable")) << first;

    EXPECT_EQ (chorusEnable, 62);
    EXPECT_STREQ (table[chorusEnable].id, "ChorusEnable");
    EXPECT_STREQ (table[mpeEnable].id, "MpeEnable");
    EXPECT_STREQ (table[ampEnvAT].id, "AmpEnvAT");
    EXPECT_STREQ (table[vibAT].id, "VibAT");
    EXPECT_STREQ (table[outputGain].id, "OutputGain");
    EXPECT_EQ (outputGain, 28);
}

namespace
{
// Builds the parameters of the layout into a throwaway processor so they can be queried.
class ParameterHolder : public StubAudioProcessor
{
public:
    ParameterHolder() : state (*this, nullptr, "PARAMS", createParameterLayout()) {}
    const juce::String getName() const override { return {}; }

    juce::AudioProcessorValueTreeState state;
};
} // namespace

TEST (ParameterTable, DefaultsAndRangesOfEachKind)
{
    ParameterHolder holder;
    auto param = [&] (const char* id) { return holder.state.getParameter (id); };

    ASSERT_EQ (holder.getParameters().size(), kNumParameters);

    struct DefaultCase { const char* id; float normalised; };
    // Normalised defaults; NumVoices at 7/23 is the default that the cache test sees pushed as 8
    // voices.
    for (auto c : { DefaultCase { "VocAtt", 0.150645f }, DefaultCase { "OutputGain", 0.926454f },
                    DefaultCase { "NumVoices", 7.0f / 23.0f } })
        EXPECT_NEAR (param (c.id)->getDefaultValue(), c.normalised, 2e-6f) << c.id;

    struct RealCase { const char* id; float atHalf; float tolerance; };
    // Real values at normalised 0.5, each with a tolerance matched to its magnitude, from 0.05
    // near 2000 down to 1e-6 for the cutoff.
    for (auto c : { RealCase { "VocAtt", 10.0f, 1e-4f }, RealCase { "EchoFeedbackLP", 2000.0f, 0.05f },
                    RealCase { "FilterCut", 0.176777f, 1e-6f }, RealCase { "OutputGain", 0.0387298f, 1e-5f } })
        EXPECT_NEAR (param (c.id)->convertFrom0to1 (0.5f), c.atHalf, c.tolerance) << c.id;

    // The effect table's own defaults are overridden in the layout.
    EXPECT_NEAR (param ("ChorusWetDry")->convertFrom0to1 (param ("ChorusWetDry")->getDefaultValue()), 0.2f, 1e-6f);
    EXPECT_EQ (param ("EchoEnable")->getDefaultValue(), 0.0f);
    EXPECT_EQ (param ("LimiterEnable")->getDefaultValue(), 1.0f);

    // Display names come from the table.
    EXPECT_EQ (param ("MpeEnable")->getName (64), "MPE");
    EXPECT_EQ (param ("UnisonMode")->getName (64), "Unison / Ensemble");
}

TEST (ParameterTable, SeqSyncSpeedTextAndFactors)
{
    ParameterHolder holder;
    auto* p = holder.state.getParameter ("SeqSyncSpd");

    struct Case { int value; const char* text; float factor; };
    // Index to label and factor, e.g. 0 is x1/4 and 0.25, 5 is x1, 10 is x4; the label comes from
    // the parameter's own `getText` after the index is converted to normalised form.
    for (auto c : { Case { 0, "x1/4", 0.25f }, Case { 5, "x1", 1.0f }, Case { 7, "x3/2", 1.5f },
                    Case { 1, "x1/3", 0.33333334f }, Case { 10, "x4", 4.0f } })
    {
        EXPECT_EQ (p->getText (p->convertTo0to1 ((float) c.value), 16), c.text);
        EXPECT_EQ (seqSyncSpeedFactor (c.value), c.factor);
    }

    // Indices below and above the table give its first and last labels instead of failing.
    EXPECT_STREQ (seqSyncSpeedText (-3), "x1/4");
    EXPECT_STREQ (seqSyncSpeedText (40), "x4");
}
