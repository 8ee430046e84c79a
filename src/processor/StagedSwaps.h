#pragma once

#include <memory>
#include <utility>
#include <vector>

// The changes a load makes that the audio thread plays, kept back while the load runs so that
// they can all be made in one hold of the callback lock: a block then plays either the old
// program or the new one, never part of each. Each change is a callable that swaps prepared
// work in; whatever it swapped out stays with it and is freed with the list, after the lock is
// released. Work for after the swaps (telling listeners what changed) runs once the lock is
// released, in the order given.
class StagedSwaps
{
public:
    template <typename Swap>
    void add (Swap&& swap)
    {
        swaps.push_back (std::make_unique<Callable<std::decay_t<Swap>>> (std::forward<Swap> (swap)));
    }

    template <typename Work>
    void addAfterwards (Work&& work)
    {
        afterwards.push_back (std::make_unique<Callable<std::decay_t<Work>>> (std::forward<Work> (work)));
    }

    bool isEmpty() const noexcept { return swaps.empty() && afterwards.empty(); }

    // Under the callback lock: no allocation, no freeing.
    void makeSwaps()
    {
        for (auto& s : swaps)
            s->call();
    }

    void runAfterwards()
    {
        for (auto& w : afterwards)
            w->call();
    }

private:
    struct Step
    {
        virtual ~Step() = default;
        virtual void call() = 0;
    };

    template <typename Fn>
    struct Callable final : Step
    {
        explicit Callable (Fn f) : fn (std::move (f)) {}
        void call() override { fn(); }
        Fn fn;
    };

    std::vector<std::unique_ptr<Step>> swaps, afterwards;
};
