#pragma once

// Marks the calling thread while a preset load or a state restore sets parameter values of its
// own. Values that other threads set meanwhile are not the load's.
class LoadChange
{
public:
    LoadChange() noexcept;
    ~LoadChange();

    static bool isActiveOnThisThread() noexcept;

    LoadChange (const LoadChange&) = delete;
    LoadChange& operator= (const LoadChange&) = delete;
};
