#pragma once

#include <cstdlib>
#include <string>

// Sets (or, given null, clears) an environment variable for as long as it lives, then puts
// back what was there.
struct ScopedEnvironment
{
    ScopedEnvironment (const char* variable, const char* value) : name (variable)
    {
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    const char* name;
    std::string previous;
    bool hadValue = false;
};
