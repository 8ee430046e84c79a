/*
 * Checks the parameter cache between the processor's value tree state and the engine. `fill` takes
 * a snapshot of the parameters. `pushAllParameters` sends every index in order, and
 * `pushChangedParameters` sends only those that differ from what was last sent, in real units.
 * `getLastSent` holds normalised values, as `getValue` returns them, so the tests compare it with
 * each parameter after `prepareToPlay` and after the host sets a NaN.
 */
#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "processor/OrvaneAudioProcessor.h"
#include "support/ParameterRecorder.h"
#include "support/ProcessorHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

TEST (ParameterCache, PushesAllInOrderThenOnlyWhatChanged)
{
    OrvaneAudioProcessor processor;
    ParameterCache cache;
    // The test's own cache, apart from the processor's, so only the pushes made here reach the
    // recorder.
    cache.fill (processor.getValueTreeState());
    ParameterRecorder recorder;

    // Right after filling, nothing differs from what was cached.
    cache.pushChangedParameters (&recorder);
    EXPECT_TRUE (recorder.calls.empty());

    cache.pushAllParameters (&recorder);
    // `pushAllParameters` ignores what was sent before, so all `kNumParameters` go out although
    // nothing changed.
    ASSERT_EQ (recorder.calls.size(), (size_t) kNumParameters);

    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (recorder.calls[(size_t) i].index, i);

    EXPECT_NEAR (recorder.calls[0].value, 0.65f, 1e-5f);   // VocAtt default, real units
    EXPECT_EQ (recorder.calls[55].value, 8.0f);             // NumVoices

    recorder.calls.clear();
    cache.pushChangedParameters (&recorder);
    EXPECT_TRUE (recorder.calls.empty());

    auto* cutoff = processor.getValueTreeState().getParameter ("FilterCut");
    // Normalised 0.5; the push carries the real cutoff it maps to, 0.176777, at FilterCut's index
    // 20.
    cutoff->setValueNotifyingHost (0.5f);
    cache.pushChangedParameters (&recorder);
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].index, 20);
    EXPECT_NEAR (recorder.calls[0].value, 0.176777f, 1e-5f);

    recorder.calls.clear();
    // The change was recorded as sent, so a second push finds nothing new.
    cache.pushChangedParameters (&recorder);
    EXPECT_TRUE (recorder.calls.empty());
}

TEST (ParameterCache, LookupByIndex)
{
    OrvaneAudioProcessor processor;
    auto& cache = processor.getParameterCache();

    EXPECT_EQ (cache.getParameter (-1), nullptr);
    EXPECT_EQ (cache.getParameter (kNumParameters), nullptr);
    // Indices just outside the table on either side give nullptr; 139 is the MPE switch.
    EXPECT_EQ (cache.getParameter (139)->getParameterID(), "MpeEnable");
    EXPECT_EQ (processor.getParameters().size(), kNumParameters);
}

TEST (ParameterCache, PrepareSendsEveryValueAsItIsNow)
{
    OrvaneAudioProcessor p;
    auto& cache = p.getParameterCache();

    // Values changed behind the cache's back (as a host may before preparing) all go out.
    for (int i : { 0, 20, 55, 65, 141 })
        cache.getParameter (i)->setValue (0.25f);

    // `prepareToPlay` sends values as they are now, not as cached at construction; index 20 shows
    // the record is the normalised 0.25, not its real value.
    p.prepareToPlay (48000.0, 256);

    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (cache.getLastSent (i), cache.getParameter (i)->getValue()) << i;

    EXPECT_EQ (cache.getLastSent (20), 0.25f);
}

// A host can set a float parameter's normalised value to NaN, and the parameter keeps it. The
// cache sends nothing for it and keeps what it sent last, so the next good value goes out.
TEST (ParameterCache, NaNFromTheHostNeverReachesTheEngine)
{
    OrvaneAudioProcessor processor;
    ParameterCache cache;
    cache.fill (processor.getValueTreeState());
    ParameterRecorder recorder;

    // Ascending order, which the later check on call order relies on.
    const int poisoned[] = { 20, 97, 113, 141 };
    std::array<float, 4> before {};

    for (size_t k = 0; k < std::size (poisoned); ++k)
    {
        // Kept to prove the NaN never overwrites the record of what was sent.
        before[k] = cache.getLastSent (poisoned[k]);
        cache.getParameter (poisoned[k])->setValue (std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE (std::isnan (cache.getParameter (poisoned[k])->getValue())) << poisoned[k];
    }

    cache.pushChangedParameters (&recorder);
    cache.pushAllParameters (&recorder);
    // After `fill` only the poisoned parameters differ and they are skipped, so the changed push
    // sends nothing; only the full push contributes, one call per parameter less the four
    // poisoned.
    ASSERT_EQ (recorder.calls.size(), (size_t) kNumParameters - std::size (poisoned));

    for (auto& call : recorder.calls)
    {
        EXPECT_TRUE (std::isfinite (call.value)) << call.index;
        EXPECT_EQ (std::count (std::begin (poisoned), std::end (poisoned), call.index), 0) << call.index;
    }

    for (size_t k = 0; k < std::size (poisoned); ++k)
        EXPECT_EQ (cache.getLastSent (poisoned[k]), before[k]) << poisoned[k];

    // Good values again: each goes out once, as a change.
    recorder.calls.clear();

    for (int index : poisoned)
        cache.getParameter (index)->setValue (0.75f);

    // 0.75 differs from the kept record, so each poisoned parameter is a change again and goes out
    // in index order.
    cache.pushChangedParameters (&recorder);
    ASSERT_EQ (recorder.calls.size(), std::size (poisoned));

    for (size_t k = 0; k < std::size (poisoned); ++k)
    {
        EXPECT_EQ (recorder.calls[k].index, poisoned[k]);
        EXPECT_EQ (recorder.calls[k].value, cache.getParameter (poisoned[k])->convertFrom0to1 (0.75f));
    }
}

// The same through the processor: a NaN for the DJ filter's resonance or the vowel shift
// (whose smoothed values would stay NaN for good) leaves the sound intact, and the value set
// afterwards takes effect.
TEST (ParameterCache, NaNFromTheHostLeavesTheSoundIntact)
{
    TempFolder temp;
    const ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp / "user");
    struct Case { const char* id; int index; float goodValue; };

    for (const auto& [id, index, goodValue] : { Case { "DjFilterResonance", 97, 0.3f }, Case { "VowelShift", 113, 12.0f } })
    {
        OrvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        p.addModule ("DjFilter");
        p.addModule ("Vowel");
        setRealValue (p, "DjFilterFrequency", 0.3f);

        auto* param = p.getValueTreeState().getParameter (id);
        ASSERT_EQ (param, p.getParameterCache().getParameter (index));
        // Fixed seed, so the noise input and the measured levels repeat from run to run.
        signal_measure::Noise random { 9 };
        double lastRms = 0.0;

        // Plays noise with one note at the start; returns false if any output sample was not
        // finite, and leaves the last block's left-channel RMS in `lastRms`.
        const auto play = [&] (int blocks)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            bool finite = true;

            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, 0.3f * random.next());

                juce::MidiBuffer midi;

                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 0);

                p.processBlock (buffer, midi);
                finite = finite && allFinite (buffer);
                lastRms = buffer.getRMSLevel (0, 0, buffer.getNumSamples());
            }

            return finite;
        };

        EXPECT_TRUE (play (40)) << id;
        // Sound must come out before the NaN, or the later level check would prove nothing.
        EXPECT_GT (lastRms, 1.0e-4) << id;

        param->setValue (std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE (play (20)) << id;
        // The NaN was skipped, so what the engine last got is still finite.
        EXPECT_TRUE (std::isfinite (p.getParameterCache().getLastSent (index))) << id;

        setRealValue (p, id, goodValue);
        EXPECT_TRUE (play (40)) << id;
        EXPECT_GT (lastRms, 1.0e-4) << id;
        EXPECT_EQ (p.getParameterCache().getLastSent (index), param->getValue()) << id;
    }
}
