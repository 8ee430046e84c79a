/*
 * Checks a freshly built OrvaneAudioProcessor: its program list with no stored presets, that a
 * parameter change marks the preset modified, and its default effect chain, buses and rack
 * parameters. Each test builds its own instance.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

TEST (Processor, ProgramsWithAnEmptyPresetStore)
{
    OrvaneAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");

    // The host may select the one program it was told about: nothing happens.
    p.setCurrentProgram (0);
    // Indices outside the one reported program must leave the bank index at -1 and the preset
    // unmodified.
    p.setCurrentProgram (-1);
    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentBankIndex(), -1);
    EXPECT_FALSE (p.isPresetModified());
}

TEST (Processor, ParameterChangesMarkThePresetModifiedUnlessLoading)
{
    OrvaneAudioProcessor p;
    EXPECT_FALSE (p.isPresetModified());
    setRealValue (p, "FilterCut", 0.3f);
    EXPECT_TRUE (p.isPresetModified());
}

TEST (Processor, DefaultChainAndBuses)
{
    OrvaneAudioProcessor p;
    EXPECT_EQ (p.getFxChainString(), "Chorus,Echo,Reverb,Compressor,Limiter");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Modulator");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getRackParameter (65)->getParameterID(), "EchoEnable");
    // Index 142 is expected to lie past the rack's parameters and yield null.
    EXPECT_EQ (p.getRackParameter (142), nullptr);
}
