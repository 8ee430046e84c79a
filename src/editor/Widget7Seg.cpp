/*
 * Builds the display with its digit count clamped to 0..127, the range of its std::int8_t field.
 */
#include "Widget7Seg.h"

Widget7Seg::Widget7Seg (int digitCount) : digits ((std::int8_t) juce::jlimit (0, 127, digitCount)) {}

Widget7Seg::~Widget7Seg() = default;
