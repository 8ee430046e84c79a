#!/usr/bin/env bash
# Builds the AddressSanitizer/UBSan build with the libFuzzer targets and runs each fuzzer for
# a bounded time. Usage: scripts/run-fuzzers.sh [seconds per fuzzer] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-20}"
BUILD_DIR="${2:-build-asan}"

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVANE_SANITIZE=address -DORVANE_BUILD_FUZZERS=ON -DORVANE_FUZZ_SECONDS="$SECONDS_EACH"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
source scripts/sanitizer-env.sh
ctest --test-dir "$BUILD_DIR" -R '^fuzz\.' --output-on-failure --parallel "$(nproc)"
