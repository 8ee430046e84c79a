#pragma once

#include "BandMatrix.h"
#include "RealFft.h"
#include "RecordingTake.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct AnalyzerEntry;
class Sequence;

// Turns the modulator into one linear amplitude per band of the current analyzer, renewed
// once per analysis hop. The modulator is the live input (FFT analysis) or a played
// Sequence whose level bytes are decoded onto the same FFT bins; everything after the power
// spectrum (emphasis, recording, smoothing, gate, band sums, attack/release, freeze) is
// shared by both.
//
// Threads: the audio thread runs processBlock, the setters and the note calls; the message
// thread calls the operations marked "locked" only while holding the processor's callback
// lock. Nothing on the audio thread allocates. The band-level array never moves, so the
// carrier source may keep a pointer to it. The editor reads the published values without a
// lock.
class ModulatorAnalyzer
{
public:
    static constexpr int maxBands = BandMatrix::maxBands;

    ModulatorAnalyzer();
    ~ModulatorAnalyzer();

    //==============================================================================
    // Message thread.

    // Geometry, window, buffers and coefficients for a sample rate. A band matrix built for
    // another bin count is emptied: the owner builds it again right after. A rate that changes
    // the width of a recorded row, its hop period or its bin spacing (any other rate) ends a
    // running recording first, as a full recorder ends; the rows recorded so far stay for
    // takeRecording, described by the rate they were recorded at.
    void prepare (double sampleRate, int blockSize);

    // Locked. Builds the band matrix of an analyzer from its responses (bands x 1024
    // amplitudes) and clears the band levels.
    void setAnalyzer (const AnalyzerEntry& entry, const std::vector<float>& responses);
    void setAnalyzer (const AnalyzerEntry& entry, const float* responses, size_t numValues);

    // Locked. Takes a band matrix built off the lock for the prepared bin count (into the
    // storage prepare reserved, so nothing is allocated) and clears the band levels; bands
    // for another bin count are refused and change nothing.
    bool setBandMatrix (const BandMatrix& built);

    // Whether setBandMatrix would take the matrix, asked beforehand.
    bool canTakeBandMatrix (const BandMatrix& built) const noexcept;

    // Locked. Plays `sequence` (not owned; may be null) from its start. The latched and
    // ended flags stay as they are.
    void setSequence (const Sequence* sequence);

    // Locked. Maps the FFT bins onto the played sequence's bins again, for a sequence whose
    // contents changed in place.
    void rebuildSequenceBinMap() noexcept;

    // Locked. One stepped frame of the current spectrum (the frozen one while frozen).
    Sequence captureSnapshot() const;

    // Locked. Takes `buffer` as the recorder's storage (rows of getRecordedFrameBins() bytes)
    // and records up to `frameLimit` hops into it; `buffer` receives the previous storage, to
    // be freed outside the lock. False (and no recording) when no whole row fits.
    bool startRecording (std::vector<uint8_t>& buffer, int frameLimit);

    // Locked. Stops recording and hands over what was recorded: rows of the current geometry,
    // or of the one they were recorded at when a prepare ended the recording.
    RecordingTake takeRecording();

    // The number of hops in `seconds` at the current rate (at least 1).
    int hopsForSeconds (double seconds) const noexcept;

    // True while the source is the sequence and a valid sequence is bound. Published whole,
    // so any thread may ask (the sequence editor's timer does) while the audio thread sets
    // the source every block.
    bool isSequenceSourceActive() const noexcept { return sequenceSourceActive.load (std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread: settings, set before every block.
    void setTransport (double bpm, double ppqPosition, bool isRunning) noexcept;
    void setAttackTime (float ms) noexcept { attackMs = ms; }
    void setReleaseTime (float ms) noexcept { releaseMs = ms; }
    void updateEnvelopeCoefficients() noexcept;
    void setEmphasis (float dbPerOctave) noexcept;
    void setGateThreshold (float linear) noexcept { gateThreshold = linear; }
    void setFreeze (bool shouldFreeze) noexcept;
    void setInputGain (float linear) noexcept { inputGain = linear; }
    void setLowCut (bool on) noexcept { lowCut = on; }
    void setSource (int newSource) noexcept;
    void setSync (bool on) noexcept { sync = on; }
    void setSpeedFactor (float factor) noexcept { speedFactor = factor; }
    void setTriggerMode (int mode) noexcept { triggerMode = mode; }

    // Either channel may be null (a null left channel is silence).
    void processBlock (const float* left, const float* right, int numSamples) noexcept;

    // Note events.
    void restartSequence() noexcept;
    void latchSequencePosition() noexcept;

    // The played sequence has run past its end in a triggered mode and the bands are silent.
    bool hasTriggeredSequenceEnded() const noexcept;

    // Ring, low-cut state, band levels and input level back to zero.
    void reset() noexcept;

    // Hops whose window held only zeros, so that no transform ran (for tests).
    int64_t getSilentHops() const noexcept { return silentHops; }

    //==============================================================================
    // The output: audio thread (and the carrier source on it) only.
    const float* getBandLevels() const noexcept { return bandLevels.data(); }
    int getNumBands() const noexcept { return matrix.numBands; }

    // Published for the editor (any thread).
    int getPublishedNumBands() const noexcept { return publishedNumBands.load (std::memory_order_relaxed); }
    float getPublishedBandLevel (int band) const noexcept;
    float getInputLevel() const noexcept { return inputLevel.load (std::memory_order_relaxed); }
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getPlayFraction() const noexcept { return playFraction.load(); }
    bool isRecording() const noexcept { return recording.load (std::memory_order_relaxed); }
    int getFramesRecorded() const noexcept { return framesRecorded.load (std::memory_order_relaxed); }

    // The time between two hops at the prepared rate, set whole by prepare (the hop length and
    // rate below are the audio thread's, and the host may prepare while the editor asks).
    double getPublishedHopSeconds() const noexcept { return publishedHopSeconds.load (std::memory_order_relaxed); }

    //==============================================================================
    // Geometry and state, for the owner and for tests.
    double getSampleRate() const noexcept { return sampleRate; }
    int getFftSize() const noexcept { return fftSize; }
    int getWindowLength() const noexcept { return windowLength; }
    int getHopLength() const noexcept { return hopLength; }
    int getNumBins() const noexcept { return numBins; }
    int getRecordedFrameBins() const noexcept { return windowLength / 2 + 1; }
    const float* getPowerSpectrum() const noexcept { return power.data(); }
    const float* getSmoothedSpectrum() const noexcept { return smoothed.data(); }
    const float* getRawBandLevels() const noexcept { return rawBandLevels.data(); }
    const BandMatrix& getBandMatrix() const noexcept { return matrix; }
    float getGateLevel() const noexcept { return gateLevel; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    double getTempo() const noexcept { return tempo; }
    double getPosition() const noexcept { return hostPosition; }
    bool isTransportRunning() const noexcept { return running; }
    float getAttackTime() const noexcept { return attackMs; }
    float getReleaseTime() const noexcept { return releaseMs; }
    float getEmphasis() const noexcept { return emphasisSlope; }
    float getGateThreshold() const noexcept { return gateThreshold; }
    bool isFrozen() const noexcept { return freeze; }
    float getInputGain() const noexcept { return inputGain; }
    bool isLowCutOn() const noexcept { return lowCut; }
    int getSource() const noexcept { return source; }
    bool isSyncOn() const noexcept { return sync; }
    float getSpeedFactor() const noexcept { return speedFactor; }
    int getTriggerMode() const noexcept { return triggerMode; }

    const Sequence* getSequence() const noexcept { return sequence; }
    double getSequencePosition() const noexcept { return playPosition; }
    bool isSequenceLatched() const noexcept { return latched; }
    bool hasSequenceEnded() const noexcept { return ended; }

    // One hop of band analysis on the current power spectrum (the hops of processBlock end
    // here); exposed so the band stage can be driven directly.
    void analyseHop() noexcept;

    // Writable power spectrum, for driving analyseHop directly.
    float* getPowerSpectrumForWriting() noexcept
    {
        powerSilent = false;
        return power.data();
    }
    void setGateLevel (float level) noexcept { gateLevel = level; }

private:
    void allocateForGeometry();
    // Writes samples [start, end) of the block into the ring and runs the hops that fall in it.
    void writeSamples (const float* left, const float* right, int start, int end, double& sumSquares, float& peak,
                       bool sequenceActive) noexcept;
    void writeSilence (int count, bool sequenceActive) noexcept;
    void runHop (int sampleIndex, bool sequenceActive) noexcept;
    void liveHop() noexcept;
    void playSequenceHop (int sampleIndex) noexcept;
    void updateEmphasis() noexcept;
    void publishBands() noexcept;
    void bandsReplaced() noexcept; // a new matrix: levels from nothing, the emphasis weighed again
    bool sequenceSourceActiveNow() const noexcept;
    void publishSequenceSource() noexcept;

    // Geometry.
    double sampleRate = 44100.0;
    int fftOrder = 10, fftSize = 1024, windowLength = 512, hopLength = 128, numBins = 513;
    std::atomic<double> publishedHopSeconds { 128.0 / 44100.0 };
    static_assert (std::atomic<double>::is_always_lock_free);
    std::unique_ptr<RealFft> fft;
    bool prepared = false;

    BandMatrix matrix;

    // Input stage.
    // The ring holds the last window twice over (sample i at i and at i + window), so that the
    // window, oldest sample first, is always one run.
    std::vector<float> ring, window;
    int writePosition = 0, samplesSinceHop = 0;
    // Zeros written to the ring since its last other sample: a whole window of them transforms
    // to zero power, so no transform runs.
    int64_t zeroRun = 0;
    float inputGain = 1.0f;
    bool lowCut = false;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
    std::atomic<float> inputLevel { 0.0f }, inputPeak { 0.0f };

    // Spectra.
    std::vector<float> power, emphasised, emphasisWeights, smoothed, frozen;
    bool emphasisStale = true;
    // The power spectrum holds only zeros (so the emphasised one does too), and a hop of zero
    // power no longer moves the smoothed spectrum: what a silent hop can skip.
    bool powerSilent = false, smoothedSettled = false;
    int64_t silentHops = 0;
    float smoothingCoefficient = 0.0f;

    // Bands.
    std::array<float, maxBands> rawBandLevels {}, bandLevels {};
    std::array<std::atomic<float>, maxBands> publishedBandLevels {};
    std::atomic<int> publishedNumBands { 0 };
    float attackMs = 2.0f, releaseMs = 40.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    // What the coefficients were last worked out for (a NaN time never matches, so it is
    // always worked out again, as before).
    double coefficientsHop = -1.0;
    float coefficientsAttack = -1.0f, coefficientsRelease = -1.0f;
    float emphasisSlope = 3.0f, gateThreshold = 0.0003f;
    bool freeze = false;
    float gateLevel = 0.0f;
    // The last hop was gated and left every raw and smoothed band level at zero. Only that
    // hop's loop sets a level other than zero, so the next gated hop has nothing to change.
    bool bandsAtRest = false;

    // Sequence player.
    int source = 0;
    const Sequence* sequence = nullptr;
    std::atomic<bool> sequenceSourceActive { false };
    std::vector<int> binMapIndex;
    std::vector<float> binMapFraction;
    std::array<float, 256> levelPowers {};
    bool sync = true;
    float speedFactor = 1.0f;
    int triggerMode = 0;
    double tempo = 120.0, hostPosition = 0.0;
    bool running = false;
    double playPosition = 0.0, accumulator = 0.0;
    bool latched = false, ended = false;
    double latchedPosition = 0.0, latchedAccumulator = 0.0;
    std::atomic<float> playFraction { 0.0f };

    // Recorder.
    std::vector<uint8_t> recordBuffer;
    std::atomic<bool> recording { false };
    std::atomic<int> framesRecorded { 0 };
    int recordCapacity = 0;
    // When a prepare at another rate ended the recording, the geometry the rows held were
    // recorded at, for the take: row width, hop period and bin spacing. A width of 0 while the
    // rows follow the current geometry.
    int heldRowBytes = 0;
    double heldHopPeriodMs = 0.0, heldBinSpacingHz = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ModulatorAnalyzer)
};
