#pragma once

// Marks the calling thread while it reports parameter values again that are already set, so
// that a host hears of values it missed. Listeners that act on changes (the modified flag, the
// echo link) skip reports made under it: nothing changed.
class ParameterRepeat
{
public:
    ParameterRepeat() noexcept;
    ~ParameterRepeat();

    static bool isActiveOnThisThread() noexcept;

    ParameterRepeat (const ParameterRepeat&) = delete;
    ParameterRepeat& operator= (const ParameterRepeat&) = delete;
};
