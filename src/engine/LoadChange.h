#pragma once

// Marks the calling thread while a preset load or a state restore makes its own parameter
// changes: `setting` while it sets values, `telling` while it tells listeners of values it set
// earlier (a load made for the audio thread sets them all in one swap and tells afterwards).
// Changes that other threads make meanwhile are not the load's.
class LoadChange
{
public:
    enum class Kind { none, setting, telling };

    explicit LoadChange (Kind kind) noexcept;
    ~LoadChange();

    static Kind onThisThread() noexcept;

    LoadChange (const LoadChange&) = delete;
    LoadChange& operator= (const LoadChange&) = delete;

private:
    const Kind before;
};
