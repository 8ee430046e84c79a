/*
 * Builds the process-wide read-only tables once and counts their users. makeTables puts the
 * wavetables and the unison phase offsets into one TableSet. buildStaticDspTables publishes that
 * set through an atomic pointer when the first user arrives, and releaseStaticDspTables deletes it
 * when the count drops back. Readers only load the pointer with acquire ordering and take no lock,
 * while the count and the pointer change only under lifetimeLock.
 */
#include "StaticDspTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
struct TableSet
{
    // owned holds the tables. slots repeats their raw pointers as the array sharedWavetables hands
    // out, and the {} leaves a slot null where it has no shape.
    std::array<std::unique_ptr<Wavetable>, numSharedWavetables> owned;
    std::array<const Wavetable*, numSharedWavetables> slots {};
    std::array<std::vector<float>, 9> offsets; // index n holds list n; index 0 unused
};

std::mutex lifetimeLock;
int users = 0; // guarded by lifetimeLock
std::atomic<int> publishedUsers { 0 };
std::atomic<TableSet*> current { nullptr };

constexpr double twoPi = 6.283185307179586476925286766559;

void normalisePeak (Wavetable& table)
{
    float peak = 0.0f;

    for (uint32_t i = 0; i < Wavetable::tableSize; ++i)
        peak = std::max (peak, std::abs (table.getSamples()[i]));

    // An all-zero table is left as it is; any other table ends with its largest magnitude at 1.
    if (peak > 0.0f)
        for (uint32_t i = 0; i < Wavetable::tableSize; ++i)
            table.getSamples()[i] *= 1.0f / peak;
}

// Additive synthesis: amplitude(h) * sin(2 pi h i / N) summed over harmonics 1..count. The
// phase h * i is reduced exactly in index space, so one sine table of N entries serves all.
template <typename Amplitude>
std::unique_ptr<Wavetable> makeAdditive (int harmonics, Amplitude amplitude)
{
    std::vector<double> sine (Wavetable::tableSize), sum (Wavetable::tableSize, 0.0);

    for (uint32_t i = 0; i < Wavetable::tableSize; ++i)
        sine[i] = std::sin (twoPi * (double) i / Wavetable::tableSize);

    for (int h = 1; h <= harmonics; ++h)
    {
        const double a = amplitude (h);

        // Zero amplitudes are skipped, so the triangle's even harmonics cost no pass over the
        // table.
        if (a == 0.0)
            continue;

        for (uint32_t i = 0; i < Wavetable::tableSize; ++i)
            sum[i] += a * sine[((uint64_t) h * i) & Wavetable::tableMask];
    }

    auto table = std::make_unique<Wavetable>();

    for (uint32_t i = 0; i < Wavetable::tableSize; ++i)
        table->getSamples()[i] = (float) sum[i];

    normalisePeak (*table);
    return table;
}

template <typename Formula>
std::unique_ptr<Wavetable> makeDirect (Formula formula)
{
    auto table = std::make_unique<Wavetable>();

    for (uint32_t i = 0; i < Wavetable::tableSize; ++i)
        table->getSamples()[i] = (float) formula ((double) i);

    return table;
}

std::unique_ptr<TableSet> makeTables()
{
    auto set = std::make_unique<TableSet>();
    constexpr double n = Wavetable::tableSize;

    set->owned[sineWavetable] = makeAdditive (1, [] (int) { return 1.0; });
    set->owned[triangleWavetable] = makeAdditive ((int) Wavetable::tableSize / 4, [] (int h)
    {
        if (h % 2 == 0)
            return 0.0;

        // Odd harmonics with alternating sign over h squared: h = 1 gives +1, h = 3 gives -1/9 and
        // h = 5 gives +1/25.
        const double sign = ((h - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
        return sign / ((double) h * h);
    });
    set->owned[raisedCosineWavetable] = makeDirect ([=] (double i) { return (1.0 - std::cos (twoPi * i / n)) * 0.5; });
    // Runs from 2^(-1/12) at index 0 to 2^(1/6 - 1/12) = 2^(1/12) at index n, a ratio spanning one
    // semitone either side of 1.
    set->owned[detuneWavetable] = makeDirect ([=] (double i) { return std::pow (2.0, i / (6.0 * n) - 1.0 / 12.0); });
    set->owned[quarterSineWavetable] = makeDirect ([=] (double i) { return std::sin (twoPi * 0.25 * i / n); });

    for (int slot = 0; slot < numSharedWavetables; ++slot)
        set->slots[(size_t) slot] = set->owned[(size_t) slot].get();

    set->offsets[1] = { 0.0f };
    set->offsets[2] = { 0.0f, 0.25f }; // the second voice starts a quarter cycle late

    // Evenly spread start phases: four voices get 0, 0.25, 0.5 and 0.75.
    for (int count = 3; count <= 8; ++count)
        for (int k = 0; k < count; ++k)
            set->offsets[(size_t) count].push_back ((float) k / (float) count);

    return set;
}
} // namespace

const std::array<float, 10> echoSyncRatios { 0.25f, 1.0f / 3.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 8.0f, 16.0f };

const Wavetable* const* sharedWavetables() noexcept
{
    // Acquire pairs with the release store in buildStaticDspTables, so a reader that sees the
    // pointer also sees the finished tables.
    auto* set = current.load (std::memory_order_acquire);
    return set != nullptr ? set->slots.data() : nullptr;
}

const float* unisonPhaseOffsets (int n) noexcept
{
    auto* set = current.load (std::memory_order_acquire);
    return set != nullptr && n >= 1 && n <= 8 ? set->offsets[(size_t) n].data() : nullptr;
}

void buildStaticDspTables()
{
    // Constructors and destructors of several instances may run on different threads at once:
    // one lock around the count and the tables keeps a free from racing a build.
    const std::lock_guard<std::mutex> lock (lifetimeLock);

    // Only the first user builds. release() passes ownership to the atomic pointer, which
    // releaseStaticDspTables later deletes.
    if (++users == 1)
        current.store (makeTables().release(), std::memory_order_release);

    // Relaxed ordering is enough here: the copy only reports the count and guards no access to the
    // tables.
    publishedUsers.store (users, std::memory_order_relaxed);
}

void releaseStaticDspTables()
{
    const std::lock_guard<std::mutex> lock (lifetimeLock);

    // A release with no user left keeps the count at zero; the exchange then yields null and
    // nothing is deleted.
    if (users <= 1)
    {
        users = 0;
        delete current.exchange (nullptr, std::memory_order_acq_rel);
    }
    else
    {
        --users;
    }

    publishedUsers.store (users, std::memory_order_relaxed);
}

int getStaticDspTableUsers() noexcept
{
    return publishedUsers.load (std::memory_order_relaxed);
}
