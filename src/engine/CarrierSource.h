#pragma once

#include "VoiceKernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Where the modulator meets the voice: weights the voice's per-band kernels by the current
// band levels, sums them and resamples the sum by the formant shift into grains. Two grain
// slots alternate on an 80 Hz clock that the engine drives; note voices build their period
// tables from the current slot. Also renders the unison detune and pan curves every voice's
// oscillators read. Allocates only at construction and in prepare.
class CarrierSource
{
public:
    static constexpr int maxBands = VoiceKernels::maxBands;
    static constexpr int maxUnison = 8;
    static constexpr float grainRate = 80.0f;
    static constexpr float weightThreshold = 0.0001f;

    struct Grain
    {
        static constexpr int maxLength = 32768;
        static constexpr int guard = 2;

        // guard zeros, then the samples, then zeros to the end: a reader may look one sample
        // before the start and two past the end.
        std::vector<float> buffer = std::vector<float> ((size_t) (maxLength + 2 * guard), 0.0f);
        // The second difference of the samples (zeros around included) from sample -1 to
        // sample length: where the grain, read by linear interpolation, bends. Every voice
        // folds the grain into its period by these; exact (a float's difference would not
        // be), so that they still add up to nothing.
        std::vector<double> bends = std::vector<double> ((size_t) (maxLength + 2), 0.0);
        int length = 0;
        int centreOffset = 0; // the sample that carries the kernel's centre
        float gain = 0.0f;
        bool nonEmpty = false;

        const float* getSamples() const noexcept { return buffer.data() + guard; }
        const double* getBends() const noexcept { return bends.data(); } // from sample -1
    };

    struct GrainSlot
    {
        Grain first, second;
        bool valid = false;
        bool single = false; // only the first grain was made
    };

    CarrierSource();

    void prepare (double sampleRate, int blockSize);

    // The set stays owned by the caller and must outlive its use here (null: none). A set
    // whose contents change is set again: grains made from it are kept only until then.
    void setKernels (const VoiceKernels* kernels) noexcept;
    // The modulator's band levels (an array that never moves) and how many are in use.
    void setBandLevels (const float* levels, int numBands) noexcept;

    //==============================================================================
    // Shaping values, from the parameters.
    void setVocShift (float semitones) noexcept { bandShift = -semitones; }
    void setTone (float value) noexcept;
    void setColour (float value) noexcept;
    void setGrainGain (float gain) noexcept { grainGain = gain; }

    float getBandShift() const noexcept { return bandShift; }
    float getToneIntegration() const noexcept { return toneIntegration; }
    float getToneDirectMix() const noexcept { return toneDirectMix; }
    float getColourPosition() const noexcept { return colourPosition; }
    float getColourBalance() const noexcept { return colourBalance; }
    float getGrainGain() const noexcept { return grainGain; }
    float getKernelGain() const noexcept { return kernelGain; }
    double getLevelBaseRate() const noexcept { return levelBaseRate; }
    bool hasKernels() const noexcept { return kernels != nullptr; }

    //==============================================================================
    // Grains. Rebuilds one slot from the current band levels with the first grain at
    // f + m semitones and, when m is not 0, the second at f - m.
    void buildGrains (int slot, float formantShift, float formantModulation) noexcept;
    const GrainSlot& getSlot (int slot) const noexcept { return slots[(size_t) (slot & 1)]; }
    const GrainSlot& getCurrentSlot() const noexcept { return getSlot (currentSlot); }
    const float* getBandWeights() const noexcept { return weights.data(); }

    // The grain clock: runs from 0 to 1 over 12.5 ms; the engine flips the slot at 1.
    int getCurrentSlotIndex() const noexcept { return currentSlot; }
    void flipSlot() noexcept { currentSlot ^= 1; }
    float getClock() const noexcept { return clock; }
    void setClock (float newClock) noexcept { clock = newClock; }
    float getClockStep() const noexcept { return clockStep; }
    bool isRebuildPending() const noexcept { return rebuildPending; }
    void setRebuildPending (bool pending) noexcept { rebuildPending = pending; }

    //==============================================================================
    // Unison.
    void setUnisonCount (int count) noexcept;
    void setUnisonDetune (float amount) noexcept;
    void setUnisonMode (int mode) noexcept;
    void setUnisonPan (float amount) noexcept { unisonPan = amount; }

    void updateUnisonSpread() noexcept;
    // Fills the per-sample detune factors and gains of [start, end) for every oscillator.
    void renderUnison (int start, int end) noexcept;
    // The unison clock moves on by a span whose curves nobody reads (no voice sounds in it).
    void skipUnison (int numSamples) noexcept { unisonSamples += numSamples > 0 ? numSamples : 0; }

    int getUnisonCount() const noexcept { return unisonCount; }
    float getStartPhaseSpread() const noexcept { return startPhaseSpread; }
    float getStaticDetune (int oscillator) const noexcept { return staticDetune[(size_t) oscillator]; }
    const float* getUnisonDetune (int oscillator) const noexcept { return curve (oscillator, 0); }
    const float* getUnisonLeftGain (int oscillator) const noexcept { return curve (oscillator, 1); }
    const float* getUnisonRightGain (int oscillator) const noexcept { return curve (oscillator, 2); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    // What a slot's grains were made from: the same again makes the same grains.
    struct GrainInputs
    {
        std::array<float, maxBands> weights {};
        int bands = 0;
        float first = 0.0f, second = 0.0f, gain = 0.0f;
        bool single = true;
        uint32_t generation = 0;
        bool valid = false;

        bool matches (const GrainInputs& other) const noexcept;
    };

    static void clearSlot (GrainSlot& slot) noexcept;
    static void copySlot (const GrainSlot& from, GrainSlot& to) noexcept;
    void buildGrain (Grain& grain, float semitones) noexcept;
    void ensureLevel (int level) noexcept;
    void trimGrain (Grain& grain, int64_t writtenLength) noexcept;
    const float* curve (int oscillator, int which) const noexcept
    {
        return unisonCurves.data() + (size_t) (oscillator * 3 + which) * (size_t) blockSize;
    }
    float* curve (int oscillator, int which) noexcept
    {
        return unisonCurves.data() + (size_t) (oscillator * 3 + which) * (size_t) blockSize;
    }

    const VoiceKernels* kernels = nullptr;
    int kernelLength = 0;
    float kernelRate = 48000.0f;
    int centreSample = 0;

    const float* bandLevels = nullptr;
    int numBandLevels = 0;

    double sampleRate = 44100.0;
    int blockSize = 512;

    float colourPosition = 0.5f, colourBalance = 0.0f;
    float toneIntegration = 0.5f, toneDirectMix = 0.125f;
    float bandShift = 0.0f;
    float grainGain = 0.5f, kernelGain = 1.0f;
    double levelBaseRate = 96000.0;

    // The summed levels for the current weights: guard zeros around the L samples.
    static constexpr int levelGuard = 2;
    std::array<std::vector<float>, VoiceKernels::numLevels> levels;
    unsigned builtLevels = 0;
    int activeBands = 0;

    std::array<float, maxBands> weights {};
    bool anyWeight = false;

    std::array<GrainSlot, 2> slots;
    std::array<GrainInputs, 2> slotInputs;
    uint32_t generation = 0; // moves on with every new set of kernels or sample rate
    int currentSlot = 0;
    bool rebuildPending = true;
    float clock = 1.0f;
    float clockStep = grainRate / 44100.0f;

    int unisonCount = 1, unisonMode = 0;
    float unisonDetune = 0.25f, unisonPan = 0.5f, startPhaseSpread = 1.0f;
    std::array<float, maxUnison> staticDetune {};
    int64_t unisonSamples = 0; // samples rendered since prepare: the drift and pan clock
    std::vector<float> unisonCurves; // per oscillator: detune, left gain, right gain
};
