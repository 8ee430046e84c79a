#include "processor/OrvaneAudioProcessor.h"
#include "support/ParameterRecorder.h"

#include <gtest/gtest.h>

TEST (ParameterCache, PushesAllInOrderThenOnlyWhatChanged)
{
    OrvaneAudioProcessor processor;
    ParameterCache cache;
    cache.fill (processor.getValueTreeState());
    ParameterRecorder recorder;

    // Right after filling, nothing differs from what was cached.
    cache.pushChangedParameters (&recorder);
    EXPECT_TRUE (recorder.calls.empty());

    cache.pushAllParameters (&recorder);
    ASSERT_EQ (recorder.calls.size(), (size_t) kNumParameters);

    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (recorder.calls[(size_t) i].index, i);

    EXPECT_NEAR (recorder.calls[0].value, 0.65f, 1e-5f);   // VocAtt default, real units
    EXPECT_EQ (recorder.calls[55].value, 8.0f);             // NumVoices

    recorder.calls.clear();
    cache.pushChangedParameters (&recorder);
    EXPECT_TRUE (recorder.calls.empty());

    auto* cutoff = processor.getValueTreeState().getParameter ("FilterCut");
    cutoff->setValueNotifyingHost (0.5f);
    cache.pushChangedParameters (&recorder);
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].index, 20);
    EXPECT_NEAR (recorder.calls[0].value, 0.176777f, 1e-5f);

    recorder.calls.clear();
    cache.pushChangedParameters (&recorder);
    EXPECT_TRUE (recorder.calls.empty());
}

TEST (ParameterCache, LookupByIndex)
{
    OrvaneAudioProcessor processor;
    auto& cache = processor.getParameterCache();

    EXPECT_EQ (cache.getParameter (-1), nullptr);
    EXPECT_EQ (cache.getParameter (kNumParameters), nullptr);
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

    p.prepareToPlay (48000.0, 256);

    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (cache.getLastSent (i), cache.getParameter (i)->getValue()) << i;

    EXPECT_EQ (cache.getLastSent (20), 0.25f);
}
