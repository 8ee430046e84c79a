#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of their own and runs each one for a
# bounded time. Usage: scripts/run-fuzzers.sh [seconds per fuzzer] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-20}"
BUILD_DIR="${2:-build-fuzz}"

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVANE_BUILD_FUZZERS=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_FUZZ_SECONDS="$SECONDS_EACH"
cmake --build "$BUILD_DIR" --parallel 3 --target \
    orvane_fuzz_seeds orvane_fuzz_resource_file orvane_fuzz_sequence_blob orvane_fuzz_bank_metadata
ctest --test-dir "$BUILD_DIR" -R '^fuzz\.' --output-on-failure --parallel 3
