/*
 * Loads the built plug-in as a host does and checks what the host sees: its description and flags,
 * its buses and which layouts it accepts, and that its first kNumParameters parameters match, in
 * order, name and default, those of an OrvaneAudioProcessor built in this process. It also checks
 * that blocks of 1, 17 and 512 samples, after preparing for 512, give only finite samples. Each
 * test loads its own HostedPlugin and stops at once, with the load error, if loading failed.
 */
#include "processor/ParameterTable.h"
#include "support/HostedPlugin.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

TEST (HostLevel, DescriptionBusesAndFlags)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& d = hosted.description;
    auto& p = *hosted.instance;

    EXPECT_EQ (d.name, "Orvane");
    EXPECT_EQ (d.manufacturerName, "Brenik");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_EQ (d.version, "0.1.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (p.getName(), "Orvane");

    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 4.0);

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Modulator");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    using Set = juce::AudioChannelSet;
    struct LayoutCase { Set input; Set output; bool accepted; };
    // Of these five cases, the three with a stereo output and an input of at most two channels are
    // accepted; a mono output or a three-channel LCR input is refused.
    for (auto& c : { LayoutCase { Set::stereo(), Set::stereo(), true }, LayoutCase { Set::mono(), Set::stereo(), true },
                     LayoutCase { Set::disabled(), Set::stereo(), true }, LayoutCase { Set::stereo(), Set::mono(), false },
                     LayoutCase { Set::createLCR(), Set::stereo(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (HostLevel, ParametersInTableOrderWithNamesAndDefaults)
{
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& hostParams = hosted.instance->getParameters();

    // JUCE's client adds its bypass, program and MIDI-controller parameters after ours.
    ASSERT_GE (hostParams.size(), kNumParameters);

    // The reference: the same parameters built in this process.
    OrvaneAudioProcessor local;

    // Only the first kNumParameters are compared, since the client's own parameters come after
    // them; getValue equal to the default shows a fresh instance starts at its defaults.
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* mine = local.getParameterCache().getParameter (i);
        auto* theirs = hostParams[i];
        ASSERT_NE (mine, nullptr);
        EXPECT_EQ (theirs->getName (128), mine->getName (128)) << i;
        EXPECT_NEAR (theirs->getDefaultValue(), mine->getDefaultValue(), 1e-6f) << i;
        EXPECT_NEAR (theirs->getValue(), mine->getDefaultValue(), 1e-6f) << i;
        EXPECT_TRUE (theirs->isAutomatable()) << i;
    }
}

TEST (HostLevel, ProcessesBlocksOfAnySizeUpToThePrepared)
{
    for (int size : { 1, 17, 512 })
    {
        // Each size gets a fresh instance prepared for 512, so every size tested is at most the
        // prepared block size.
        HostedPlugin hosted (48000.0, 512);
        ASSERT_NE (hosted.instance, nullptr) << hosted.error;
        auto& p = *hosted.instance;
        p.prepareToPlay (48000.0, 512);

        onAudioThread ([&p, size]
        {
            juce::AudioBuffer<float> buffer (2, size);
            juce::MidiBuffer midi;
            // Seeding with the size makes the noise the same for a given size on every run.
            juce::Random random (size);

            for (int b = 0; b < 40; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < size; ++i)
                        buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

                midi.clear();
                // Note on at block 3 and off on the last sample of block 30, leaving blocks 31 to
                // 39 to run its release.
                if (b == 3)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
                if (b == 30)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 57), size - 1);

                p.processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer)) << "block size " << size;
            }
        });

        // A failed ASSERT_TRUE inside the lambda only leaves the lambda, so this check ends the
        // test instead of going on to the next size.
        if (HasFatalFailure())
            return;

        p.releaseResources();
    }
}
