/*
 * Renders the sequence editor to PNG files for a person to look at: a factory sequence with a
 * playhead and two steps set, the same in the waterfall view, the window after importing a
 * generated WAV, and the window at its smallest size. The resource roots point at the built
 * bundle's factory resources and a temporary user folder, which is deleted at the end. Only the
 * first render is checked, by counting the colours along one row of its plot.
 */
#include "SequenceEditorTestSupport.h"
#include "sequence_editor/SequenceEditorLayout.h"
#include "support/ReviewRenders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <set>

using namespace seqtest;

namespace
{
// Two seconds of a sung-like tone: a gliding pitch with a few formant-weighted harmonics,
// a breath of noise, and a pause.
juce::File writeVoiceLikeWav (const juce::File& file)
{
    const double rate = 44100.0;
    file.getParentDirectory().createDirectory();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 1, 16, {}, 0));
    // The writer now owns the stream and deletes it itself, so the local pointer gives it up.
    out.release();

    const int total = (int) (2.0 * rate);
    juce::AudioBuffer<float> buffer (1, total);
    juce::Random noise (7);
    double phase = 0.0;

    for (int i = 0; i < total; ++i)
    {
        const double t = i / rate;
        // The pitch swings between 80 and 240 Hz, one cycle every 1/0.6 s.
        const double pitch = 160.0 + 80.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.6 * t);
        // Phase is kept in cycles and accumulated, so the glide never jumps.
        phase += pitch / rate;
        // The formant rises from 500 Hz at the start to 2000 Hz at 2 s.
        const double formant = 500.0 + 1500.0 * t / 2.0;
        double x = 0.0;

        for (int h = 1; h <= 30; ++h)
        {
            const double f = h * pitch;
            // Each harmonic is weighted by a 400 Hz-wide bell around the moving formant plus a
            // smaller fixed peak at 2600 Hz.
            const double weight = std::exp (-std::pow ((f - formant) / 400.0, 2.0)) + 0.3 * std::exp (-std::pow ((f - 2600.0) / 300.0, 2.0));
            x += weight / h * std::sin (2.0 * juce::MathConstants<double>::pi * h * phase);
        }

        // Fade-in over 0.125 s (t * 8 reaches 1), silence from 1.4 s to 1.6 s, then noise at 0.4.
        const double envelope = t < 1.4 ? std::min (1.0, t * 8.0) : (t < 1.6 ? 0.0 : 0.4);
        buffer.setSample (0, i, (float) (0.3 * envelope * (t < 1.6 ? x : (noise.nextFloat() - 0.5))));
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, total);
    return file;
}
} // namespace

TEST (SequenceEditorRender, TheWindowWithAFactorySequenceAndWithAnImport)
{
    // The built bundle's factory sequences, played by the processor.
    const auto temp = createUniqueTempFolder ("orvane_sequence_render");
    ScopedResourceRoots roots (juce::File (ORVANE_TEST_BUNDLE).getChildFile ("Contents/Resources"), temp.getChildFile ("user"));
    FakeUiServices ui;
    {
        OrvaneAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        setRealValue (processor, "VocSource", 1.0f);
        ASSERT_TRUE (processor.loadSequence ("Vowels/A E I O U Round"));

        SequenceEditorComponent editor (processor);
        editor.setSize (1180, 600);
        ASSERT_TRUE (editor.getEditedSequence().isValid());

        // A trimmed clip with a loop, half-way through playing.
        editor.getView().playhead = 0.42f;
        editor.getStepStrip().setStep (0, "Snapshots/2026-03-01 12-00-00");
        editor.getStepStrip().setStep (4, "Vowels/Ooh Aah");
        // Kept for the colour check below.
        const auto spectrogram = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        savePng (spectrogram, "sequence-editor.png");

        auto* waterfall = dynamic_cast<juce::Button*> (editor.findChildWithID ("Waterfall"));
        ASSERT_NE (waterfall, nullptr);
        waterfall->triggerClick();
        pump();
        savePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "sequence-editor-waterfall.png");
        // The second click returns to the spectrogram view before the import.
        waterfall->triggerClick();
        pump();

        // An import of a voice-like file.
        editor.startImport (writeVoiceLikeWav (temp.getChildFile ("audio/sung phrase.wav")));
        // The import runs in the background, so the message loop is pumped until it ends.
        ASSERT_TRUE (pumpUntil ([&editor] { return ! editor.isImportRunning(); }));
        ASSERT_TRUE (editor.isEditImported()) << editor.getStatusText();
        savePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "sequence-editor-import.png");

        // At the smallest size the window allows.
        editor.setSize (SequenceEditorLayout::minimumWidth, SequenceEditorLayout::minimumHeight);
        savePng (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "sequence-editor-small.png");

        // The renders are painted: the plot holds more than one colour.
        std::set<juce::uint32> colours;

        // About 115 pixels, sampled every 7 px along row 200; more than 10 distinct colours means
        // the plot was painted.
        for (int x = 300; x < 1100; x += 7)
            colours.insert (spectrogram.getPixelAt (x, 200).getARGB());

        EXPECT_GT (colours.size(), 10u);
    }
    temp.deleteRecursively();
}
