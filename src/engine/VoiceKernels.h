#pragma once

#include <cstdint>
#include <vector>

struct VoiceEntry;

// A voice's per-band kernels, ready for the carrier source: six levels per band, level 0 the
// kernel as stored, level j band-limited for playback 2^j times faster. Built off the audio
// thread and swapped in under the callback lock.
struct VoiceKernels
{
    static constexpr int maxBands = 64;
    static constexpr int maxKernelLength = 8192;
    static constexpr int numLevels = 6;

    int numBands = 0;          // 0 when no voice is loaded
    int kernelLength = 0;      // L
    int centreSample = 0;
    float kernelRate = 48000.0f;
    int64_t rowStride = 0;     // L + 3
    double levelZeroEnergy = 0.0; // sum of squares of every band's stored kernel

    // numBands * 6 rows of rowStride floats: one zero, the L samples, two zeros.
    std::vector<float> samples;

    bool isEmpty() const noexcept { return numBands <= 0; }

    // The L samples of one level of one band, with a zero before and two after.
    const float* getLevel (int band, int level) const noexcept
    {
        return samples.data() + ((int64_t) band * numLevels + level) * rowStride + 1;
    }

    void clear();
};

// Fills `kernels` from a voice's kernels (numBands * kernelLength floats, band after band).
// Refuses (false, an empty set) anything outside 1..64 bands, 1..8192 samples, a kernel rate
// that is not positive, a centre further than one kernel length outside the kernel, missing
// samples, or samples that are not finite.
bool buildVoiceKernels (VoiceKernels& kernels, int numBands, int kernelLength, int centreSample,
                        float kernelRate, const float* samples);

// The same for a voice of the library, its kernels as VoiceLibrary::readVoiceKernels gives them.
bool buildVoiceKernels (VoiceKernels& kernels, const VoiceEntry& voice, const float* samples);

// Level j of one kernel: the kernel zero-padded to the next power of two N, with every DFT bin
// from max (1, floor (0.45 N / 2^j)) to N / 2 (and its mirror) removed. `out` takes L values.
void buildKernelLevel (const float* kernel, int kernelLength, int level, float* out);
