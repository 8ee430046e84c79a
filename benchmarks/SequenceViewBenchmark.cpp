#include "sequence_editor/SequenceView.h"

#include <benchmark/benchmark.h>

namespace
{
// A sequence of `frames` frames of 257 bins (the import's layout at 44.1 kHz) with a moving
// formant, so every column has something to find.
Sequence importedLayout (int frames)
{
    Sequence s;
    s.frames = frames;
    s.bins = 257;
    s.binSpacing = 86.13281f;
    s.framePeriod = 12.5f;
    s.levels.resize ((size_t) frames * 257);

    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < 257; ++k)
            s.levels[(size_t) f * 257 + (size_t) k] = (std::uint8_t) (40 + (k * 3 + f) % 180);

    s.trimEnd = s.loopEnd = frames;
    return s;
}

// Rebuilding the plot's cached image at the window's default size (the plot is about 916 x 412
// pixels there): a 5-second sequence (arg 0) and a 20-minute import seen whole (arg 1), as a
// spectrogram and (arg 2 = 1) as a waterfall. This runs on every zoom, scroll and brush dab.
void rebuildPlot (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    auto sequence = importedLayout (state.range (0) == 0 ? 400 : 96000);
    SequenceView view;
    view.isWaterfall = state.range (1) != 0;
    view.setSize (916, 456);
    view.setSequence (&sequence);

    for (auto _ : state)
    {
        view.rebuildImage();
        benchmark::DoNotOptimize (view.getCachedImage().getPixelAt (10, 10));
    }

    view.setSequence (nullptr);
}
} // namespace

BENCHMARK (rebuildPlot)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Unit (benchmark::kMillisecond);
