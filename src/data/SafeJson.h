#pragma once

#include <juce_core/juce_core.h>

// Parses JSON read from a file anyone may hand the plug-in. Refuses, before parsing, text that
// is not UTF-8, is larger than maxJsonBytes, nests arrays and objects deeper than maxJsonDepth
// (JUCE's parser recurses once per level) or holds a number with more than 18 digits in a row
// (which JUCE's parser would overflow), so hostile metadata cannot exhaust the stack or memory.
// False when refused or when the text is not valid JSON.
bool parseJsonSafely (const void* utf8, size_t size, juce::var& result);
bool parseJsonSafely (const juce::MemoryBlock& utf8, juce::var& result);

constexpr size_t maxJsonBytes = (size_t) 32 * 1024 * 1024;
constexpr int maxJsonDepth = 128;

// Numbers from parsed JSON, converted without undefined behaviour for any value (strings,
// huge or non-finite numbers): out-of-range values are clamped, non-numbers give `fallback`.
int jsonToInt (const juce::var& value, int fallback = 0) noexcept;
double jsonToDouble (const juce::var& value, double fallback = 0.0) noexcept;
bool jsonIsNumber (const juce::var& value) noexcept;

// True only for a JSON object ({...}); juce::var counts arrays as objects too.
bool jsonIsObject (const juce::var& value) noexcept;
