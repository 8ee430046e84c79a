#include "FxTestSignals.h"

#include "engine/StaticDspTables.h"
#include "fx/ChorusModule.h"
#include "fx/FxModuleFactory.h"
#include "fx/ReverbModule.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fxtest;

// The default chain's modules skip silence once their tails have ended. Two copies of each get
// the same sound, pause and sound again, in irregular spans; in one the pause is exact silence,
// in the other a faint hiss 600 dB down that keeps every module on its full path. Everywhere, and
// above all when the sound comes back, their outputs must agree to that hiss, except the
// reverb's, which may drop the rounding residue JUCE's reverb circulates for good (below its
// tail floor); each module must have reached its rest.
namespace
{
struct RestRow
{
    const char* name;
    float tolerance;
};

// The chorus may drop a tail below 1e-20, the reverb one below its floor.
const RestRow restRows[] = { { "Chorus", 1.0e-19f }, { "Reverb", 1.0e-5f }, { "Compressor", 1.0e-25f }, { "Limiter", 1.0e-25f } };

class ModuleRest : public ::testing::TestWithParam<RestRow>
{
};

void setUp (IFxModule& module, const char* name)
{
    for (unsigned index = 62; index <= 138; ++index)
        if (module.ownsParameter (index))
            module.setParameter (index, parameterLayoutDefault ((int) index));

    module.setParameter ((unsigned) fxModuleEnableParameterIndex (name), 1.0f);
}
} // namespace

TEST_P (ModuleRest, SilenceSkippedAgreesWithSilenceWorkedOut)
{
    const auto row = GetParam();
    ScopedStaticDspTables tables;
    const double rate = 48000.0;
    auto silent = createFxModule (row.name), faint = createFxModule (row.name);

    for (auto* m : { silent.get(), faint.get() })
    {
        m->prepare (rate, 512);
        setUp (*m, row.name);
    }

    // Sound, six seconds of pause, sound; a reverb setting changes during the pause.
    const int sound = 12000, pause = 6 * 48000, total = 2 * sound + pause;
    auto exact = noise (total, 0.5f, 77u);
    auto hiss = noise (total, 1.0e-30f, 78u);

    for (int i = 0; i < total; ++i)
    {
        const bool inPause = i >= sound && i < sound + pause;

        if (! inPause)
        {
            hiss.left[(size_t) i] = exact.left[(size_t) i];
            hiss.right[(size_t) i] = exact.right[(size_t) i];
        }
        else
        {
            exact.left[(size_t) i] = exact.right[(size_t) i] = 0.0f;
        }
    }

    static const int spans[] = { 256, 1, 37, 300, 512, 175, 2, 256 };
    bool restedInPause = false;

    for (int start = 0, k = 0; start < total; ++k)
    {
        const int end = std::min (start + spans[k % 8], total);

        if (start >= sound + pause / 2 && start < sound + pause / 2 + 256)
            for (auto* m : { silent.get(), faint.get() })
                m->setParameter (ParamIndex::reverbWetDry, 0.3f);

        silent->process (exact.left.data(), exact.right.data(), start, end, 120.0);
        faint->process (hiss.left.data(), hiss.right.data(), start, end, 120.0);

        if (start > sound + pause - 48000 && end <= sound + pause)
        {
            if (auto* reverb = dynamic_cast<ReverbModule*> (silent.get()))
                restedInPause = reverb->isAsleep();
            else if (auto* chorus = dynamic_cast<ChorusModule*> (silent.get()))
                restedInPause = chorus->getCore().isAtRest();
            else
                restedInPause = true; // compressor and limiter keep no tail to end
        }

        start = end;
    }

    EXPECT_TRUE (restedInPause);

    for (int i = 0; i < total; ++i)
    {
        ASSERT_NEAR (exact.left[(size_t) i], hiss.left[(size_t) i], row.tolerance) << row.name << " at " << i;
        ASSERT_NEAR (exact.right[(size_t) i], hiss.right[(size_t) i], row.tolerance) << row.name << " at " << i;
    }

    // Silence before the sound came back, and sound after.
    EXPECT_EQ (peak (exact.left, sound + pause - 1000, sound + pause), 0.0f);
    EXPECT_GT (peak (exact.left, sound + pause, total), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (DefaultChain, ModuleRest, ::testing::ValuesIn (restRows),
                          [] (const ::testing::TestParamInfo<RestRow>& param) { return std::string (param.param.name); });
