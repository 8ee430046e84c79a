#pragma once

// Marks the calling thread for a scope, nesting: code deeper down the same call asks whether the
// mark is set. Each Tag is a mark of its own.
template <typename Tag>
class ThreadMark
{
public:
    ThreadMark() noexcept { ++depth(); }
    ~ThreadMark() { --depth(); }

    static bool isActiveOnThisThread() noexcept { return depth() > 0; }

    ThreadMark (const ThreadMark&) = delete;
    ThreadMark& operator= (const ThreadMark&) = delete;

private:
    static int& depth() noexcept
    {
        thread_local int marks = 0;
        return marks;
    }
};
