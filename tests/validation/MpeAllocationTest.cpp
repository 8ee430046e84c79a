#include "ValidationHarness.h"

namespace
{
struct MpeRunCounts { std::uint64_t inNoteBlocks = 0, elsewhere = 0; };

// Five member channels of MPE playing: notes coming and going, bends, pressure and timbre;
// counts the audio thread's allocations in blocks with and without note events.
MpeRunCounts runMpePerformance (bool mpeOn)
{
    ValidationFolders folders;
    OrvaneAudioProcessor p;
    setRealValue (p, "MpeEnable", mpeOn ? 1.0f : 0.0f);
    p.prepareToPlay (48000.0, 128);

    ValidationSignals signals (21);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    std::array<int, 16> keyOnChannel {};
    MpeRunCounts counts;

    auto runBlock = [&] (bool measure)
    {
        signals.fillNoise (buffer, 2, 0.3f);
        midi.clear();
        bool notes = false;

        for (int channel = 2; channel <= 6; ++channel)
        {
            auto& key = keyOnChannel[(size_t) channel];

            if (signals.random.nextInt (20) == 0)
            {
                if (key == 0)
                {
                    key = 48 + signals.random.nextInt (24);
                    midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100), 0);
                }
                else
                {
                    midi.addEvent (juce::MidiMessage::noteOff (channel, key), 5);
                    key = 0;
                }

                notes = true;
            }
            else if (key != 0)
            {
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, signals.random.nextInt (16384)), 7);
                midi.addEvent (juce::MidiMessage::channelPressureChange (channel, signals.random.nextInt (128)), 9);
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, signals.random.nextInt (128)), 11);
            }
        }

        const auto before = AudioThreadWatch::counts().allocations;
        {
            AudioThreadWatch::ScopedCallback callback;
            p.processBlock (buffer, midi);
        }
        const auto allocated = AudioThreadWatch::counts().allocations - before;

        if (measure)
            (notes ? counts.inNoteBlocks : counts.elsewhere) += allocated;
    };

    for (int b = 0; b < 400; ++b)
        runBlock (false);

    AudioThreadWatch::reset();

    for (int b = 0; b < 3000; ++b)
        runBlock (true);

    if (counts.inNoteBlocks + counts.elsewhere > 0)
        AudioThreadWatch::printRecorded (mpeOn ? "MPE on" : "MPE off");

    return counts;
}
} // namespace

// With MPE on, JUCE's MPEInstrument keeps its notes in an array that grows and shrinks with
// them, so note events may allocate inside it: those are reported and allowed. Every other
// block (expression, controllers, audio) allocates nothing, and the very same performance
// with MPE off allocates nothing at all, so what is allowed comes from MPE's note list alone.
TEST (MpeAllocation, OnlyNoteEventsMayAllocateInsideTheMpeInstrument)
{
    if (! AudioThreadWatch::isActive())
        GTEST_SKIP() << "no interposers in this build";

    const auto on = runMpePerformance (true);
    std::printf ("allocations in blocks with MPE note events (allowed): %llu\n", (unsigned long long) on.inNoteBlocks);
    EXPECT_EQ (on.elsewhere, 0u);

    const auto off = runMpePerformance (false);
    EXPECT_EQ (off.inNoteBlocks + off.elsewhere, 0u);
}
