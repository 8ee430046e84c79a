/*
 * Checks turning audio into a Sequence of level bytes: analyseAudioToSequence reads a reader in
 * blocks through MonoReaderStream, mixes the channels to mono and bins the spectrum into 12.5 ms
 * frames whose geometry follows the sample rate. Most readers are GeneratedReader objects, which
 * compute each sample when asked and record how they were read, so the tests can check block
 * sizes, order, cancellation and progress. One test compares the file analysis with a live
 * ModulatorAnalyzer recording of the same signal, and another writes real files to try
 * createAudioFileReader across formats.
 */
#include "data/AudioFileAnalysis.h"
#include "data/DataTestHelpers.h"
#include "data/GeneratedReader.h"
#include "data/MonoReaderStream.h"
#include "engine/LevelBytes.h"
#include "engine/ModulatorAnalyzer.h"
#include "support/BarkAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

GeneratedReader::Generator sine (double hz, float amplitude, double rate)
{
    // Sample i of a sine at hz for the given rate; the channel argument is ignored, so every
    // channel carries the same wave.
    return [=] (int, juce::int64 i) { return (float) (amplitude * std::sin (2.0 * pi * hz * (double) i / rate)); };
}

// The level byte a power of `db` dB codes to.
int byteForDb (double db) { return levelToByte ((float) std::pow (10.0, db / 10.0)); }

// The same audio played into the live analyser while it records, turned into a sequence the
// way a saved recording is.
Sequence recordLive (double rate, juce::int64 length, const GeneratedReader::Generator& g)
{
    ModulatorAnalyzer a;
    a.prepare (rate, 512);
    const BarkAnalyzer bark;
    a.setAnalyzer (bark.entry, bark.responses);

    // One hop more than the whole hops that fit, so a partial last hop still has room; the buffer
    // holds hops rows of getRecordedFrameBins bytes.
    const int hops = (int) (length / a.getHopLength()) + 1;
    std::vector<uint8_t> buffer ((size_t) hops * (size_t) a.getRecordedFrameBins());
    EXPECT_TRUE (a.startRecording (buffer, hops));

    std::vector<float> block (512);

    // Feeds 512-sample blocks with a shorter last one: 22050 samples are 43 full blocks and one of
    // 34.
    for (juce::int64 done = 0; done < length; done += 512)
    {
        const int n = (int) juce::jmin ((juce::int64) 512, length - done);

        for (int i = 0; i < n; ++i)
            block[(size_t) i] = g (0, done + i);

        // The same samples go in as both buffers.
        a.processBlock (block.data(), block.data(), n);
    }

    return buildRecordedSequence (a.takeRecording());
}

int peakBin (const Sequence& s, int frame)
{
    // The strict comparison keeps the lowest bin on a tie, so an all-zero frame reports bin 0.
    int best = 0;

    for (int q = 1; q < s.bins; ++q)
        if (s.levelAt (frame, q) > s.levelAt (frame, best))
            best = q;

    return best;
}
} // namespace

TEST (AudioFileAnalysis, GeometryFollowsTheSampleRate)
{
    // At 44.1 kHz, 22050 samples hold 172 whole hops of 128 samples, 172 x 2.902 = 499.2 ms, and
    // floor (499.2 / 12.5) = 39 frames. At the smallest FFT the spacing is the rate over 512:
    // 44100 / 512 = 86.13 Hz and 48000 / 512 = 93.75 Hz.
    struct Case
    {
        double rate;
        juce::int64 samples;
        int frames, bins;
        float spacing;
    };

    // Frames = floor(hops x hop period / 12.5 ms), a partial hop dropped.
    const Case cases[] = {
        { 44100.0, 22050, 39, 257, 86.1328125f },   // 172 hops of 2.902 ms
        { 48000.0, 48000, 80, 257, 93.75f },        // 375 hops of 2.667 ms: exactly 80 frames
        { 96000.0, 96000, 80, 513, 93.75f },        // FFT 2048, window 1024
        { 192000.0, 19200, 7, 1025, 93.75f },       // FFT 4096, window 2048: 37 hops, 7.9 frames
        { 66000.0, 6600, 7, 257, 128.90625f },      // still the smallest FFT at 66 kHz
        { 8000.0, 8000, 79, 257, 15.625f },         // hops of 16 ms, longer than a frame
    };

    for (const auto& c : cases)
    {
        // Only the geometry is checked, so the tone's content does not matter here.
        GeneratedReader reader (c.rate, c.samples, 1, sine (1000.0, 0.5f, c.rate));
        const auto s = analyseAudioToSequence (reader, nullptr, nullptr);

        SCOPED_TRACE (c.rate);
        ASSERT_TRUE (s.isValid());
        EXPECT_EQ (s.frames, c.frames);
        EXPECT_EQ (s.bins, c.bins);
        EXPECT_FLOAT_EQ (s.binSpacing, c.spacing);
        EXPECT_FLOAT_EQ (s.framePeriod, 12.5f);
        // A fresh analysis carries no beats, flags or loop mode, and its trim and loop spans cover
        // every frame.
        EXPECT_EQ (s.beats, 0.0f);
        EXPECT_EQ (s.flags, 0);
        EXPECT_EQ (s.trimStart, 0);
        EXPECT_EQ (s.trimEnd, c.frames);
        EXPECT_EQ (s.loopStart, 0);
        EXPECT_EQ (s.loopEnd, c.frames);
        EXPECT_EQ (s.loopMode, 0);
        EXPECT_EQ (s.levels.size(), (size_t) c.frames * (size_t) c.bins);
    }
}

TEST (AudioFileAnalysis, BinCentredSineReadsItsPower)
{
    // Stored bin 20 is FFT bin 40: 1722.66 Hz at 44.1 kHz. Amplitude 0.5 is a power of
    // 0.25, -6.02 dB.
    const double rate = 44100.0;
    // Two identical channels mixed to mono keep the 0.5 amplitude.
    GeneratedReader reader (rate, 22050, 2, sine (40.0 * rate / 1024.0, 0.5f, rate));
    const auto s = analyseAudioToSequence (reader, nullptr, nullptr);

    ASSERT_EQ (s.frames, 39);

    // Frame 0 is skipped; from frame 1 on, each frame must peak at bin 20 within one byte of -6.02
    // dB.
    for (int f = 1; f < s.frames; ++f)
    {
        EXPECT_EQ (peakBin (s, f), 20);
        EXPECT_NEAR (s.levelAt (f, 20), byteForDb (10.0 * std::log10 (0.25)), 1);
    }
}

TEST (AudioFileAnalysis, MatchesARecordingOfTheSameInput)
{
    // A bin-centred sine whose level steps every 1000 samples, so frames average unequal hops.
    const double rate = 44100.0;
    const juce::int64 length = 22050;
    const auto tone = sine (24.0 * rate / 1024.0, 1.0f, rate);
    // The amplitude alternates between 0.5 and 0.05 every 1000 samples, a 20 dB step, and 1000 is
    // not a multiple of the 128-sample hop, so hops straddle the changes.
    const GeneratedReader::Generator g = [&] (int c, juce::int64 i) { return ((i / 1000) % 2 == 0 ? 0.5f : 0.05f) * tone (c, i); };

    GeneratedReader reader (rate, length, 1, g);
    const auto analysed = analyseAudioToSequence (reader, nullptr, nullptr);
    const auto recorded = recordLive (rate, length, g);

    ASSERT_TRUE (analysed.isValid());
    ASSERT_EQ (analysed.frames, recorded.frames);
    ASSERT_EQ (analysed.bins, recorded.bins);
    // Both paths must give the same geometry before their bytes are compared one by one.
    EXPECT_EQ (analysed.binSpacing, recorded.binSpacing);

    // A byte is 0.5 dB: 1 dB is two bytes.
    int worst = 0;

    for (size_t i = 0; i < analysed.levels.size(); ++i)
        worst = juce::jmax (worst, std::abs ((int) analysed.levels[i] - (int) recorded.levels[i]));

    EXPECT_LE (worst, 2);
    // The tone sits on FFT bin 24, which is stored bin 12, just as FFT bin 40 is stored bin 20
    // above.
    EXPECT_EQ (peakBin (analysed, 20), 12);
}

TEST (AudioFileAnalysis, ChannelsAreMixedToMono)
{
    const double rate = 48000.0;
    const auto tone = sine (1500.0, 0.5f, rate);

    // The right channel the inverse of the left cancels to silence.
    GeneratedReader inverted (rate, 24000, 2, [&] (int c, juce::int64 i) { return c == 0 ? tone (0, i) : -tone (0, i); });
    // Left and right sum to zero at every sample, so every byte must be 0.
    const auto silent = analyseAudioToSequence (inverted, nullptr, nullptr);
    ASSERT_TRUE (silent.isValid());

    for (auto b : silent.levels)
        ASSERT_EQ (b, 0);

    // A tone on one of four channels is a quarter of its amplitude: 12 dB down.
    GeneratedReader single (rate, 24000, 4, [&] (int c, juce::int64 i) { return c == 2 ? tone (0, i) : 0.0f; });
    GeneratedReader all (rate, 24000, 1, tone);
    const auto quarter = analyseAudioToSequence (single, nullptr, nullptr);
    const auto full = analyseAudioToSequence (all, nullptr, nullptr);
    const int bin = peakBin (full, 10);
    EXPECT_EQ (peakBin (quarter, 10), bin);
    // A quarter amplitude is 20 log10 4 = 12.04 dB down; at two bytes per dB that is about 24
    // bytes, allowed 1.5 either way.
    EXPECT_NEAR (full.levelAt (10, bin) - quarter.levelAt (10, bin), 2.0 * 20.0 * std::log10 (4.0), 1.5);
}

TEST (AudioFileAnalysis, NothingToAnalyseGivesAnEmptySequence)
{
    struct Case
    {
        const char* what;
        double rate;
        juce::int64 length;
        int channels;
    };

    const Case cases[] = {
        { "no samples", 44100.0, 0, 1 },
        { "no channels", 44100.0, 44100, 0 },
        { "no rate", 0.0, 44100, 1 },
        { "negative rate", -44100.0, 44100, 1 },
        { "too short for a frame", 44100.0, 512, 2 }, // 4 hops = 11.6 ms
    };

    for (const auto& c : cases)
    {
        // The generator always uses 44100, so only the reader's own rate varies between cases.
        GeneratedReader reader (c.rate, c.length, c.channels, sine (440.0, 0.5f, 44100.0));
        std::atomic<float> progress { 0.0f };
        const auto s = analyseAudioToSequence (reader, nullptr, &progress);

        SCOPED_TRACE (c.what);
        EXPECT_FALSE (s.isValid());
        // Every case returns a default Sequence, equal field for field to an empty one.
        EXPECT_EQ (s, Sequence());
    }

    // One frame's worth is enough: 5 hops = 14.5 ms.
    GeneratedReader justEnough (44100.0, 640, 1, sine (440.0, 0.5f, 44100.0));
    // 640 samples are 5 hops of 128, 14.5 ms, which is over one 12.5 ms frame, while 512 samples
    // give 4 hops and 11.6 ms, which is under it.
    EXPECT_EQ (analyseAudioToSequence (justEnough, nullptr, nullptr).frames, 1);
}

TEST (AudioFileAnalysis, CancelReturnsAnEmptySequenceAtTheNextFrame)
{
    const double rate = 44100.0;
    const juce::int64 length = 60 * 44100; // a minute: several blocks

    std::atomic<bool> cancel { true };
    GeneratedReader before (rate, length, 1, sine (440.0, 0.5f, rate));
    // A flag set before the call stops the analysis before the first read.
    EXPECT_EQ (analyseAudioToSequence (before, &cancel, nullptr), Sequence());
    EXPECT_EQ (before.reads, 0);

    // Cancelled while the second block is read: nothing more is read after it.
    cancel = false;
    GeneratedReader during (rate, length, 1, sine (440.0, 0.5f, rate));
    // onRead runs at every read and raises the flag at the second one; the count staying at 2
    // shows that no third block is read.
    during.onRead = [&] (juce::int64, int) { if (during.reads == 2) cancel = true; };
    EXPECT_EQ (analyseAudioToSequence (during, &cancel, nullptr), Sequence());
    EXPECT_EQ (during.reads, 2);
}

TEST (AudioFileAnalysis, ProgressRunsFromZeroToOne)
{
    const double rate = 44100.0;
    GeneratedReader reader (rate, 20 * 44100, 1, sine (440.0, 0.5f, rate));
    std::atomic<float> progress { -1.0f };
    std::vector<float> seen;
    // Progress is sampled at each read: it starts at 0, rises strictly, stays below 1 while
    // reading, and is exactly 1 at the end.
    reader.onRead = [&] (juce::int64, int) { seen.push_back (progress.load()); };

    const auto s = analyseAudioToSequence (reader, nullptr, &progress);

    ASSERT_TRUE (s.isValid());
    ASSERT_GE (seen.size(), 10u);
    EXPECT_EQ (seen.front(), 0.0f);

    for (size_t i = 1; i < seen.size(); ++i)
    {
        EXPECT_GT (seen[i], seen[i - 1]);
        EXPECT_LT (seen[i], 1.0f);
    }

    EXPECT_EQ (progress.load(), 1.0f);
}

TEST (AudioFileAnalysis, NonFiniteSamplesCountAsSilence)
{
    const double rate = 44100.0;
    const auto tone = sine (40.0 * rate / 1024.0, 0.5f, rate);
    GeneratedReader clean (rate, 22050, 1, tone);
    // A NaN at sample 10000 and an infinity at 12000 replace two tone samples.
    GeneratedReader poisoned (rate, 22050, 1, [&] (int, juce::int64 i)
    {
        if (i == 10000)
            return std::numeric_limits<float>::quiet_NaN();

        return i == 12000 ? std::numeric_limits<float>::infinity() : tone (0, i);
    });

    const auto a = analyseAudioToSequence (clean, nullptr, nullptr);
    const auto b = analyseAudioToSequence (poisoned, nullptr, nullptr);
    // A valid result, not an empty one, shows that non-finite input does not abort the analysis.
    ASSERT_TRUE (b.isValid());

    // One missing sample in a 512-sample window shifts the tone's level by far less than a byte.
    for (int f = 0; f < a.frames; ++f)
        EXPECT_NEAR (a.levelAt (f, 20), b.levelAt (f, 20), 1) << f;
}

TEST (AudioFileAnalysis, TwentyMinutesStreamInBoundedBlocks)
{
    // 20 minutes at 8 kHz: 75000 hops of 16 ms, 96000 frames.
    const double rate = 8000.0;
    // 20 x 60 x 8000 = 9 600 000 samples, which is 75000 hops of 128.
    const juce::int64 length = 20 * 60 * 8000;
    GeneratedReader reader (rate, length, 2, sine (1000.0, 0.25f, rate));

    const auto s = analyseAudioToSequence (reader, nullptr, nullptr);

    ASSERT_TRUE (s.isValid());
    EXPECT_EQ (s.frames, 96000);
    // No read is larger than one block, however long the file.
    EXPECT_EQ (reader.largestRead, MonoReaderStream::blockSamples);
    EXPECT_TRUE (reader.sequential);                      // each sample read once, in order
    // nextStart reaching the length shows that the whole file was read.
    EXPECT_EQ (reader.nextStart, length);
}

TEST (MonoReaderStream, HoldsABoundedStretchWhateverTheLength)
{
    // Walking a 20-minute 44.1 kHz file hop by hop, as the analysis does.
    const juce::int64 length = 20 * 60 * 44100;
    // Left is i % 1000 and right is silent, so the mono mix is half of i % 1000: sample 999 reads
    // 499.5.
    GeneratedReader reader (44100.0, length, 2, [] (int c, juce::int64 i) { return (float) (c == 0 ? i % 1000 : 0); });
    MonoReaderStream stream (reader);
    std::vector<float> window (512);
    size_t mostHeld = 0;

    for (juce::int64 end = 128; end <= length; end += 128)
    {
        stream.readUpTo (end);
        // Each step keeps only the 512 samples behind end, as a hop's window needs, and lets
        // earlier samples go.
        stream.dropBefore (end - 512);
        stream.copy (end - 512, window.data(), 512);
        mostHeld = juce::jmax (mostHeld, stream.getHeldSamples());

        if (end % 1000000 < 128)
        {
            // About every million samples, the window's last value is checked against the mono mix
            // of sample end - 1.
            ASSERT_EQ (window.back(), (float) ((end - 1) % 1000) / 2.0f) << end;
        }
    }

    // The most ever held stays within three blocks plus one window, whatever the file length.
    EXPECT_LE (mostHeld, (size_t) (3 * MonoReaderStream::blockSamples + 512));

    // Outside the file: zeros.
    stream.copy (length - 2, window.data(), 4);
    EXPECT_EQ (window[2], 0.0f);
    EXPECT_EQ (window[3], 0.0f);
}

TEST (AudioFileAnalysis, ReadsTheSupportedFileFormats)
{
    TempFolder temp;
    const double rate = 44100.0;
    const int length = 22050;
    const double hz = 40.0 * rate / 1024.0;

    juce::AudioBuffer<float> audio (2, length);

    for (int i = 0; i < length; ++i)
    {
        const auto x = (float) (0.5 * std::sin (2.0 * pi * hz * i / rate));
        audio.setSample (0, i, x);
        audio.setSample (1, i, x);
    }

    struct Format
    {
        std::unique_ptr<juce::AudioFormat> format;
        const char* file;
        int bits;
        int quality;
    };

    Format formats[4];
    formats[0] = { std::make_unique<juce::WavAudioFormat>(), "tone.wav", 16, 0 };
    formats[1] = { std::make_unique<juce::AiffAudioFormat>(), "tone.aiff", 24, 0 };
    formats[2] = { std::make_unique<juce::FlacAudioFormat>(), "tone.flac", 16, 0 };
    formats[3] = { std::make_unique<juce::OggVorbisAudioFormat>(), "tone.ogg", 16, 5 };

    for (auto& f : formats)
    {
        SCOPED_TRACE (f.file);
        const auto file = temp / f.file;

        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                f.format->createWriterFor (new juce::FileOutputStream (file), rate, 2, f.bits, {}, f.quality));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, length));
        }

        auto reader = createAudioFileReader (file);
        ASSERT_NE (reader, nullptr);
        const auto s = analyseAudioToSequence (*reader, nullptr, nullptr);

        ASSERT_TRUE (s.isValid());
        // At least the 39 frames that the same 22050 samples give in memory.
        EXPECT_GE (s.frames, 39);
        EXPECT_EQ (peakBin (s, 20), 20);
        // Two bytes of tolerance, one dB, leave room for lossy coding.
        EXPECT_NEAR (s.levelAt (20, 20), byteForDb (10.0 * std::log10 (0.25)), 2);
    }

    // No MP3 encoder is at hand: a stream of silent MPEG-1 Layer III frames (128 kbit/s,
    // 44.1 kHz, mono; zeroed side information and main data) decodes to 1152 zeros a frame.
    {
        juce::MemoryBlock mp3;

        for (int i = 0; i < 100; ++i)
        {
            // The four listed bytes form the frame header; the rest of the 417 stay zero.
            uint8_t frame[417] = { 0xff, 0xfb, 0x90, 0xc0 };
            mp3.append (frame, sizeof (frame));
        }

        const auto file = temp / "silence.mp3";
        ASSERT_TRUE (file.replaceWithData (mp3.getData(), mp3.getSize()));
        auto reader = createAudioFileReader (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "MP3 file");
        EXPECT_EQ (reader->sampleRate, 44100.0);
        // 100 frames of 1152 samples are 115200 samples, more than one second at 44.1 kHz.
        EXPECT_GT (reader->lengthInSamples, 44100);

        const auto s = analyseAudioToSequence (*reader, nullptr, nullptr);
        ASSERT_TRUE (s.isValid());
        EXPECT_GE (s.frames, 180);

        for (auto b : s.levels)
            ASSERT_EQ (b, 0);
    }

    // A WAV cut off in the middle of its data analyses what is there.
    {
        juce::MemoryBlock wav;
        ASSERT_TRUE ((temp / "tone.wav").loadFileAsData (wav));
        const auto cut = temp / "cut.wav";
        // Half the file keeps the header and part of the data.
        ASSERT_TRUE (cut.replaceWithData (wav.getData(), wav.getSize() / 2));

        auto reader = createAudioFileReader (cut);
        ASSERT_NE (reader, nullptr);
        const auto s = analyseAudioToSequence (*reader, nullptr, nullptr);
        ASSERT_TRUE (s.isValid());
        // Frame 5 lies in the part that remains and still peaks at bin 20.
        EXPECT_EQ (peakBin (s, 5), 20);
    }

    // Something that is no audio opens as nothing.
    const auto junk = temp / "junk.wav";
    junk.replaceWithText ("not audio at all");
    // Unreadable and missing files both give a null reader.
    EXPECT_EQ (createAudioFileReader (junk), nullptr);
    EXPECT_EQ (createAudioFileReader (temp / "missing.flac"), nullptr);
}
