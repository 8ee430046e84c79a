#pragma once

#include <atomic>

// The limiter's read-outs as they cross from the audio thread to the editor without a lock.
// The peaks and the overshoot are maxima held until read: the audio thread raises them with a
// compare-and-swap loop and the reader takes them with one exchange to 0, so a peak between
// two reads is never lost and never counted twice. The reduction is a plain current value.
class LimiterMeter
{
public:
    // Audio thread, once per processed span.
    void publish (float peakLeft, float peakRight, float overshoot, float reductionDb) noexcept
    {
        raiseTo (meterPeakLeft, peakLeft);
        raiseTo (meterPeakRight, peakRight);
        raiseTo (meterOvershoot, overshoot);
        meterReductionDb.store (reductionDb, std::memory_order_relaxed);
    }

    // Any thread: takes the held maxima (leaving 0) and reads the current reduction.
    void take (float& peakLeft, float& peakRight, float& overshoot, float& reductionDb) noexcept
    {
        peakLeft = meterPeakLeft.exchange (0.0f);
        peakRight = meterPeakRight.exchange (0.0f);
        overshoot = meterOvershoot.exchange (0.0f);
        reductionDb = meterReductionDb.load (std::memory_order_relaxed);
    }

    static void raiseTo (std::atomic<float>& held, float value) noexcept
    {
        float current = held.load();

        while (value > current && ! held.compare_exchange_weak (current, value))
        {
        }
    }

private:
    std::atomic<float> meterPeakLeft { 0.0f }, meterPeakRight { 0.0f }, meterOvershoot { 0.0f };
    std::atomic<float> meterReductionDb { 0.0f };
};
