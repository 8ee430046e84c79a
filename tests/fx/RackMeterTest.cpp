#include "support/ProcessorHarness.h"

#include "fx/FxRack.h"

#include <gtest/gtest.h>

// The processor hands the editor the meters of the first Compressor and Limiter in the chain.
TEST (RackMeters, ReadThroughTheProcessor)
{
    OrvaneAudioProcessor p;
    p.prepareToPlay (48000, 512);

    float level = 1, gain = 1;
    ASSERT_TRUE (p.getCompressorMeter (level, gain));
    EXPECT_EQ (level, -100.0f);
    EXPECT_EQ (gain, 0.0f);

    // A loud span through the chain's limiter: its peaks are read once, then reset.
    auto& rack = p.getRack();
    IFxModule* limiter = rack.getModule (rack.size() - 1);
    ASSERT_STREQ (limiter->getName(), "Limiter");
    limiter->setParameter (137, 24.0f);

    std::vector<float> left (512, 0.9f), right (512, -0.5f);
    limiter->process (left.data(), right.data(), 0, 512, 120.0);

    float peakLeft = 0, peakRight = 0, overshoot = 0, reduction = 0;
    ASSERT_TRUE (p.getLimiterMeter (peakLeft, peakRight, overshoot, reduction));
    EXPECT_GT (peakLeft, 0.9f);
    EXPECT_GT (peakRight, 0.9f);
    EXPECT_GT (overshoot, 0.0f);
    EXPECT_GT (reduction, 20.0f);

    ASSERT_TRUE (p.getLimiterMeter (peakLeft, peakRight, overshoot, reduction));
    EXPECT_EQ (peakLeft, 0.0f);
    EXPECT_EQ (overshoot, 0.0f);

    p.releaseResources();
}

TEST (RackMeters, WithoutTheModuleNothingIsRead)
{
    OrvaneAudioProcessor p;
    p.removeModule (4); // Limiter
    p.removeModule (3); // Compressor
    ASSERT_EQ (p.getFxChainString(), "Chorus,Echo,Reverb");

    float level = 7, gain = 7, a = 7, b = 7, c = 7, d = 7;
    EXPECT_FALSE (p.getCompressorMeter (level, gain));
    EXPECT_FALSE (p.getLimiterMeter (a, b, c, d));
    EXPECT_EQ (level, 7.0f);
    EXPECT_EQ (d, 7.0f);
}
