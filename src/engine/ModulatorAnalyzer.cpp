/*
 * Turns a modulator signal, either live audio or frames decoded from a stored spectral sequence,
 * into smoothed band levels. Each block is mixed to mono, gained, limited and optionally low-cut
 * into a mirrored ring. Every hopLength samples, runHop either transforms the ring's window into a
 * power spectrum or decodes the sequence's current frame into the same power array. analyseHop
 * then records that spectrum, weights it by the emphasis, sums it through the band matrix and runs
 * attack/release envelopes. Results go out through relaxed atomics. processBlock does nothing
 * until prepare has run.
 */
#include "ModulatorAnalyzer.h"

#include "AnalysisGeometry.h"
#include "FloatLanes.h"
#include "LevelBytes.h"
#include "data/AnalyzerEntry.h"
#include "data/Sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double snapshotFramePeriodMs = 12.5;
constexpr float maxInput = 1.0e6f; // +120 dBFS

// A non-finite sample would poison the low cut and the spectra until the next prepare; an
// absurdly large one would overflow the powers. Neither is audio.
inline float limitInput (float x) noexcept
{
    // The negated range test is also true for NaN. NaN and infinities therefore become 0, while a
    // large finite value keeps its sign at the limit: -3e6 becomes -1e6.
    if (! (x >= -maxInput && x <= maxInput))
        return std::isfinite (x) ? std::copysign (maxInput, x) : 0.0f;

    return x;
}

// The trim and loop ranges and loop mode of a sequence brought into range, so a sequence
// handed over without normalising cannot send the player outside its frames.
struct PlayRanges
{
    int ts, te, ls, le, mode;

    explicit PlayRanges (const Sequence& s) noexcept
    {
        // Each clamp takes its lower bound from the one before, so ts < te and ts <= ls < le <= te
        // always hold. For frames 10, trimStart 12 and trimEnd 3, this gives ts 9, te 10 and a
        // loop of 9..10.
        const int frames = std::max (1, s.frames);
        ts = std::clamp (s.trimStart, 0, frames - 1);
        te = std::clamp (s.trimEnd, ts + 1, frames);
        ls = std::clamp (s.loopStart, ts, te - 1);
        le = std::clamp (s.loopEnd, ls + 1, te);
        // Any loop mode outside 0..2 plays as mode 1.
        mode = s.loopMode >= 0 && s.loopMode <= 2 ? s.loopMode : 1;
    }
};
} // namespace

ModulatorAnalyzer::ModulatorAnalyzer()
{
    // Fetched once here, so that each hop decodes a byte with a single lookup.
    levelPowers = levelBytePowers();
    fft = std::make_unique<RealFft> (fftOrder);
    // Buffers exist for the geometry the members start with, before any prepare.
    allocateForGeometry();
    updateEnvelopeCoefficients();
}

ModulatorAnalyzer::~ModulatorAnalyzer() = default;

//==============================================================================
void ModulatorAnalyzer::allocateForGeometry()
{
    // Each sample is written twice, at p and at p + windowLength, so the window that starts at any
    // write position is one contiguous run of floats.
    ring.assign (2 * (size_t) windowLength, 0.0f);
    window.assign ((size_t) windowLength, 0.0f);
    power.assign ((size_t) numBins, 0.0f);
    emphasised.assign ((size_t) numBins, 0.0f);
    emphasisWeights.assign ((size_t) numBins, 1.0f);
    smoothed.assign ((size_t) numBins, 0.0f);
    frozen.assign ((size_t) numBins, 0.0f);
    binMapIndex.assign ((size_t) numBins, -1);
    binMapFraction.assign ((size_t) numBins, 0.0f);
    // setBandMatrix accepts only matrices whose weights fit the capacity present after this call.
    matrix.reserve (numBins);
}

void ModulatorAnalyzer::prepare (double newSampleRate, int)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const auto geometry = AnalysisGeometry::forSampleRate (rate);

    // The rows held are described by the current geometry: rows of another width would run past
    // the end of the recorder's buffer, and another hop period or bin spacing (44.1 and 48 kHz
    // share a width) would play them at the wrong speed and pitch. The recording ends here, as
    // a full one does, and what it holds keeps the geometry it was recorded at.
    const double hopPeriodMs = hopLength * 1000.0 / sampleRate, binSpacingHz = sampleRate / windowLength;
    // The old hop period and bin spacing come from the members before they are overwritten below.
    // The held description therefore matches the rows already recorded.
    const bool sameRows = geometry.storedBins() == getRecordedFrameBins()
                          && geometry.hopLength * 1000.0 / rate == hopPeriodMs
                          && rate / geometry.windowLength == binSpacingHz;

    // heldRowBytes == 0 means no earlier change has frozen the take yet. Once it is set, later
    // prepares leave the held description alone until startRecording or takeRecording clears it.
    if (! sameRows && heldRowBytes == 0
        && (recording.load (std::memory_order_relaxed) || framesRecorded.load (std::memory_order_relaxed) > 0))
    {
        recording.store (false, std::memory_order_relaxed);
        heldRowBytes = getRecordedFrameBins();
        heldHopPeriodMs = hopPeriodMs;
        heldBinSpacingHz = binSpacingHz;
    }

    sampleRate = rate;
    fftOrder = geometry.fftOrder;
    fftSize = geometry.fftSize;
    windowLength = geometry.windowLength;
    hopLength = geometry.hopLength;
    numBins = geometry.numFftBins();
    publishedHopSeconds.store (hopLength / sampleRate, std::memory_order_relaxed);

    // The transform is rebuilt only when its size changes.
    if (fft == nullptr || fft->getSize() != fftSize)
        fft = std::make_unique<RealFft> (fftOrder);

    // A matrix built for another bin count is dropped, since its rows would not line up with the
    // new spectrum.
    if (matrix.numBands > 0 && matrix.numBins != numBins)
        matrix.clear();

    allocateForGeometry();
    window = geometry.makeWindow();

    emphasisStale = true;
    // A one-pole smoother with a 50 ms time constant, stepped once per hop. For a 512-sample hop
    // at 48 kHz, d ≈ 0.01067 s and the coefficient is 1 - exp(-0.2133) ≈ 0.192.
    smoothingCoefficient = (float) (1.0 - std::exp (-((double) hopLength / sampleRate) / 0.05));

    // Low cut: RBJ high-pass at 100 Hz, Q = 1/sqrt 2.
    const double w0 = 2.0 * juce::MathConstants<double>::pi * 100.0 / sampleRate;
    const double alpha = std::sin (w0) / std::sqrt (2.0);
    const double a0 = 1.0 + alpha;
    const double cw = std::cos (w0);
    // These are the RBJ coefficients divided by a0, so writeSamples runs them in transposed direct
    // form II with only the two states s1 and s2.
    b0 = b2 = (1.0 + cw) / 2.0 / a0;
    b1 = -(1.0 + cw) / a0;
    a1 = -2.0 * cw / a0;
    a2 = (1.0 - alpha) / a0;

    // The map depends on the new rate and FFT size, so it is rebuilt before the first hop.
    rebuildSequenceBinMap();
    reset();
    updateEnvelopeCoefficients();
    prepared = true;
}

void ModulatorAnalyzer::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePosition = 0;
    samplesSinceHop = 0;
    // The ring has just been zeroed, so the next live hop skips the transform.
    zeroRun = windowLength;
    powerSilent = smoothedSettled = false;
    s1 = s2 = 0.0;
    rawBandLevels.fill (0.0f);
    bandLevels.fill (0.0f);
    inputLevel.store (0.0f, std::memory_order_relaxed);
    publishBands();
}

//==============================================================================
void ModulatorAnalyzer::setAnalyzer (const AnalyzerEntry& entry, const std::vector<float>& responses)
{
    setAnalyzer (entry, responses.data(), responses.size());
}

void ModulatorAnalyzer::setAnalyzer (const AnalyzerEntry& entry, const float* responses, size_t numValues)
{
    buildBandMatrix (matrix, entry, responses, numValues, numBins, sampleRate);
    // A matrix built in place still needs the emphasis rescaled and the old band levels cleared.
    bandsReplaced();
}

bool ModulatorAnalyzer::canTakeBandMatrix (const BandMatrix& built) const noexcept
{
    // The request is refused if the bin count mismatches, the band count lies outside 0..maxBands,
    // or the weights exceed the reserved capacity. An empty matrix (numBands 0) passes whatever
    // its bin count.
    return ! ((built.numBands > 0 && built.numBins != numBins) || built.numBands < 0 || built.numBands > maxBands
              || built.weights.size() > matrix.weights.capacity() || built.groupWeights.size() > matrix.groupWeights.capacity());
}

bool ModulatorAnalyzer::setBandMatrix (const BandMatrix& built)
{
    if (! canTakeBandMatrix (built))
        return false;

    // Assigned element by element into the reserved storage.
    matrix.weights.assign (built.weights.begin(), built.weights.end());
    matrix.groupWeights.assign (built.groupWeights.begin(), built.groupWeights.end());
    matrix.numBands = built.numBands;
    matrix.numBins = built.numBins;
    matrix.firstBin = built.firstBin;
    matrix.endBin = built.endBin;
    matrix.norm = built.norm;
    matrix.groupFirst = built.groupFirst;
    matrix.groupEnd = built.groupEnd;
    matrix.longestGroup = built.longestGroup;
    bandsReplaced();
    return true;
}

void ModulatorAnalyzer::bandsReplaced() noexcept
{
    // The emphasis normalisation sums over the matrix's rows, so it must be redone. Levels are
    // zeroed so that the new bands start their envelopes from silence.
    emphasisStale = true;
    rawBandLevels.fill (0.0f);
    bandLevels.fill (0.0f);
    publishBands();
}

void ModulatorAnalyzer::setSequence (const Sequence* newSequence)
{
    sequence = newSequence;
    // Playback restarts at the sequence's start; the latch and the ended flag are left as they
    // were.
    playPosition = 0.0;
    accumulator = 0.0;
    rebuildSequenceBinMap();
    publishSequenceSource();
}

void ModulatorAnalyzer::rebuildSequenceBinMap() noexcept
{
    std::fill (binMapIndex.begin(), binMapIndex.end(), -1);
    std::fill (binMapFraction.begin(), binMapFraction.end(), 0.0f);

    if (sequence == nullptr || ! sequence->isValid())
        return;

    const int sequenceBins = sequence->bins;

    for (int k = 0; k < numBins; ++k)
    {
        // g is the sequence-bin coordinate of FFT bin k. For example, 23.4375 Hz per FFT bin
        // against a 46.875 Hz sequence spacing puts k = 3 at g = 1.5: index 1, fraction 0.5.
        const double g = sampleRate / fftSize * k / sequence->binSpacing;
        const double m = std::floor (g);

        // Decoding reads bins j and j + 1, so an index needs a bin after it. The last sequence bin
        // is reached as index bins - 2 with fraction 1. FFT bins beyond it stay at -1 and decode
        // to zero power.
        if (m < sequenceBins - 1)
        {
            binMapIndex[(size_t) k] = (int) m;
            binMapFraction[(size_t) k] = (float) (g - m);
        }
        else if (m == sequenceBins - 1)
        {
            binMapIndex[(size_t) k] = (int) m - 1;
            binMapFraction[(size_t) k] = 1.0f;
        }
    }
}

bool ModulatorAnalyzer::sequenceSourceActiveNow() const noexcept
{
    // The sequence plays only when source is 1 and the pointed-to sequence is valid; any other
    // source value analyses live input.
    return source == 1 && sequence != nullptr && sequence->isValid();
}

void ModulatorAnalyzer::publishSequenceSource() noexcept
{
    sequenceSourceActive.store (sequenceSourceActiveNow(), std::memory_order_relaxed);
}

void ModulatorAnalyzer::setSource (int newSource) noexcept
{
    source = newSource;
    publishSequenceSource();
}

//==============================================================================
Sequence ModulatorAnalyzer::captureSnapshot() const
{
    const int bins = getRecordedFrameBins();
    const auto& spectrum = freeze ? frozen : smoothed;
    // The FFT bin spacing is sampleRate / fftSize and the stored bin spacing is sampleRate /
    // windowLength. Every step-th FFT bin is therefore one stored bin: with fftSize 4096 and
    // windowLength 2048, every second one.
    const int step = fftSize / windowLength;

    Sequence s;
    s.frames = 1;
    s.bins = bins;
    s.binSpacing = (float) (sampleRate / windowLength);
    s.framePeriod = (float) snapshotFramePeriodMs;
    s.beats = 0.0f;
    // One frame, stepped, with trim and loop both 0..1 and mode 1: already in range, so PlayRanges
    // leaves it unchanged.
    s.flags = Sequence::steppedFlag;
    s.trimStart = s.loopStart = 0;
    s.trimEnd = s.loopEnd = 1;
    s.loopMode = 1;
    s.levels.resize ((size_t) bins);

    for (int q = 0; q < bins; ++q)
    {
        const size_t k = (size_t) (q * step);
        // A stored bin past the end of the spectrum encodes as byte 0, silence.
        s.levels[(size_t) q] = levelToByte (k < spectrum.size() ? spectrum[k] : 0.0f);
    }

    return s;
}

bool ModulatorAnalyzer::startRecording (std::vector<uint8_t>& buffer, int frameLimit)
{
    const int rowBytes = getRecordedFrameBins();

    recordBuffer.swap (buffer); // the caller frees the previous storage outside the lock
    heldRowBytes = 0;
    framesRecorded.store (0, std::memory_order_relaxed);
    // Capacity is the number of whole rows in the buffer, capped by frameLimit and INT32_MAX and
    // never negative. For example, 10000 bytes at 1024 bytes per row hold 9 rows, and a frameLimit
    // of 5 gives 5.
    recordCapacity = std::max (0, std::min ((int) std::min (recordBuffer.size() / (size_t) rowBytes, (size_t) INT32_MAX), frameLimit));
    recording.store (recordCapacity > 0, std::memory_order_relaxed);
    return recordCapacity > 0;
}

RecordingTake ModulatorAnalyzer::takeRecording()
{
    // Stopped first, so that no hop writes into the buffer after it has been moved out.
    recording.store (false, std::memory_order_relaxed);

    RecordingTake take;
    take.bytes = std::move (recordBuffer);
    take.framesRecorded = framesRecorded.load (std::memory_order_relaxed);
    // If a prepare froze the take, the held geometry describes its rows rather than the current
    // one.
    take.binsPerFrame = heldRowBytes > 0 ? heldRowBytes : getRecordedFrameBins();
    take.hopPeriodMs = heldRowBytes > 0 ? heldHopPeriodMs : hopLength * 1000.0 / sampleRate;
    take.binSpacingHz = heldRowBytes > 0 ? heldBinSpacingHz : sampleRate / windowLength;

    // The moved-from vector is reset to a known empty state, and the next startRecording supplies
    // new storage.
    recordBuffer = {};
    heldRowBytes = 0;
    framesRecorded.store (0, std::memory_order_relaxed);
    recordCapacity = 0;
    return take;
}

int ModulatorAnalyzer::hopsForSeconds (double seconds) const noexcept
{
    const double hops = sampleRate / hopLength * seconds;
    // For example, 48000 / 512 * 10 s = 937.5 gives 937 hops. The count is capped at 2e9, and
    // anything below 2, including zero and negative durations, gives 1.
    const int n = hops < 2.0e9 ? (int) hops : 2000000000;
    return n < 2 ? 1 : n;
}

//==============================================================================
void ModulatorAnalyzer::setTransport (double bpm, double ppqPosition, bool isRunning) noexcept
{
    tempo = bpm;
    hostPosition = ppqPosition;
    running = isRunning;
}

void ModulatorAnalyzer::updateEnvelopeCoefficients() noexcept
{
    // d is the hop length in seconds. The rate is floored at 1 so that this never divides by zero.
    const double d = hopLength / std::max (sampleRate, 1.0);

    // Called every block: the exponentials only when something they depend on changed.
    if (d == coefficientsHop && attackMs == coefficientsAttack && releaseMs == coefficientsRelease)
        return;

    coefficientsHop = d;
    coefficientsAttack = attackMs;
    coefficientsRelease = releaseMs;

    auto coefficient = [d] (float ms)
    {
        // The time constant is floored at 0.01 ms, so a zero time gives a coefficient of nearly 1.
        // A 10.67 ms hop with a 10 ms attack gives 1 - exp(-1.067) ≈ 0.656.
        const double c = 1.0 - std::exp (-d / std::max ((double) ms * 0.001, 0.00001));
        return (float) std::clamp (c, 0.0, 1.0);
    };

    attackCoefficient = coefficient (attackMs);
    releaseCoefficient = coefficient (releaseMs);
}

void ModulatorAnalyzer::setEmphasis (float dbPerOctave) noexcept
{
    // Only a real change marks the emphasis stale, so setting the same slope every block costs
    // nothing.
    if (dbPerOctave != emphasisSlope)
    {
        emphasisSlope = dbPerOctave;
        emphasisStale = true;
    }
}

void ModulatorAnalyzer::setFreeze (bool shouldFreeze) noexcept
{
    // The snapshot is taken on the rising edge only. While frozen, captureSnapshot reads this copy
    // and analyseHop holds the band levels.
    if (shouldFreeze && ! freeze)
        std::copy (smoothed.begin(), smoothed.end(), frozen.begin());

    freeze = shouldFreeze;
}

//==============================================================================
void ModulatorAnalyzer::processBlock (const float* left, const float* right, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0)
        return;

    const bool sequenceActive = sequenceSourceActiveNow();
    double sumSquares = 0.0;
    float peak = 0.0f;

    // A silent block leaves the low cut's state where it is only when that state is zero: then
    // every sample written is a zero, and the block needs no per-sample work.
    bool silent = left == nullptr || (! lowCut || (s1 == 0.0 && s2 == 0.0));

    if (silent && left != nullptr)
    {
        std::uint32_t bits = 0;

        // Every bit pattern is ORed together, so one nonzero sample anywhere, NaN included, makes
        // the block count as sound.
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t l, r = 0;
            std::memcpy (&l, left + i, sizeof (l));

            if (right != nullptr)
                std::memcpy (&r, right + i, sizeof (r));

            bits |= (l | r) << 1; // either zero, whatever its sign
        }

        silent = bits == 0; // a zero times any gain, even a NaN one, is written as a zero
    }

    // writeSilence still advances the ring and the hop count, so hops fall on the same samples
    // either way.
    if (silent)
        writeSilence (numSamples, sequenceActive);
    else
        writeSamples (left, right, 0, numSamples, sumSquares, peak, sequenceActive);

    // A low-cut state this small can never change a float sample again: forget it, so that
    // the next silent block takes the short way.
    if (std::abs (s1) < 1.0e-250 && std::abs (s2) < 1.0e-250)
        s1 = s2 = 0.0;

    // numSamples is positive here, so this never divides by zero. A silent block leaves sumSquares
    // at 0 and gives a level of 0.
    const float level = (float) std::sqrt (sumSquares / numSamples);
    inputPeak.store (peak, std::memory_order_relaxed);
    inputLevel.store (level, std::memory_order_relaxed);

    // While a sequence plays, playSequenceHop sets the gate level from the decoded frame instead.
    if (! sequenceActive)
        gateLevel = level;

    publishBands();
}

void ModulatorAnalyzer::writeSamples (const float* left, const float* right, int start, int end, double& sumSquares,
                                      float& peak, bool sequenceActive) noexcept
{
    for (int i = start; i < end;)
    {
        // Up to the next hop or the end of the ring, whichever comes first.
        const int n = std::min ({ end - i, hopLength - samplesSinceHop, windowLength - writePosition });
        float* out = ring.data() + writePosition;
        float* mirror = out + windowLength;
        int lastSound = -1;
        // Kept here rather than in the callers' variables, which the ring's stores could alias.
        double sum = sumSquares;
        float top = peak;
        int k = 0;

#if ORVANE_FLOAT_LANES
        // Without the low cut, four samples at a time. The sum of squares runs in four partial
        // sums of doubles: only its last double bits can differ from a sum in sample order.
        if (! lowCut && left != nullptr)
        {
            const float* l = left + i;
            const float* r = right != nullptr ? right + i : nullptr;
            v2d lowSum {}, highSum {};
            v4i top4 {};

            for (; k + 4 <= n; k += 4)
            {
                // Stereo is averaged into mono before the gain, as in the scalar path below.
                v4f x = r != nullptr ? (load4 (l + k) + load4 (r + k)) * 0.5f : load4 (l + k);
                x *= inputGain;
                const v4i inRange = (x >= -maxInput) & (x <= maxInput);

                // Only a group with an out-of-range lane pays for the per-lane limiting.
                if ((inRange[0] & inRange[1] & inRange[2] & inRange[3]) == 0)
                    for (int lane = 0; lane < 4; ++lane)
                        x[lane] = limitInput (x[lane]);

                const v2d lo = __builtin_convertvector (__builtin_shufflevector (x, x, 0, 1), v2d);
                const v2d hi = __builtin_convertvector (__builtin_shufflevector (x, x, 2, 3), v2d);
                lowSum += lo * lo;
                highSum += hi * hi;

                // Magnitudes as bits: for non-negative floats the integer order is the same.
                const v4i magnitude = (v4i) x & 0x7fffffff;
                const v4i larger = magnitude > top4;
                top4 = (larger & magnitude) | (~larger & top4);

                store4 (out + k, x);
                store4 (mirror + k, x);
                const v4i sound = x != 0.0f;

                if ((sound[0] | sound[1] | sound[2] | sound[3]) != 0)
                    lastSound = k + (sound[3] ? 3 : sound[2] ? 2 : sound[1] ? 1 : 0);
            }

            sum += (lowSum[0] + highSum[0]) + (lowSum[1] + highSum[1]);
            const int topBits = std::max (std::max (top4[0], top4[1]), std::max (top4[2], top4[3]));
            float blockTop;
            std::memcpy (&blockTop, &topBits, sizeof (blockTop));
            top = std::max (top, blockTop);
        }
#endif

        // Handles the remainder of the vector path, and every sample when the low cut is on.
        for (; k < n; ++k)
        {
            float x = 0.0f;

            if (left != nullptr)
                x = right != nullptr ? (left[i + k] + right[i + k]) * 0.5f : left[i + k];

            x = limitInput (x * inputGain);

            sum += (double) x * x;
            top = std::max (top, std::abs (x));

            float y = x;

            if (lowCut)
            {
                // Runs in double, so the low cut's states keep precision across long blocks.
                const double filtered = b0 * x + s1;
                s1 = b1 * x - a1 * filtered + s2;
                s2 = b2 * x - a2 * filtered;
                y = (float) filtered;
            }

            out[k] = y;
            mirror[k] = y;

            if (y != 0.0f)
                lastSound = k;
        }

        sumSquares = sum;
        peak = top;
        // zeroRun counts the trailing zeros in the ring. For n = 8 with the last sound at k = 5,
        // it becomes 2; with no sound in the chunk, it grows by n.
        zeroRun = lastSound < 0 ? zeroRun + n : n - 1 - lastSound;
        writePosition += n;

        if (writePosition == windowLength)
            writePosition = 0;

        i += n;
        samplesSinceHop += n;

        if (samplesSinceHop >= hopLength)
        {
            samplesSinceHop = 0;
            // Passes the block index of the hop's last sample, which the host-locked sequence uses
            // to place its beat.
            runHop (i - 1, sequenceActive);
        }
    }
}

void ModulatorAnalyzer::writeSilence (int count, bool sequenceActive) noexcept
{
    for (int i = 0; i < count;)
    {
        const int n = std::min ({ count - i, hopLength - samplesSinceHop, windowLength - writePosition });

        // Once zeroRun reaches windowLength, the whole ring, mirror included, is already zero and
        // needs no fill.
        if (zeroRun < windowLength)
        {
            std::fill_n (ring.data() + writePosition, n, 0.0f);
            std::fill_n (ring.data() + writePosition + windowLength, n, 0.0f);
        }

        zeroRun += n;
        writePosition += n;

        if (writePosition == windowLength)
            writePosition = 0;

        i += n;
        samplesSinceHop += n;

        if (samplesSinceHop >= hopLength)
        {
            samplesSinceHop = 0;
            runHop (i - 1, sequenceActive);
        }
    }
}

void ModulatorAnalyzer::runHop (int sampleIndex, bool sequenceActive) noexcept
{
    if (sequenceActive)
        playSequenceHop (sampleIndex);
    else
        liveHop();

    analyseHop();
}

void ModulatorAnalyzer::liveHop() noexcept
{
    // A window of zeros transforms to zeros.
    if (zeroRun >= windowLength)
    {
        if (! powerSilent)
        {
            std::fill (power.begin(), power.end(), 0.0f);
            // powerSilent makes repeated silent hops skip the fill and lets analyseHop take its
            // zero-power path.
            powerSilent = true;
        }

        ++silentHops;
        return;
    }

    // Oldest sample first: the write position is where the oldest one sits, and the ring's
    // mirrored second half makes the window one run from there.
    fft->forwardPowerWindowed (ring.data() + writePosition, window.data(), windowLength, power.data());
    powerSilent = false;
}

void ModulatorAnalyzer::playSequenceHop (int sampleIndex) noexcept
{
    const Sequence& seq = *sequence;
    const PlayRanges r (seq);
    const double hopMs = hopLength * 1000.0 / sampleRate;
    const double framesPerBeat = seq.framesPerBeat();
    const double speed = speedFactor;

    // 1. Advance.
    if (triggerMode == 0 && sync && running && framesPerBeat > 0.0)
    {
        // Host lock: the position follows the host's beat.
        const double beat = std::max (0.0, (hostPosition + tempo / 60.0 * sampleIndex / sampleRate) * speed);
        const double x = beat * framesPerBeat;

        // Sync region 2 with a looping mode folds the host position into the loop. Ping-pong
        // repeats every 2 * (length - 1) frames: with length 5 and x = 6, rem 6 > 4 gives p = 8 -
        // 6 = 2.
        if (seq.getSyncRegion() == 2 && r.mode != 0)
        {
            const double length = r.le - r.ls;
            double p;

            if (r.mode == 2 && length >= 2.0)
            {
                const double rem = std::fmod (x, 2.0 * (length - 1.0));
                p = rem <= length - 1.0 ? rem : 2.0 * (length - 1.0) - rem;
            }
            else
            {
                p = std::fmod (x, length);
            }

            // The accumulator is stored relative to the trim start, because step 3 adds r.ts back.
            accumulator = r.ls + p - r.ts;
        }
        else
        {
            accumulator = x;
        }
    }
    else if (framesPerBeat > 0.0)
    {
        // Free running at the host tempo. At 120 bpm with a 10 ms hop and 8 frames per beat, each
        // hop advances 2 * 0.01 * 8 = 0.16 frames.
        accumulator += tempo / 60.0 * hopMs / 1000.0 * framesPerBeat * speed;
    }
    else
    {
        // A sequence without beats advances by its own frame period: a 10 ms hop on 5 ms frames
        // moves 2 frames.
        accumulator += hopMs / seq.framePeriod * speed;
    }

    // 2. End test.
    double g = -1.0;

    // Only triggered modes can end: a latched play continues from its latch, and an unlatched one
    // ends only without a loop. Otherwise g stays -1 and never reaches r.te.
    if (triggerMode != 0 && latched)
        g = latchedPosition + accumulator - latchedAccumulator;
    else if (triggerMode != 0 && r.mode == 0)
        g = r.ts + accumulator;

    ended = g >= r.te;

    if (ended)
    {
        // An ended play sits at the trim end with zero power and a closed gate until
        // restartSequence clears ended.
        playPosition = r.te;
        playFraction.exchange ((float) r.te / (float) seq.frames);
        std::fill (power.begin(), power.end(), 0.0f);
        powerSilent = true;
        gateLevel = 0.0f;
        return;
    }

    // 3. Position p and next frame n.
    double p;
    int n;

    if (latched && triggerMode != 0)
    {
        // Straight on from the latched position; kept inside the trim range, since a latch
        // taken on another sequence (or before a restart of the accumulator) may lie outside.
        p = std::clamp (g, (double) r.ts, (double) (r.te - 1));
        n = std::clamp ((int) p + 1, r.ts, r.te - 1);
    }
    else
    {
        p = std::max (accumulator, 0.0) + r.ts;

        if (r.mode == 0 && triggerMode == 0)
        {
            // With no loop and no trigger, the whole trim range repeats. For ts 2, te 10 and p 13,
            // this gives 2 + fmod(11, 8) = 5.
            if (p >= r.te)
                p = r.ts + std::fmod (p - r.ts, (double) (r.te - r.ts));

            n = (int) p + 1 < r.te ? (int) p + 1 : r.ts;
        }
        else if (r.mode == 1)
        {
            if (p >= r.le)
                p = r.ls + std::fmod (p - r.ls, (double) (r.le - r.ls));

            // The frame after the loop's last one is the loop start, so interpolation runs
            // smoothly across the seam.
            n = (int) p + 1 < r.le ? (int) p + 1 : r.ls;
        }
        else if (r.mode == 2)
        {
            // Before the loop, playback runs straight on, and a loop shorter than two frames holds
            // at its start. For ls 4 and le 8, m = 3 and the period is 6, so p = 11 gives rem 1
            // and p = 5.
            if (p < r.ls || r.le - r.ls < 2)
            {
                p = std::min (p, (double) r.ls);
            }
            else
            {
                const double m = r.le - r.ls - 1;
                const double rem = std::fmod (p - r.ls, 2.0 * m);
                p = r.ls + (rem <= m ? rem : 2.0 * m - rem);
            }

            n = std::min ((int) p + 1, r.le - 1);
        }
        else
        {
            // The remaining case is mode 0 while triggered: the position holds on the last frame,
            // since the end test above handles reaching te.
            p = std::min (p, (double) (r.te - 1));
            n = std::min ((int) p + 1, r.te - 1);
        }
    }

    playPosition = p;
    // Published as a fraction of the whole sequence, not of the trim range.
    playFraction.exchange ((float) (p / seq.frames));

    // 4. Decode the two frames onto the FFT bins.
    const int lastFrame = seq.frames - 1;
    const int i0 = std::clamp ((int) p, 0, lastFrame);
    n = std::clamp (n, 0, lastFrame);
    // A stepped sequence holds each frame for its whole duration instead of crossfading to the
    // next one.
    const float t = seq.isStepped() ? 0.0f : (float) (p - i0);
    const uint8_t* rowA = seq.levels.data() + (size_t) i0 * (size_t) seq.bins;
    const uint8_t* rowB = seq.levels.data() + (size_t) n * (size_t) seq.bins;
    double sum = 0.0;

    for (int k = 0; k < numBins; ++k)
    {
        const int j = binMapIndex[(size_t) k];

        if (j < 0)
        {
            power[(size_t) k] = 0.0f;
            continue;
        }

        const float phi = binMapFraction[(size_t) k];
        // Both the interpolation between neighbouring bins and the one between frames below run in
        // linear power, not in bytes.
        const float a = levelPowers[rowA[j]] + (levelPowers[rowA[j + 1]] - levelPowers[rowA[j]]) * phi;
        const float b = levelPowers[rowB[j]] + (levelPowers[rowB[j + 1]] - levelPowers[rowB[j]]) * phi;
        const float value = a + (b - a) * t;
        power[(size_t) k] = value;
        sum += value;
    }

    powerSilent = false;

    // 5. The gate compares with the decoded level.
    gateLevel = (float) std::sqrt (sum / ((fftSize / windowLength) * 3));
}

//==============================================================================
void ModulatorAnalyzer::analyseHop() noexcept
{
    // Without bands the hop stops here, so recording and smoothing pause too.
    if (matrix.numBands == 0 || matrix.numBins == 0)
        return;

    if (emphasisStale)
        updateEmphasis();

    if (recording.load (std::memory_order_relaxed))
    {
        const int count = framesRecorded.load (std::memory_order_relaxed);

        // A full buffer ends the recording on the next hop, and no further rows are written.
        if (count < recordCapacity)
        {
            const int rowBytes = getRecordedFrameBins();
            const int step = fftSize / windowLength;
            uint8_t* row = recordBuffer.data() + (size_t) count * (size_t) rowBytes;

            // Rows hold the power before emphasis, sampled every step-th FFT bin as in
            // captureSnapshot.
            for (int q = 0; q < rowBytes; ++q)
                row[q] = levelToByte (power[(size_t) (q * step)]);

            framesRecorded.store (count + 1, std::memory_order_relaxed);
        }
        else
        {
            recording.store (false, std::memory_order_relaxed);
        }
    }

    if (! powerSilent)
    {
        for (int k = 0; k < numBins; ++k)
        {
            emphasised[(size_t) k] = emphasisWeights[(size_t) k] * power[(size_t) k];
            smoothed[(size_t) k] += (power[(size_t) k] - smoothed[(size_t) k]) * smoothingCoefficient;
        }

        smoothedSettled = false;
    }
    else if (! smoothedSettled)
    {
        // Zero power: the emphasised spectrum is zero, and the smoothed one falls until a step
        // no longer changes it (it may stop just above zero), after which silent hops leave it.
        bool moved = false;
        std::fill (emphasised.begin(), emphasised.end(), 0.0f);
        float* sm = smoothed.data();
        int k = 0;

#if ORVANE_FLOAT_LANES
        v4i changed {};

        for (; k + 4 <= numBins; k += 4)
        {
            // Decays four bins at a time toward zero. Any lane that still changes keeps the
            // smoothed spectrum unsettled.
            const v4f before = load4 (sm + k), after = before + (0.0f - before) * smoothingCoefficient;
            store4 (sm + k, after);
            changed |= after != before;
        }

        moved = (changed[0] | changed[1] | changed[2] | changed[3]) != 0;
#endif

        for (; k < numBins; ++k)
        {
            const float before = sm[k];
            sm[k] += (0.0f - before) * smoothingCoefficient;
            moved = moved || sm[k] != before;
        }

        smoothedSettled = ! moved;
    }

    // With zero power every band's sum is zero: no need to add it up.
    const bool gated = powerSilent || gateThreshold > gateLevel;

    // Gated, with every level already at zero (after a long silence), the hop leaves the
    // bands exactly as they are.
    if (gated && bandsAtRest)
        return;

    // Guards against a matrix with fewer bins than the spectrum.
    const int bins = std::min (numBins, matrix.numBins);
    std::array<float, maxBands> sums {};

    if (! gated)
    {
        const float* e = emphasised.data();

#if ORVANE_FLOAT_LANES
        // Each group's sum is one chain of additions; the longest group's chain runs alongside
        // the others', so that two chains are always under way.
        const int longest = matrix.longestGroup;
        // Weights are interleaved four bands to a group: the weights of bin k sit at 4 * k, and
        // one vector carries four band sums that are stored at sums[4g..4g+3].
        const float* longWeights = matrix.group (longest);
        const int longEnd = std::min (matrix.groupEnd[(size_t) longest], bins);
        int longK = matrix.groupFirst[(size_t) longest];
        v4f longSum {};

        for (int g = 0; g < matrix.numGroups(); ++g)
        {
            if (g == longest)
                continue;

            const float* weights = matrix.group (g);
            const int end = std::min (matrix.groupEnd[(size_t) g], bins);
            int k = matrix.groupFirst[(size_t) g];
            v4f sum {};

            for (; k < end && longK < longEnd; ++k, ++longK)
            {
                sum += load4 (weights + 4 * k) * e[k];
                longSum += load4 (longWeights + 4 * longK) * e[longK];
            }

            for (; k < end; ++k)
                sum += load4 (weights + 4 * k) * e[k];

            store4 (sums.data() + 4 * g, sum);
        }

        for (; longK < longEnd; ++longK)
            longSum += load4 (longWeights + 4 * longK) * e[longK];

        store4 (sums.data() + 4 * longest, longSum);
#else
        // Summing one band at a time over its own span of bins, [firstBin, endBin).
        for (int b = 0; b < matrix.numBands; ++b)
        {
            const float* weights = matrix.row (b);
            const int end = std::min (matrix.endBin[(size_t) b], bins);
            float sum = 0.0f;

            for (int k = matrix.firstBin[(size_t) b]; k < end; ++k)
                sum += weights[k] * e[k];

            sums[(size_t) b] = sum;
        }
#endif
    }

    bool atRest = gated;

    for (int b = 0; b < matrix.numBands; ++b)
    {
        // The square root turns the normalised power into an amplitude: norm * sum = 0.25 gives a
        // level of 0.5.
        const float target = gated ? 0.0f : std::sqrt (std::max (0.0f, matrix.norm[(size_t) b] * sums[(size_t) b]));
        rawBandLevels[(size_t) b] = target;
        float& level = bandLevels[(size_t) b];

        // Attack applies while rising and release while falling. While frozen, the raw levels keep
        // updating but the smoothed ones hold.
        if (! freeze)
            level += (target - level) * (target > level ? attackCoefficient : releaseCoefficient);

        // atRest can only be true on a gated hop. It lets later gated hops return before doing any
        // band work.
        atRest = atRest && level == 0.0f;
    }

    bandsAtRest = atRest;
}

void ModulatorAnalyzer::updateEmphasis() noexcept
{
    const double binHz = sampleRate / fftSize;

    for (int k = 0; k < numBins; ++k)
    {
        // The gain in dB is slope * log2(f / 1000), with f held between 100 and 8000 Hz, and it is
        // applied to power. At 3 dB per octave and 4 kHz, 6 dB multiplies the power by about 3.98.
        const double f = std::max (k * binHz, 20.0);
        const double limited = std::clamp (f, 100.0, 8000.0);
        emphasisWeights[(size_t) k] = (float) std::pow (10.0, std::log2 (limited / 1000.0) * emphasisSlope / 10.0);
    }

    // Keep the total band power of a reference spectrum (flat to 500 Hz, then falling
    // 6 dB per octave) unchanged by the slope.
    double numerator = 0.0, denominator = 0.0;
    const int bins = std::min (numBins, matrix.numBins);

    for (int b = 0; b < matrix.numBands; ++b)
    {
        const float* weights = matrix.row (b);
        const int end = std::min (matrix.endBin[(size_t) b], bins);
        double plain = 0.0, weighted = 0.0;

        for (int k = matrix.firstBin[(size_t) b]; k < end; ++k)
        {
            const double f = std::max (k * binHz, 20.0);
            const double reference = f <= 500.0 ? 1.0 : (500.0 / f) * (500.0 / f);
            plain += weights[k] * reference;
            weighted += emphasisWeights[(size_t) k] * weights[k] * reference;
        }

        numerator += matrix.norm[(size_t) b] * plain;
        denominator += matrix.norm[(size_t) b] * weighted;
    }

    // Without bands, or with a zero weighted sum, the scale is 1 and the slope applies
    // unnormalised.
    const double g = denominator > 0.0 && matrix.numBands > 0 ? numerator / denominator : 1.0;

    for (auto& w : emphasisWeights)
        w = (float) (w * g);

    emphasisStale = false;
}

//==============================================================================
void ModulatorAnalyzer::restartSequence() noexcept
{
    accumulator = 0.0;
    latched = false;
    ended = false;
}

void ModulatorAnalyzer::latchSequencePosition() noexcept
{
    // Only the first latch after a restart counts; later calls leave it.
    if (triggerMode != 0 && ! latched)
    {
        latchedPosition = playPosition;
        latchedAccumulator = accumulator;
        latched = true;
    }
}

bool ModulatorAnalyzer::hasTriggeredSequenceEnded() const noexcept
{
    // A triggered play counts as finished only after it ends and every band has decayed to 1e-4 or
    // below.
    if (! ended || triggerMode == 0 || ! sequenceSourceActiveNow())
        return false;

    for (int b = 0; b < matrix.numBands; ++b)
        if (bandLevels[(size_t) b] > 0.0001f)
            return false;

    return true;
}

//==============================================================================
float ModulatorAnalyzer::getPublishedBandLevel (int band) const noexcept
{
    // A band outside 0..maxBands reads as 0.
    return band >= 0 && band < maxBands ? publishedBandLevels[(size_t) band].load (std::memory_order_relaxed) : 0.0f;
}

void ModulatorAnalyzer::publishBands() noexcept
{
    // Each value is stored on its own, so a reader can see levels from two different hops mixed
    // together.
    publishedNumBands.store (matrix.numBands, std::memory_order_relaxed);

    for (int b = 0; b < maxBands; ++b)
        publishedBandLevels[(size_t) b].store (bandLevels[(size_t) b], std::memory_order_relaxed);
}
