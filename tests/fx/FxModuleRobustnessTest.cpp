#include "FxTestSignals.h"

#include "fx/FxModuleFactory.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

using namespace fxtest;

// Every module, made by the factory with the layout's default values plus the settings of its
// row, must give finite output for random audio, +-1e5, random rounds at that level and clean
// audio after a burst of NaN and infinity, at every sample rate a host may use. Add a row per
// module (several rows for settings that stress different paths).
namespace
{
struct Setting { unsigned index; float value; };

struct RobustnessRow
{
    const char* label;
    const char* moduleName;
    std::vector<Setting> settings;
};

const RobustnessRow robustnessRows[] = {
    { "Chorus", "Chorus", {} },
    { "ChorusFullMixAndDepth", "Chorus", { { 63, 0.5f }, { 64, 1.0f } } },
    { "Echo", "Echo", {} },
    { "EchoFullFeedbackFiltered", "Echo", { { 66, 1.0f }, { 70, 1.0f }, { 77, 1.0f }, { 75, 20000.0f }, { 76, 4000.0f } } },
    { "EchoFreeZeroNoPingPong", "Echo", { { 67, 0.0f }, { 68, 0.0f }, { 69, 0.0f }, { 71, 0.0f }, { 72, 5.0f }, { 70, 0.9f } } },
    { "Reverb", "Reverb", {} },
    { "ReverbLargeRoom", "Reverb", { { 79, 1.0f }, { 80, 1.0f }, { 81, 0.0f } } },
    { "Waveshaper", "Waveshaper", {} },
    { "WaveshaperHardDrive", "Waveshaper", { { 84, 2.0f }, { 85, 1.0f }, { 86, 1.0f }, { 87, 12.0f }, { 88, 0.5f } } },
    { "WaveshaperLogCurve", "Waveshaper", { { 84, 4.0f }, { 85, 1.0f }, { 86, -1.0f } } },
    { "Compressor", "Compressor", {} },
    { "CompressorHard", "Compressor", { { 90, -60.0f }, { 91, 20.0f }, { 92, 0.1f }, { 93, 5.0f }, { 94, 24.0f } } },
    { "DjFilter", "DjFilter", {} },
    { "DjFilterResonantLowPass", "DjFilter", { { 96, 0.3f }, { 97, 1.0f } } },
    { "DjFilterResonantHighPass", "DjFilter", { { 96, 0.97f }, { 97, 1.0f } } },
    { "EQ", "EQ", {} },
    { "EQExtremeBands", "EQ", { { 99, 2000.0f }, { 100, 18.0f }, { 101, 2.5f }, { 103, -18.0f }, { 104, 8.0f },
                                { 106, 18.0f }, { 107, 0.1f }, { 108, 20000.0f }, { 109, 18.0f }, { 110, 0.3f } } },
    { "Vowel", "Vowel", {} },
    { "VowelSweepingSharpShifted", "Vowel", { { 113, 24.0f }, { 114, 1.0f }, { 115, 12.0f }, { 116, 1.0f },
                                              { 118, 6.0f }, { 119, 0.0f }, { 117, 0.5f } } },
    { "VowelLowShiftSyncedSquare", "Vowel", { { 113, -24.0f }, { 114, 0.0f }, { 116, 1.0f }, { 118, 4.0f },
                                              { 120, 19.0f }, { 123, 0.01f } } },
    { "Exciter", "Exciter", {} },
    { "ExciterFullDriveHighTune", "Exciter", { { 125, 5000.0f }, { 126, 1.0f }, { 127, 1.0f }, { 128, 0.0f }, { 129, 1.0f } } },
    { "Bass", "Bass", {} },
    { "BassEverythingUp", "Bass", { { 131, 250.0f }, { 132, 1.0f }, { 133, 1.0f }, { 134, 1.0f }, { 135, 1.0f } } },
    { "Limiter", "Limiter", {} },
    { "LimiterFullDrive", "Limiter", { { 137, 24.0f }, { 138, 5.0f } } },
};

struct RobustnessCase
{
    const RobustnessRow* row;
    double sampleRate;
};

void PrintTo (const RobustnessCase& c, std::ostream* os)
{
    *os << c.row->label << " at " << c.sampleRate << " Hz";
}

std::vector<RobustnessCase> allCases()
{
    std::vector<RobustnessCase> cases;

    for (auto& row : robustnessRows)
        for (double rate : { 22050.0, 32000.0, 48000.0, 96000.0 })
            cases.push_back ({ &row, rate });

    return cases;
}

// Irregular spans, as the engine splits blocks at MIDI events; beforeSpan (given the span's
// number) runs ahead of each, as parameter changes do.
void runInSpans (IFxModule& module, Stereo& s, const std::function<void (int)>& beforeSpan = {})
{
    static const int spans[] = { 512, 1, 37, 300, 512, 175, 2, 512 };
    int start = 0;

    for (int k = 0; start < s.size(); ++k)
    {
        if (beforeSpan)
            beforeSpan (k);

        const int end = std::min (start + spans[k % (int) std::size (spans)], s.size());
        module.process (s.left.data(), s.right.data(), start, end, 120.0);
        start = end;
    }
}

// The layout's default for every owned parameter, then the row's settings, then enabled.
void applyRowSettings (IFxModule& module, const RobustnessRow& row)
{
    for (unsigned index = 62; index <= 138; ++index)
        if (module.ownsParameter (index))
            module.setParameter (index, parameterLayoutDefault ((int) index));

    for (auto& setting : row.settings)
        module.setParameter (setting.index, setting.value);

    module.setParameter ((unsigned) fxModuleEnableParameterIndex (row.moduleName), 1.0f);
}

float largestDifference (const Stereo& a, const Stereo& b)
{
    float largest = 0.0f;

    for (size_t i = 0; i < a.left.size(); ++i)
        largest = std::max ({ largest, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });

    return largest;
}

class FxModuleRobustness : public ::testing::TestWithParam<RobustnessCase>
{
};
} // namespace

TEST_P (FxModuleRobustness, StaysFiniteAndRecovers)
{
    const auto& row = *GetParam().row;
    const double rate = GetParam().sampleRate;
    const int n = (int) (rate * 0.1);

    auto module = createFxModule (row.moduleName);
    ASSERT_NE (module, nullptr) << row.moduleName;
    module->prepare (rate, 512);

    for (unsigned index = 62; index <= 138; ++index)
        if (module->ownsParameter (index))
            module->setParameter (index, parameterLayoutDefault ((int) index));

    for (auto& setting : row.settings)
        ASSERT_TRUE (module->setParameter (setting.index, setting.value)) << setting.index;

    module->setParameter ((unsigned) fxModuleEnableParameterIndex (row.moduleName), 1.0f);
    ASSERT_TRUE (module->isEnabled());

    struct Stage { const char* what; Stereo signal; bool mustBeFinite; };
    Stage stages[] = {
        { "random", noise (3 * n, 1.0f, 1), true },
        { "NaN burst", noise (n, 1.0f, 3), false },
        { "recovery", noise (5 * n, 1.0f, 4), true },
        { "+1e5", Stereo (n, 1.0e5f), true },
        { "-1e5", Stereo (n, -1.0e5f), true },
        { "random at 1e5", noise (n, 1.0e5f, 2), true },
        { "random after", noise (3 * n, 1.0f, 5), true },
    };

    auto& burst = stages[1].signal;

    for (int i = n / 3; i < n / 3 + 200; ++i)
        burst.left[(size_t) i] = burst.right[(size_t) (i + 50)] = std::numeric_limits<float>::quiet_NaN();

    burst.left[(size_t) n / 2] = std::numeric_limits<float>::infinity();
    burst.right[(size_t) n / 2] = -std::numeric_limits<float>::infinity();

    for (auto& stage : stages)
    {
        runInSpans (*module, stage.signal);

        if (stage.mustBeFinite)
        {
            EXPECT_TRUE (allFinite (stage.signal)) << row.label << " at " << rate << " Hz: " << stage.what;
        }

        // Recovered from the NaN burst means real output again, not silence.
        if (&stage == &stages[2])
        {
            EXPECT_GT (rms (stage.signal.left, 4 * n), 1.0e-3) << row.label << " at " << rate << " Hz";
        }
    }
}

// A host's NaN or infinity for any owned parameter, the enable switch included, is ignored:
// the module plays on exactly as a twin that never saw those values, and after sane values
// again it still sounds.
TEST_P (FxModuleRobustness, IgnoresNonFiniteParameterValues)
{
    const auto& row = *GetParam().row;
    const double rate = GetParam().sampleRate;
    const int n = (int) (rate * 0.1);
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    struct Take { Stereo poisoned, restored; bool enabled = false; };

    // Each take runs on a fresh thread: the audio randomness (random LFO shapes) is per
    // thread and starts from the same seed, so the two takes draw the same numbers.
    const auto play = [&] (bool hostile)
    {
        Take take;
        std::thread ([&]
        {
            auto module = createFxModule (row.moduleName);
            module->prepare (rate, 512);
            applyRowSettings (*module, row);

            take.poisoned = noise (4 * n, 1.0f, 6);
            runInSpans (*module, take.poisoned, [&] (int span)
            {
                for (unsigned index = 62; index <= 138; ++index)
                    if (hostile && module->ownsParameter (index))
                        module->setParameter (index, badValues[(size_t) (span + (int) index) % 3]);
            });

            take.enabled = module->isEnabled();

            // Sane values again, between spans as a host would send them.
            take.restored = noise (4 * n, 1.0f, 7);
            runInSpans (*module, take.restored, [&] (int span)
            {
                if (span == 3)
                    applyRowSettings (*module, row);
            });
        }).join();

        return take;
    };

    ASSERT_NE (createFxModule (row.moduleName), nullptr) << row.moduleName;
    const auto hostile = play (true);
    const auto clean = play (false);
    const auto where = std::string (row.label) + " at " + std::to_string ((int) rate) + " Hz";

    EXPECT_TRUE (hostile.enabled) << where;
    EXPECT_TRUE (allFinite (hostile.poisoned)) << where;
    EXPECT_EQ (largestDifference (hostile.poisoned, clean.poisoned), 0.0f) << where;

    EXPECT_TRUE (allFinite (hostile.restored)) << where;
    EXPECT_GT (rms (hostile.restored.left, 2 * n), 1.0e-3) << where;
    EXPECT_EQ (largestDifference (hostile.restored, clean.restored), 0.0f) << where;
}

INSTANTIATE_TEST_SUITE_P (AllModules, FxModuleRobustness, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<RobustnessCase>& caseInfo)
                          {
                              return std::string (caseInfo.param.row->label) + "_"
                                     + std::to_string ((int) caseInfo.param.sampleRate);
                          });
