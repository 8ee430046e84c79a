#pragma once

#include <cstddef>
#include <cstdint>

// libFuzzer calls this once per input.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
