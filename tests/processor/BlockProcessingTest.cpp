/*
 * Checks what one call of processBlock does on a processor prepared at 48 kHz: host tempo and its
 * fallbacks, parameters reaching the analyser, the input monitor mix, the silence watch, MIDI
 * timing and controllers, empty blocks, and non-finite or oversized input. Each test builds its
 * own processor, so no state is shared between tests, but within a test the blocks run in order
 * and later checks depend on what earlier blocks left behind.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
// 480 samples at 48000 Hz is 10 ms, so two seconds is 200 blocks.
constexpr int block = 480;

struct Prepared
{
    OrvaneAudioProcessor processor;

    // Prepares in the constructor so every test starts from a prepared processor; a smaller size
    // lets a test send blocks longer than prepared.
    explicit Prepared (int blockSize = block) { processor.prepareToPlay (rate, blockSize); }

    // Takes the buffer by value and returns the processed copy, so a caller's buffer stays as it
    // was and can be reused for the next block.
    juce::AudioBuffer<float> run (juce::AudioBuffer<float> buffer, juce::MidiBuffer midi = {})
    {
        processor.processBlock (buffer, midi);
        return buffer;
    }
};
} // namespace

TEST (BlockProcessing, HostTempoAndItsFallbacks)
{
    Prepared p;
    FixedPlayHead head;
    juce::AudioBuffer<float> buffer (2, block);

    // No play head at all.
    buffer.clear();
    p.run (buffer);
    // With no play head, both the engine and the analyser fall back to 120 bpm.
    EXPECT_EQ (p.processor.getEngine().getTempo(), 120.0);
    EXPECT_EQ (p.processor.getAnalyzer().getTempo(), 120.0);
    EXPECT_FALSE (p.processor.getAnalyzer().isTransportRunning());

    // A play head without a position.
    p.processor.setPlayHead (&head);
    p.run (buffer);
    EXPECT_EQ (p.processor.getEngine().getTempo(), 120.0);

    // A slow host tempo reaches the engine as given and the analyser as 120.
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (0.5);
    info.setPpqPosition (3.25);
    info.setIsPlaying (true);
    head.info = info;
    p.run (buffer);
    EXPECT_EQ (p.processor.getEngine().getTempo(), 0.5);
    EXPECT_EQ (p.processor.getAnalyzer().getTempo(), 120.0);
    // The host's beat position reaches the analyser even when its tempo is replaced.
    EXPECT_EQ (p.processor.getAnalyzer().getPosition(), 3.25);
    EXPECT_TRUE (p.processor.getAnalyzer().isTransportRunning());

    info.setBpm (96.0);
    head.info = info;
    p.run (buffer);
    EXPECT_EQ (p.processor.getAnalyzer().getTempo(), 96.0);
    // The processor outlives the local play head, so the pointer is cleared before the head is
    // destroyed.
    p.processor.setPlayHead (nullptr);
}

TEST (BlockProcessing, ModulatorSettingsFollowTheParameters)
{
    Prepared p;
    setRealValue (p.processor, "SeqSync", 1.0f);
    setRealValue (p.processor, "SeqSyncSpd", 7.0f);
    setRealValue (p.processor, "VocGate", -40.0f);
    setRealValue (p.processor, "SeqTrigger", 2.0f);
    setRealValue (p.processor, "VocSource", 1.0f);
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    p.run (buffer);

    auto& a = p.processor.getAnalyzer();
    EXPECT_EQ (a.getSpeedFactor(), 1.5f);
    // -40 dB becomes a linear threshold of 10^(-40/20) = 0.01.
    EXPECT_NEAR (a.getGateThreshold(), 0.01f, 1e-6f);
    EXPECT_EQ (a.getTriggerMode(), 2);
    EXPECT_EQ (a.getSource(), 1);

    setRealValue (p.processor, "SeqSync", 0.0f);
    setRealValue (p.processor, "SeqSpeed", 2.0f);
    p.run (buffer);
    // With sync off, the free speed value is used directly as the factor.
    EXPECT_NEAR (a.getSpeedFactor(), 2.0f, 1e-4f);
}

TEST (BlockProcessing, MonitorMixesTheInputScaledByGainTimesMonitor)
{
    // Example for the third case: 0.5 × 10^(-6/20) ≈ 0.5 × 0.501 ≈ 0.251.
    struct Case { float monitor; float inputGainDb; bool monoInput; float expectedGain; };
    const Case cases[] = {
        { 1.0f, 0.0f, false, 1.0f },
        { 1.0f, 0.0f, true, 1.0f },                               // a mono input feeds both sides
        { 0.5f, -6.0f, true, 0.5f * std::pow (10.0f, -6.0f / 20.0f) },
        { 0.0f, 0.0f, false, 0.0f },
        { 0.00005f, 0.0f, false, 0.0f },                          // at or below 0.0001 nothing is added
    };

    for (auto& c : cases)
    {
        // A fresh processor per case, because the bus layout has to be set before prepareToPlay.
        OrvaneAudioProcessor processor;

        if (c.monoInput)
        {
            auto layout = processor.getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            ASSERT_TRUE (processor.setBusesLayout (layout));
        }

        processor.prepareToPlay (rate, block);
        setRealValue (processor, "VocMon", c.monitor);
        setRealValue (processor, "VocInGain", c.inputGainDb);

        juce::AudioBuffer<float> buffer (2, block);
        for (int i = 0; i < block; ++i)
        {
            const float x = 0.25f * std::sin (0.05f * (float) i);
            buffer.setSample (0, i, x);
            // A mono input has only channel 0, so channel 1 is zeroed here; both output sides are
            // expected to carry gain × channel 0.
            buffer.setSample (1, i, c.monoInput ? 0.0f : -x);
        }

        // processBlock works in place, so the input is kept for comparison.
        const auto input = buffer;
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int i = 0; i < block; ++i)
        {
            const float x = input.getSample (0, i);
            // Within 1e-6, the output is only the scaled input; in this state nothing else adds to
            // a block.
            EXPECT_NEAR (buffer.getSample (0, i), c.expectedGain * x, 1e-6f);
            EXPECT_NEAR (buffer.getSample (1, i), c.expectedGain * (c.monoInput ? x : -x), 1e-6f);
        }
    }
}

TEST (BlockProcessing, SilenceWatchNeedsTwoSecondsOfDigitalZero)
{
    Prepared p;
    juce::AudioBuffer<float> buffer (2, block);

    EXPECT_TRUE (p.processor.hasNoInput()); // from construction until the first non-zero sample

    buffer.clear();
    // Even a 1e-9 sample counts as input.
    buffer.setSample (1, 17, 1.0e-9f);
    p.run (buffer);
    EXPECT_FALSE (p.processor.hasNoInput());

    // (int) 96000 / 480 = 200 blocks. After the block holding the sample, 199 silent blocks keep
    // the flag off, and the 200th turns it on.
    const int blocksInTwoSeconds = (int) (2.0 * rate) / block;

    for (int b = 0; b < blocksInTwoSeconds - 1; ++b)
    {
        buffer.clear();
        p.run (buffer);
        EXPECT_FALSE (p.processor.hasNoInput()) << b;
    }

    buffer.clear();
    p.run (buffer);
    EXPECT_TRUE (p.processor.hasNoInput());

    // One non-zero sample clears it in the block that holds it; a NaN counts as non-zero.
    buffer.clear();
    // The last sample of the block is enough.
    buffer.setSample (0, block - 1, std::numeric_limits<float>::quiet_NaN());
    p.run (buffer);
    EXPECT_FALSE (p.processor.hasNoInput());
}

TEST (BlockProcessing, MidiEventsAreClampedIntoTheBlock)
{
    Prepared p;
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    juce::MidiBuffer midi;
    // Offsets before the block and past its end are still handled, not dropped: both notes are
    // held after one block.
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, 1.0f), -5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 41, 1.0f), block + 10);
    p.run (buffer, midi);
    EXPECT_TRUE (p.processor.isNoteHeld (40));
    EXPECT_TRUE (p.processor.isNoteHeld (41));

    // Velocity 0 is a note-off; controller 123 clears every held note.
    midi.clear();
    // Raw note-on status byte with velocity 0.
    midi.addEvent (juce::MidiMessage (0x90, 40, 0), 3);
    p.run (buffer, midi);
    EXPECT_FALSE (p.processor.isNoteHeld (40));
    EXPECT_TRUE (p.processor.isNoteHeld (41));

    midi.clear();
    // Sent on channel 5, yet it also clears the note held from channel 1.
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 123, 0), 0);
    p.run (buffer, midi);
    EXPECT_FALSE (p.processor.isNoteHeld (41));
}

TEST (BlockProcessing, ControllersReachTheEngine)
{
    Prepared p;
    setRealValue (p.processor, "MpeEnable", 0.0f);
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 1);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 127), 2);
    midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 127), 3);
    // Sustain turns on at value 64; the second block sends 63 and expects it off.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 64), 4);
    p.run (buffer, midi);

    auto& e = p.processor.getEngine();
    // Pitch wheel maps to (value - 8192) / 8192: 16383 gives 8191/8192, and 0 gives -1.
    EXPECT_NEAR (e.getPitchWheel(), 8191.0f / 8192.0f, 1e-7f);
    EXPECT_EQ (e.getModWheel(), 1.0f);
    EXPECT_EQ (e.getChannelPressure(), 1.0f);
    EXPECT_EQ (e.getNotePressure (60), 1.0f);
    EXPECT_TRUE (e.isSustainOn());
    EXPECT_TRUE (p.processor.isSustainHeld());

    midi.clear();
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 63), 0);
    p.run (buffer, midi);
    EXPECT_EQ (e.getPitchWheel(), -1.0f);
    EXPECT_FALSE (e.isSustainOn());
}

TEST (BlockProcessing, EmptyBlockDoesNothing)
{
    Prepared p;
    auto& cache = p.processor.getParameterCache();
    // The cached last-sent value must stay the same, and the note must not be held. A zero-sample
    // block changes neither pushed parameters nor note state.
    const float before = cache.getLastSent (20);
    setRealValue (p.processor, "FilterCut", 0.2f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    p.processor.processBlock (empty, midi);

    EXPECT_EQ (cache.getLastSent (20), before);
    EXPECT_FALSE (p.processor.isNoteHeld (60));
}

TEST (BlockProcessing, BadInputStaysContained)
{
    // NaN and infinite input never reach the monitor or the analysis.
    {
        Prepared p;
        setRealValue (p.processor, "VocMon", 1.0f);
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        // Every 7th sample is bad. It goes to channel i % 2 and is infinite when i is a multiple
        // of 3, otherwise NaN.
        for (int i = 0; i < block; i += 7)
            buffer.setSample (i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::infinity()
                                                   : std::numeric_limits<float>::quiet_NaN());
        auto out = p.run (buffer);
        EXPECT_TRUE (allFinite (out));
        EXPECT_TRUE (std::isfinite (p.processor.getAnalyzer().getInputLevel()));
    }

    // Blocks longer than prepared, and a buffer without channels.
    {
        // Prepared for 64 samples, then given a 1000-sample block with a note at offset 700.
        Prepared p (64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 700);
        juce::AudioBuffer<float> big (2, 1000);
        big.clear();
        p.processor.processBlock (big, midi);
        EXPECT_TRUE (allFinite (big));

        // A channel-less buffer must not throw away note state: note 64 is still held after both
        // calls.
        juce::AudioBuffer<float> none (0, 256);
        p.processor.processBlock (none, midi);
        EXPECT_TRUE (p.processor.isNoteHeld (64));
    }
}
