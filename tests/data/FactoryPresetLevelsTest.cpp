#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <iostream>

// The factory presets as a musician steps through them: the measuring tool renders each with a
// spoken phrase and with noise (tools/preset_levels), and every preset must sit near the level
// of "Init" and stay below full scale however hard it is played.
namespace
{
struct Row
{
    juce::String name;
    bool liveInput = false;
    double speechRmsDb = 0.0, noiseRmsDb = 0.0, loudestPeak = 0.0, intelligibility = 0.0;
};

std::vector<Row> measureFactoryBank (juce::String& output)
{
    juce::ChildProcess tool;
    std::vector<Row> rows;

    if (! tool.start (juce::StringArray { ORVANE_PRESET_LEVELS_TOOL, ORVANE_TEST_BUNDLE, "--tab-separated" }))
        return rows;

    output = tool.readAllProcessOutput();

    if (! tool.waitForProcessToFinish (600000) || tool.getExitCode() != 0)
        return rows;

    for (const auto& line : juce::StringArray::fromLines (output.trim()))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields.size() == 6)
            rows.push_back ({ fields[0], fields[1] == "1", fields[2].getDoubleValue(), fields[3].getDoubleValue(),
                              fields[4].getDoubleValue(), fields[5].getDoubleValue() });
    }

    return rows;
}
} // namespace

TEST (FactoryPresetLevels, EveryPresetSitsWithinThreeDecibelsOfInitAndNoneReachesFullScale)
{
    juce::String output;
    const auto rows = measureFactoryBank (output);
    std::cout << output;
    ASSERT_GE (rows.size(), 17u) << output;
    ASSERT_EQ (rows.front().name, "Init");

    const double reference = rows.front().speechRmsDb;
    const Row* clearest = nullptr;

    for (const auto& row : rows)
    {
        // Live-input and sequence presets alike, with the phrase and a 4-note chord at 0.8.
        EXPECT_NEAR (row.speechRmsDb, reference, 3.0) << row.name;

        // An 8-note chord at full velocity, with the phrase or with noise.
        EXPECT_LT (row.loudestPeak, 1.0) << row.name;

        if (row.liveInput && (clearest == nullptr || row.intelligibility > clearest->intelligibility))
            clearest = &row;
    }

    // The preset made for speech is the one that carries it best.
    ASSERT_NE (clearest, nullptr);
    EXPECT_EQ (clearest->name, "Leads/Clear Voice");
}
