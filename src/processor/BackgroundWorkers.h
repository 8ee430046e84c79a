#pragma once

namespace orv
{
// Threads that run this module's code after whoever started them has gone: the sequence
// editor's audio-file imports end on their own once cancelled, and nobody joins them. A host
// may unload the module as soon as its last processor is deleted, so that processor waits for
// them (bounded); deleting an editor never waits.
class BackgroundWorkers
{
public:
    // Counts a worker about to start; every begin() is matched by one end(): the worker's
    // last act, or the starter's when the thread did not start.
    static void begin();
    static void end();

    static int running();

    // Waits until no worker runs; false when some still run after `timeoutMs`.
    static bool waitForAll (int timeoutMs);

    // Held by every processor for its lifetime; the last one to go waits for the workers.
    class ProcessorScope
    {
    public:
        ProcessorScope();
        ~ProcessorScope();

        ProcessorScope (const ProcessorScope&) = delete;
        ProcessorScope& operator= (const ProcessorScope&) = delete;
    };

    // How long the last processor waits: a cancelled import stops at its next frame, well
    // within this even on a loaded machine.
    static constexpr int unloadWaitMs = 10000;
};
} // namespace orv
