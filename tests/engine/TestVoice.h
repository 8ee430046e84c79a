#pragma once

#include "engine/CarrierSource.h"
#include "engine/NoteAccumulator.h"
#include "engine/NoteVoice.h"
#include "engine/StaticDspTables.h"
#include "engine/VoiceKernels.h"

#include <array>
#include <cmath>
#include <vector>

// A made-up voice in the shape of the factory ones: one decaying resonator per band of a
// 24-band Bark layout, 48 kHz kernels starting at their centre, each with a peak gain of 1 so
// that equal band levels make a roughly flat carrier up to 15.5 kHz. Shared by the engine tests and
// the benchmarks.
namespace test_voice
{
inline const std::array<double, 25> barkEdges { 0, 100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720,
                                                2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500 };

// numBands * length samples, band after band. Bands past `usedBands` are silent.
inline std::vector<float> barkKernels (int length, double rate, int usedBands = 24)
{
    std::vector<float> samples ((size_t) (24 * length), 0.0f);

    for (int b = 0; b < usedBands; ++b)
    {
        const double low = barkEdges[(size_t) b], high = barkEdges[(size_t) b + 1];
        const double w = 6.283185307179586 * 0.5 * (low + high) / rate;
        const double r = std::exp (-3.141592653589793 * (high - low) / rate);
        double amplitude = 1.0, re = 0.0, im = 0.0;
        float* kernel = samples.data() + (size_t) (b * length);

        for (int i = 0; i < length; ++i)
        {
            // A short fade at the end so the cut is clean.
            const double tail = std::min (1.0, (double) (length - i) / (0.1 * length));
            kernel[i] = (float) (amplitude * std::sin (w * (i + 1)) * tail);
            re += kernel[i] * std::cos (w * i);
            im -= kernel[i] * std::sin (w * i);
            amplitude *= r;
        }

        const double peak = std::sqrt (re * re + im * im);
        for (int i = 0; i < length; ++i)
            kernel[i] = (float) (kernel[i] / peak);
    }

    return samples;
}

inline bool buildBarkVoice (VoiceKernels& kernels, int length = 1024, float rate = 48000.0f, int usedBands = 24)
{
    auto samples = barkKernels (length, rate, usedBands);
    return buildVoiceKernels (kernels, 24, length, 0, rate, samples.data());
}

// One voice on a carrier, clocked the way the engine clocks them: the grains and the voice's
// table are rebuilt at every 80 Hz tick.
struct VoiceRig
{
    explicit VoiceRig (double rate = 48000.0, int block = 512, int usedBands = 24)
        : sampleRate (rate), blockSize (block)
    {
        buildBarkVoice (kernels, 1024, 48000.0f, usedBands);
        levels.fill (0.0f);
        for (int b = 0; b < 24; ++b)
            levels[(size_t) b] = 0.1f;

        carrier.prepare (rate, block);
        carrier.setKernels (&kernels);
        carrier.setBandLevels (levels.data(), 24);

        voice.prepare (rate, block);
        voice.setPitchAccumulator (&pitchAccumulator);
        pitchAccumulator.sampleRate = rate;
        pitchAccumulator.ceiling = 1.0f;
        voice.getAmpEnvelope().baseSustain = 1.0f;
        voice.getAmpEnvelope().setReleaseTime (0.05f);
        voice.getAmpEnvelope().setSync (false);

        rebuild();
    }

    // Both slots from the current levels and formant, the clock back to the start.
    void rebuild()
    {
        carrier.buildGrains (0, formant, modulation);
        carrier.buildGrains (1, formant, modulation);
        carrier.setClock (0.0f);
        carrier.setRebuildPending (false);
    }

    void start (int note, float velocity = 1.0f) { voice.start (note, velocity, 0.0f, carrier); }

    // Renders numSamples into left/right (appended).
    void render (int numSamples, std::vector<float>& left, std::vector<float>& right)
    {
        std::vector<float> blockLeft ((size_t) blockSize), blockRight ((size_t) blockSize);

        while (numSamples > 0)
        {
            const int length = std::min (numSamples, blockSize);
            std::fill (blockLeft.begin(), blockLeft.end(), 0.0f);
            std::fill (blockRight.begin(), blockRight.end(), 0.0f);
            carrier.renderUnison (0, length);

            for (int position = 0; position < length;)
            {
                if (carrier.getClock() >= 1.0f)
                {
                    carrier.flipSlot();
                    carrier.buildGrains (carrier.getCurrentSlotIndex(), formant, modulation);
                    carrier.setClock (0.0f);

                    if (voice.isSounding())
                    {
                        voice.flipTable();
                        voice.buildPeriodTable (voice.getCurrentTable(), carrier.getCurrentSlot(), carrier, voice.getLastPitch());
                    }
                }

                const int chunk = std::min (length - position,
                                            std::max (1, (int) std::ceil ((1.0f - carrier.getClock()) / carrier.getClockStep())));
                voice.setTableClock (carrier.getClock());
                voice.render (position, position + chunk, carrier, blockLeft.data(), blockRight.data(), vibrato, modWheel);
                carrier.setClock (carrier.getClock() + (float) chunk * carrier.getClockStep());
                position += chunk;
            }

            left.insert (left.end(), blockLeft.begin(), blockLeft.begin() + length);
            right.insert (right.end(), blockRight.begin(), blockRight.begin() + length);
            numSamples -= length;
        }
    }

    ScopedStaticDspTables tables;
    double sampleRate;
    int blockSize;
    VoiceKernels kernels;
    std::array<float, 64> levels {};
    CarrierSource carrier;
    NoteVoice voice;
    NoteAccumulator pitchAccumulator;
    float formant = 0.0f, modulation = 0.0f, modWheel = 0.0f;
    const float* vibrato = nullptr;
};
} // namespace test_voice
