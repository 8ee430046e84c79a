#pragma once

// The compressor's static gain computer: the gain change in dB (0 or below) for a detector
// level, with a quadratic soft knee of kneeDb centred on the threshold. The compressor and its
// curve display share it, so the curve drawn is the curve applied.
float compressorGainDb (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept;
