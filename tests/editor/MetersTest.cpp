#include "EditorTestSupport.h"

#include "editor/BandDisplay.h"
#include "editor/InputLight.h"
#include "editor/InputMeter.h"
#include "engine/ModulatorAnalyzer.h"
#include "processor/OrvaneAudioProcessor.h"

#include <cmath>

namespace
{
float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }

// A processor over the built bundle's banks (its analyzer has 24 bands) or over none, fed
// blocks of noise or silence at 48 kHz.
struct MeterRig
{
    explicit MeterRig (bool withBanks)
        : temp (createUniqueTempFolder ("orvane_meters")),
          roots (withBanks ? juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources") : temp.getChildFile ("factory"),
                 temp.getChildFile ("user"))
    {
        processor = std::make_unique<OrvaneAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    ~MeterRig()
    {
        processor.reset();
        temp.deleteRecursively();
    }

    void run (double seconds, float amplitude)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);

        for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto x = amplitude * (random.nextFloat() * 2.0f - 1.0f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            processor->processBlock (buffer, midi);
        }
    }

    juce::File temp;
    ScopedResourceRoots roots;
    std::unique_ptr<OrvaneAudioProcessor> processor;
};

juce::Image render (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (InputMeter, RisesAtOnceFallsOneAndAHalfDecibelsPerTickAndHoldsItsLamps)
{
    MeterRig rig (false);
    InputMeter meter (*rig.processor);
    EXPECT_EQ (meter.getLevelDb(), -100.0f);

    struct Tick
    {
        float levelDb, peakDb;
        float shownDb;
        int hot, clip;
    };

    // Each row is one tick; silence is -100 dB (the meter's floor).
    const Tick ticks[] = {
        { -20.0f, -100.0f, -20.0f, 0, 0 },
        { -100.0f, -100.0f, -21.5f, 0, 0 },
        { -100.0f, -100.0f, -23.0f, 0, 0 },
        { -22.0f, -100.0f, -22.0f, 0, 0 },  // above the falling level: taken at once
        { -30.0f, -3.0f, -23.5f, 44, 0 },   // -3 dB: the hot lamp only
        { -30.0f, -3.01f, -25.0f, 43, 0 },  // just below: no new trigger
        { -10.0f, -0.1f, -10.0f, 44, 44 },  // -0.1 dB: both
        { -10.0f, -0.2f, -10.0f, 44, 43 },  // hot again, clip held
    };

    for (size_t i = 0; i < std::size (ticks); ++i)
    {
        meter.update (fromDb (ticks[i].levelDb), fromDb (ticks[i].peakDb));
        EXPECT_NEAR (meter.getLevelDb(), ticks[i].shownDb, 1.0e-3) << i;
        EXPECT_EQ (meter.getHotHold(), ticks[i].hot) << i;
        EXPECT_EQ (meter.getClipHold(), ticks[i].clip) << i;
    }

    // Silence: both lamps stay 43 more ticks, then go out; the level sinks to the floor.
    for (int t = 0; t < 43; ++t)
        meter.update (0.0f, 0.0f);

    EXPECT_EQ (meter.getHotHold(), 1);
    meter.update (0.0f, 0.0f);
    EXPECT_EQ (meter.getHotHold(), 0);
    EXPECT_EQ (meter.getClipHold(), 0);

    for (int t = 0; t < 100; ++t)
        meter.update (0.0f, 0.0f);

    EXPECT_EQ (meter.getLevelDb(), -100.0f);
}

TEST (InputMeter, LightsTwelveLevelSegmentsOverFortyEightDecibelsAndTwoLamps)
{
    MeterRig rig (false);

    struct Case
    {
        float levelDb, peakDb;
        int lit;
        bool hot, clip;
    };

    const Case cases[] = { { -100.0f, -100.0f, 0, false, false }, { -48.0f, -100.0f, 0, false, false },
                           { -47.9f, -100.0f, 1, false, false },  { -24.0f, -3.0f, 6, true, false },
                           { -1.0f, -0.1f, 12, true, true },      { 0.0f, -100.0f, 12, false, false } };

    for (const auto& c : cases)
    {
        InputMeter meter (*rig.processor);
        meter.setSize (20, 122);
        meter.update (fromDb (c.levelDb), fromDb (c.peakDb));
        EXPECT_EQ (InputMeter::litSegments (meter.getLevelDb()), c.lit) << c.levelDb;

        // Each segment's centre: 14 segments on a pitch of (122 - 6) / 14 from the bottom.
        const auto image = render (meter);
        const auto pitch = 116.0f / 14.0f;

        for (int i = 0; i < 14; ++i)
        {
            const auto y = (int) (119.0f - (float) (i + 1) * pitch + (pitch - 1.5f) * 0.5f);
            juce::uint32 expected;

            if (i < 10)
                expected = i < c.lit ? 0xff4cc24c : 0xff16301a;
            else if (i < 12)
                expected = i < c.lit ? 0xffe0b020 : 0xff3a3016;
            else
                expected = (i == 12 ? c.hot : c.clip) ? 0xffe8402a : 0xff3a1512;

            EXPECT_TRUE (near (image.getPixelAt (10, y), juce::Colour (expected)))
                << c.levelDb << " dB, segment " << i << ": " << image.getPixelAt (10, y).toDisplayString (true);
        }

        // The gaps between segments show the meter's own background.
        EXPECT_TRUE (near (image.getPixelAt (1, 60), juce::Colour (0xff101014)));
    }
}

TEST (InputLight, ShowsNoInputUntilASampleArrivesAndRepaintsOnlyOnAChange)
{
    MeterRig rig (false);
    InputLight light (*rig.processor);
    light.setSize (50, 12);
    light.setVisible (true); // as in the editor: a hidden component asks for no repaint
    EXPECT_TRUE (light.isTimerRunning());
    EXPECT_EQ (light.getTimerInterval(), 125);

    const auto lampAt = [&] { return render (light).getPixelAt (4, 6); };
    EXPECT_TRUE (light.showsNoInput());
    EXPECT_TRUE (near (lampAt(), juce::Colour (0xffe0413a), 12)) << lampAt().toDisplayString (true);

    auto& repaints = countRepaints (light);

    struct Step
    {
        double seconds;
        float amplitude;
        bool noInput;
        int repaints;
    };

    // Digital silence counts as no input from the start; two seconds of it again after input.
    const Step steps[] = { { 0.1, 0.0f, true, 0 }, { 0.1, 0.5f, false, 1 }, { 0.1, 0.5f, false, 1 },
                           { 1.5, 0.0f, false, 1 }, { 1.0, 0.0f, true, 2 }, { 0.1, 0.0f, true, 2 } };

    for (const auto& s : steps)
    {
        rig.run (s.seconds, s.amplitude);
        light.timerCallback();
        EXPECT_EQ (light.showsNoInput(), s.noInput) << s.seconds << " s at " << s.amplitude;
        EXPECT_EQ (repaints.total(), s.repaints) << s.seconds << " s at " << s.amplitude;

        if (s.amplitude > 0.0f)
        {
            // A dim green lamp: its colour at alpha 0.7 over nothing.
            const auto lamp = lampAt();
            EXPECT_EQ (lamp.getAlpha(), 0xb2);
            EXPECT_GT (lamp.getGreen(), lamp.getRed());
        }
    }
}

TEST (BandDisplay, ABarPerBandOnAFixedPitchWithFallingPeakLines)
{
    MeterRig rig (true);
    ASSERT_EQ (rig.processor->getCurrentAnalyzerName(), "Modern/Bark 24");
    BandDisplay display (*rig.processor);
    display.setSize (464, 110);
    EXPECT_EQ (display.getTimerInterval(), 33);

    // 24 bands on 464 pixels: a pitch of 19 and bars 18 wide from x = 4.5.
    rig.run (0.5, 0.5f);
    ASSERT_EQ (rig.processor->getAnalyzer().getPublishedNumBands(), 24);
    const auto image = render (display);
    const juce::Colour background (0xff11161c);

    // In the bottom row of the bars every band is lit; between two bars lie two pixels each
    // half covered, then the next bar.
    const int y = 105;
    const auto lit = [&] (int x) { return image.getPixelAt (x, y).getGreen() - background.getGreen(); };

    for (int band = 0; band < 24; ++band)
    {
        const int left = 5 + band * 19; // the first pixel the bar covers whole

        for (int x = left; x < left + 17; ++x)
            ASSERT_EQ (lit (x), lit (left)) << "band " << band << " x " << x;

        EXPECT_GT (lit (left), 20) << band;
        EXPECT_NEAR (lit (left - 1), lit (left) / 2, 3) << band;
        EXPECT_NEAR (lit (left + 17), lit (left) / 2, 3) << band;
    }

    EXPECT_EQ (lit (3), 0);
    EXPECT_EQ (lit (461), 0);

    // After the input stops the peak lines fall 0.025 of the height at every paint.
    rig.run (3.0, 0.0f);
    const auto held = display.getPeakHold (0);
    ASSERT_GT (held, 0.1f);

    for (int paint = 1; paint <= 3; ++paint)
    {
        render (display);
        EXPECT_NEAR (display.getPeakHold (0), held - 0.025f * (float) paint, 1.0e-5) << paint;
    }
}

TEST (BandDisplay, WithoutAnAnalyzerItSaysSo)
{
    MeterRig rig (false);
    BandDisplay display (*rig.processor);
    display.setSize (464, 110);
    rig.run (0.1, 0.5f);
    ASSERT_EQ (rig.processor->getAnalyzer().getPublishedNumBands(), 0);

    // Grey text in the middle of the frame, no bars.
    const auto image = render (display);
    int text = 0, teal = 0;

    for (int y = 2; y < 108; ++y)
        for (int x = 2; x < 462; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            text += c.getRed() > 0x50 && std::abs (c.getRed() - c.getBlue()) < 16 ? 1 : 0;
            teal += c.getGreen() > c.getRed() + 0x30 ? 1 : 0;

            if (c.getRed() > 0x50)
            {
                EXPECT_GT (x, 150);
                EXPECT_LT (x, 314);
                EXPECT_GT (y, 40);
                EXPECT_LT (y, 70);
            }
        }

    EXPECT_GT (text, 50);
    EXPECT_EQ (teal, 0);
}
