#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite in three builds:
#   build       plain Release (gcc): unit, host-level and validation tests (with the
#               audio-thread allocation and lock watch), the click-through test of the built
#               bundle in a real window, which writes build/screenshots/; the benchmarks are
#               built too. Then each test program once more, whole in one process, while
#               build-asan compiles
#   build-asan  AddressSanitizer + UBSan (clang -O1): unit tests, the validation suite at
#               48 kHz (the editor-open cases among them), and the fuzzers, each for
#               ORVANE_FUZZ_SECONDS (default 30); not the factory preset level table, which
#               measures the same figures as the plain build at ten times the cost, nor the
#               click-through test and the tests that only render images for review
#   build-tsan  ThreadSanitizer (clang): the concurrency tests (names containing
#               "Concurrent"), two cases of each processing matrix and the host-level
#               state-restore tests
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="$(nproc)"
START=$(date +%s)
phase() { echo "== $1, at $(( $(date +%s) - START )) s"; }

phase "set-up and plain build"
scripts/setup.sh build -DORVANE_BUILD_BENCHMARKS=ON
phase "plain build: tests"
scripts/with-display.sh ctest --test-dir build --no-tests=error --output-on-failure --parallel "$JOBS"

# ctest runs each test in a process of its own; a developer runs a whole program in one. Each
# program once more that way, so that no test depends on what another left in the process. Then,
# as root, the read-only file tests once more as an ordinary user (file permissions do not bind
# root). These runs keep about one core busy: they go on while the AddressSanitizer build
# compiles, and their output is shown when both are done.
whole_programs() {
    for program in build/tests/orvane_tests build/tests/validation/orvane_validation; do
        scripts/with-display.sh "$program" --gtest_brief=1 || return 1
    done

    scripts/run-read-only-tests.sh build
}

phase "plain build: whole programs, meanwhile the AddressSanitizer build"
whole_programs > build/whole-programs.log 2>&1 &
WHOLE_PROGRAMS=$!

source scripts/sanitizer-env.sh

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVANE_SANITIZE=address -DORVANE_BUILD_FUZZERS=ON -DORVANE_FUZZ_SECONDS="${ORVANE_FUZZ_SECONDS:-30}"
ASAN_BUILD_RESULT=0
cmake --build build-asan --parallel "$JOBS" || ASAN_BUILD_RESULT=$?

WHOLE_PROGRAMS_RESULT=0
wait "$WHOLE_PROGRAMS" || WHOLE_PROGRAMS_RESULT=$?
echo "== each program of the plain build whole in one process, and the read-only file tests"
cat build/whole-programs.log

if [ "$WHOLE_PROGRAMS_RESULT" -ne 0 ]; then
    echo "a whole-program run failed" >&2
    exit "$WHOLE_PROGRAMS_RESULT"
fi

if [ "$ASAN_BUILD_RESULT" -ne 0 ]; then
    exit "$ASAN_BUILD_RESULT"
fi

phase "AddressSanitizer build: tests"
scripts/with-display.sh ctest --test-dir build-asan --no-tests=error --output-on-failure --parallel "$JOBS" \
    -E 'Matrix.*(44100|96000)Hz|FactoryPresetLevels|ClickThroughDesktop|RackReview|SequenceEditorRender|ForReview'

phase "ThreadSanitizer build"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_SANITIZE=thread
cmake --build build-tsan --parallel "$JOBS" --target orvane_tests orvane_validation
phase "ThreadSanitizer build: tests"
scripts/with-display.sh ctest --test-dir build-tsan --no-tests=error --output-on-failure --parallel "$JOBS" \
    -R 'Concurrent|ProcessingMatrix.*48000Hz_(64|varying)|HostedMatrix.*48000Hz_(256|varying)|HostLevel.*(Restor|StateRoundTrip)'

echo "all test runs passed in $(( ($(date +%s) - START) / 60 )) min $(( ($(date +%s) - START) % 60 )) s"
