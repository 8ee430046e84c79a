// The cost of the carrier: grain rebuilds and note voices at 48 kHz with the factory voice of
// "Modern/Bark 24".
#include "FactoryBark24.h"
#include "engine/CarrierSource.h"
#include "engine/NoteVoice.h"
#include "engine/StaticDspTables.h"
#include "engine/WideLanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Carrier
{
    Carrier()
    {
        const int bands = bark.kernels.numBands;

        for (int b = 0; b < bands; ++b)
            levels[(size_t) b] = 0.05f + 0.01f * (float) b;

        source.prepare (rate, blockSize);
        source.setKernels (&bark.kernels);
        source.setBandLevels (levels.data(), bands);
    }

    ScopedStaticDspTables tables;
    FactoryBark24 bark;
    std::array<float, 64> levels {};
    CarrierSource source;
};

void grainRebuild (benchmark::State& state)
{
    Carrier carrier;

    if (! carrier.bark.loaded)
    {
        state.SkipWithError (FactoryBark24::missing);
        return;
    }

    const auto modulation = (float) state.range (0);
    int slot = 0, step = 0;

    for (auto _ : state)
    {
        // The levels move between rebuilds, as a modulator's do: grains made from the same
        // levels again would only be kept.
        carrier.levels[0] = 0.05f + 1.0e-4f * (float) (++step % 100);
        carrier.source.buildGrains (slot ^= 1, 3.0f, modulation);
        benchmark::DoNotOptimize (carrier.source.getSlot (slot).first.getSamples());
    }
}

// One period table at a note, from grains at the default formant or at the lowest formant
// with the most modulation (the longest grains).
void periodTable (benchmark::State& state)
{
    Carrier carrier;

    if (! carrier.bark.loaded)
    {
        state.SkipWithError (FactoryBark24::missing);
        return;
    }

    const auto note = (float) state.range (0);
    const bool longGrains = state.range (1) != 0;
    wide_lanes::setAllowed (state.range (2) != 0);
    carrier.source.buildGrains (0, longGrains ? -18.0f : 0.0f, longGrains ? 19.2f : 0.0f);

    NoteVoice voice;
    voice.prepare (rate, blockSize);
    int table = 0;

    for (auto _ : state)
    {
        voice.buildPeriodTable (table ^= 1, carrier.source.getSlot (0), carrier.source, note);
        benchmark::DoNotOptimize (voice.getTable (table));
    }

    wide_lanes::setAllowed (true);

    const auto& slot = carrier.source.getSlot (0);
    state.counters["grain_samples"] = slot.first.length + (slot.single ? 0 : slot.second.length);
    state.counters["kernel_samples"] = carrier.bark.kernels.kernelLength;
}

// Renders blocks the way the engine does: the grain clock ticks every 12.5 ms, rebuilding the
// grains and every sounding voice's table; each block costs its share of those ticks.
void voiceRender (benchmark::State& state)
{
    Carrier carrier;

    if (! carrier.bark.loaded)
    {
        state.SkipWithError (FactoryBark24::missing);
        return;
    }

    const auto numVoices = (int) state.range (0);
    carrier.source.setUnisonCount ((int) state.range (1));
    // Where the CPU has no AVX2 both settings run the four-lane paths.
    wide_lanes::setAllowed (state.range (2) != 0);
    carrier.source.setUnisonDetune (0.3f);

    std::vector<std::unique_ptr<NoteVoice>> voices;
    for (int v = 0; v < numVoices; ++v)
    {
        voices.push_back (std::make_unique<NoteVoice>());
        voices.back()->prepare (rate, blockSize);
        voices.back()->getAmpEnvelope().baseSustain = 1.0f;
    }

    carrier.source.buildGrains (0, 0.0f, 0.0f);
    carrier.source.buildGrains (1, 0.0f, 0.0f);
    carrier.source.setClock (0.0f);

    for (int v = 0; v < numVoices; ++v)
        voices[(size_t) v]->start (48 + 5 * v, 0.8f, 0.0f, carrier.source);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    auto& source = carrier.source;

    for (auto _ : state)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        source.renderUnison (0, blockSize);

        for (int position = 0; position < blockSize;)
        {
            if (source.getClock() >= 1.0f)
            {
                source.flipSlot();
                source.buildGrains (source.getCurrentSlotIndex(), 0.0f, 0.0f);
                source.setClock (0.0f);

                for (auto& voice : voices)
                {
                    voice->flipTable();
                    voice->buildPeriodTable (voice->getCurrentTable(), source.getCurrentSlot(), source, voice->getLastPitch());
                }
            }

            const int chunk = std::min (blockSize - position, std::max (1, (int) std::ceil ((1.0f - source.getClock()) / source.getClockStep())));

            for (auto& voice : voices)
            {
                voice->setTableClock (source.getClock());
                voice->render (position, position + chunk, source, left.data(), right.data(), nullptr, 0.0f);
            }

            source.setClock (source.getClock() + (float) chunk * source.getClockStep());
            position += chunk;
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    wide_lanes::setAllowed (true);

    state.SetItemsProcessed (state.iterations() * blockSize);
    // Share of one core at 48 kHz: seconds of CPU per second of audio.
    state.counters["realtime_load"] = benchmark::Counter ((double) blockSize / rate,
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The unison curves of one block: three oscillators at the default pan, steady or drifting.
void unisonCurves (benchmark::State& state)
{
    ScopedStaticDspTables tables;
    CarrierSource source;
    source.prepare (rate, blockSize);
    source.setUnisonCount (3);
    source.setUnisonMode ((int) state.range (0));
    source.setUnisonDetune (0.1f);
    source.setUnisonPan (0.5f);
    wide_lanes::setAllowed (state.range (1) != 0);

    for (auto _ : state)
    {
        source.renderUnison (0, blockSize);
        benchmark::DoNotOptimize (source.getUnisonLeftGain (2));
        benchmark::ClobberMemory();
    }

    wide_lanes::setAllowed (true);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (unisonCurves)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->ArgNames ({ "drift", "wide" })->Unit (benchmark::kMicrosecond);
BENCHMARK (grainRebuild)->Arg (0)->Arg (7)->ArgName ("formantMod")->Unit (benchmark::kMicrosecond);
BENCHMARK (periodTable)->ArgsProduct ({ { 48, 60, 66, 67, 72, 84, 96, 127 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "note", "longGrains", "wide" })->Unit (benchmark::kMicrosecond);
BENCHMARK (voiceRender)->ArgsProduct ({ { 1, 8 }, { 1, 3, 8 }, { 0, 1 } })->ArgNames ({ "voices", "unison", "wide" })->Unit (benchmark::kMicrosecond);
