#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite in three builds:
#   build       plain Release (gcc): unit, host-level and validation tests (with the
#               audio-thread allocation and lock watch)
#   build-asan  AddressSanitizer + UBSan (clang -O1): unit tests, the validation suite and
#               the fuzzers, each fuzzer for ORVANE_FUZZ_SECONDS (default 30)
#   build-tsan  ThreadSanitizer (clang): the concurrency tests (names containing "Concurrent")
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="$(nproc)"
START=$(date +%s)

scripts/setup.sh build
xvfb-run -a ctest --test-dir build --output-on-failure --parallel "$JOBS"

source scripts/sanitizer-env.sh

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVANE_SANITIZE=address -DORVANE_BUILD_FUZZERS=ON -DORVANE_FUZZ_SECONDS="${ORVANE_FUZZ_SECONDS:-30}"
cmake --build build-asan --parallel "$JOBS"
xvfb-run -a ctest --test-dir build-asan --output-on-failure --parallel "$JOBS"

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=thread
cmake --build build-tsan --parallel "$JOBS" --target orvane_tests orvane_validation
ctest --test-dir build-tsan -R Concurrent --output-on-failure --parallel "$JOBS"

echo "all test runs passed in $(( ($(date +%s) - START) / 60 )) min $(( ($(date +%s) - START) % 60 )) s"
