#include "data/DataTestHelpers.h"
#include "data/ResourceRoots.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
juce::File bundleResources()
{
    return juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources");
}

// A processor whose data folders are a temporary user root and either the built bundle's
// factory folder (with its analyzers) or an empty one, playing sequences freely at speed 1.
struct SequenceRig
{
    explicit SequenceRig (bool withFactoryBanks = false)
        : roots (withFactoryBanks ? bundleResources() : temp / "factory", temp / "user")
    {
        processor = std::make_unique<OrvaneAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        setRealValue (*processor, "VocSource", 1.0f);
        setRealValue (*processor, "SeqSync", 0.0f);
        setRealValue (*processor, "SeqSpeed", 1.0f);
    }

    OrvaneAudioProcessor& operator*() { return *processor; }
    OrvaneAudioProcessor* operator->() { return processor.get(); }

    // Runs `seconds` of blocks with a sine on the modulator input.
    void run (double seconds, float amplitude = 0.0f, double hz = 1000.0)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (phase + i) / 48000.0));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            phase += 512;
            processor->processBlock (buffer, midi);
        }
    }

    double position() { return processor->getAnalyzer().getSequencePosition(); }

    TempFolder temp;
    ScopedResourceRoots roots;
    std::unique_ptr<OrvaneAudioProcessor> processor;
    double phase = 0.0;
};

// A valid sequence with a recognisable level pattern.
Sequence makeSequence (int frames, int bins = 129, float binSpacing = 93.75f, float framePeriod = 10.0f, int seed = 1)
{
    Sequence s;
    s.frames = frames;
    s.bins = bins;
    s.binSpacing = binSpacing;
    s.framePeriod = framePeriod;
    s.levels.resize ((size_t) frames * (size_t) bins);

    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = (uint8_t) (1 + (i * 7 + (size_t) seed * 31) % 250);

    s.trimEnd = s.loopEnd = frames;
    return s;
}
} // namespace

TEST (SequenceOperations, HandOversKeepThePositionOnlyForTheSameShape)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (1000);

    // The first hand-over binds and restarts the player; the preset is not marked modified.
    p.setPresetModified (false);
    p.setSequence (a);
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_TRUE (p.isSequenceEdited());
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());
    EXPECT_EQ (p.getCurrentSequence(), a);
    EXPECT_TRUE (p.getCurrentSequenceName().isEmpty());
    rig.run (0.5);
    ASSERT_GT (rig.position(), 40.0);

    struct Case
    {
        const char* what;
        Sequence sequence;
        bool keeps;
    };

    auto edited = a;
    edited.levels[5] ^= 0x55;
    auto otherPeriod = a;
    otherPeriod.framePeriod = 20.0f;

    const Case cases[] = {
        { "new levels, same shape", edited, true },
        { "another frame period", otherPeriod, true },
        { "another frame count", makeSequence (999), false },
        { "another bin count", makeSequence (999, 130), false },
        { "another bin spacing", makeSequence (999, 130, 93.7501f), false },
        { "back to the first shape", a, false },
        { "the first shape again", a, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.run (0.1);
        const double before = rig.position();
        ASSERT_GT (before, 5.0);

        p.setSequence (c.sequence);
        EXPECT_EQ (p.getCurrentSequence(), c.sequence);
        EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());

        if (c.keeps)
            EXPECT_EQ (rig.position(), before);
        else
            EXPECT_EQ (rig.position(), 0.0);
    }

    // An invalid sequence changes nothing.
    const auto kept = p.getCurrentSequence();
    const double before = rig.position();
    auto broken = a;
    broken.levels.pop_back();
    p.setSequence (broken);
    p.setSequence (Sequence());
    EXPECT_EQ (p.getCurrentSequence(), kept);
    EXPECT_EQ (rig.position(), before);
}

TEST (SequenceOperations, PlaySettingsOfAnEditKeepLevelsAndPosition)
{
    SequenceRig rig;
    auto& p = *rig;
    const auto a = makeSequence (1000);
    p.setSequence (a);
    rig.run (0.3);
    const double before = rig.position();

    auto settings = makeSequence (1000, 129, 93.75f, 10.0f, 2); // other levels: not taken
    settings.trimStart = 10;
    settings.trimEnd = 900;
    settings.loopStart = 20;
    settings.loopEnd = 800;
    settings.loopMode = 2;
    settings.flags = Sequence::steppedFlag | (2 << Sequence::syncRegionShift);
    settings.beats = 8.0f;
    settings.framePeriod = 25.0f;
    p.updateSequencePlaySettings (settings);

    const auto& current = p.getCurrentSequence();
    EXPECT_EQ (current.levels, a.levels);
    EXPECT_EQ (rig.position(), before);
    EXPECT_EQ (current.trimStart, 10);
    EXPECT_EQ (current.trimEnd, 900);
    EXPECT_EQ (current.loopStart, 20);
    EXPECT_EQ (current.loopEnd, 800);
    EXPECT_EQ (current.loopMode, 2);
    EXPECT_EQ (current.flags, settings.flags);
    EXPECT_EQ (current.beats, 8.0f);
    EXPECT_EQ (current.framePeriod, 25.0f);

    // Another shape is a hand-over: everything is taken and the player restarts.
    const auto b = makeSequence (500);
    p.updateSequencePlaySettings (b);
    EXPECT_EQ (p.getCurrentSequence(), b);
    EXPECT_EQ (rig.position(), 0.0);
}

TEST (SequenceOperations, PlaySettingsWithoutAnEditAreAHandOver)
{
    SequenceRig rig;
    auto& p = *rig;
    ASSERT_FALSE (p.isSequenceEdited());

    const auto a = makeSequence (1000);
    p.updateSequencePlaySettings (a);
    rig.run (0.02);
    EXPECT_TRUE (p.isSequenceEdited());
    EXPECT_EQ (p.getCurrentSequence(), a);
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());
    EXPECT_TRUE (p.getAnalyzer().isSequenceSourceActive());

    // An invalid one is ignored.
    auto broken = a;
    broken.bins = 1;
    p.updateSequencePlaySettings (broken);
    EXPECT_EQ (p.getCurrentSequence(), a);
}

TEST (SequenceOperations, RefreshRebindsThePlayerFromTheStart)
{
    SequenceRig rig;
    auto& p = *rig;

    // Nothing current: the player stays unbound.
    p.refreshSequencePlayback();
    EXPECT_EQ (p.getAnalyzer().getSequence(), nullptr);

    p.setSequence (makeSequence (1000));
    rig.run (0.2);
    ASSERT_GT (rig.position(), 10.0);
    p.refreshSequencePlayback();
    EXPECT_EQ (rig.position(), 0.0);
    EXPECT_EQ (p.getAnalyzer().getSequence(), &p.getCurrentSequence());
}

TEST (SequenceOperations, RecordingStartsAndStopsByItselfAfterAMinute)
{
    SequenceRig rig (true); // the factory analyzers: the recorder needs bands
    auto& p = *rig;
    ASSERT_GT (p.getAnalyzer().getNumBands(), 0);
    setRealValue (p, "VocSource", 0.0f);

    EXPECT_FALSE (p.getAnalyzer().isRecording());
    p.startRecording();
    EXPECT_TRUE (p.getAnalyzer().isRecording());

    rig.run (1.0, 0.25f);
    const int hopsPerSecond = 48000 / p.getAnalyzer().getHopLength();
    EXPECT_NEAR (p.getAnalyzer().getFramesRecorded(), hopsPerSecond, 4);

    // A new start begins again from nothing.
    p.startRecording();
    EXPECT_EQ (p.getAnalyzer().getFramesRecorded(), 0);
    rig.run (61.0, 0.25f);
    EXPECT_FALSE (p.getAnalyzer().isRecording());
    EXPECT_EQ (p.getAnalyzer().getFramesRecorded(), p.getAnalyzer().hopsForSeconds (60.0));
}
