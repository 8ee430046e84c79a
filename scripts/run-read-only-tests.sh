#!/usr/bin/env bash
# File permissions do not bind root, so the tests of read-only files and folders skip when root
# runs them. Run by root, this runs them once more as an ordinary user (uid 65534). That user
# may not reach the checkout (a CI machine's may be private to root), so it runs a copy of the
# test program from a fresh folder that user can read, with a home and a temporary folder of
# its own there. It fails when they cannot be run as another user, and when fewer than
# MIN_PASSED of them pass: gtest alone passes a filter that matches nothing, and tests that skip.
# Usage: scripts/run-read-only-tests.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
RUNNER=65534
FILTER='*ReadOnly*:ResourceFile.OpenFailuresCarryTheirMessages'
MIN_PASSED=7 # the tests FILTER matches; raise it with them

if [ "$(id -u)" -ne 0 ]; then
    echo "read-only tests: already run as $(id -un) with the others"
    exit 0
fi

if ! command -v setpriv > /dev/null; then
    echo "read-only tests cannot be run as uid $RUNNER: setpriv (util-linux) is missing" >&2
    exit 1
fi

# The test program links the plug-in's code statically and loads only system libraries, and
# these tests make their own files, so the program is all they need from the build folder.
COPY="$(mktemp -d)"
trap 'rm -rf "$COPY"' EXIT
chmod 755 "$COPY"
cp "$BUILD/tests/orvane_tests" "$COPY/"
mkdir "$COPY/home" "$COPY/tmp"
chown "$RUNNER:$RUNNER" "$COPY/home" "$COPY/tmp"

as_runner() { setpriv --reuid="$RUNNER" --regid="$RUNNER" --clear-groups "$@"; }

if ! as_runner test -x "$COPY/orvane_tests"; then
    echo "read-only tests cannot be run as uid $RUNNER: it cannot reach $COPY" >&2
    exit 1
fi

echo "read-only tests, as uid $RUNNER from $COPY:"
cd "$COPY"
as_runner env HOME="$COPY/home" TMPDIR="$COPY/tmp" ./orvane_tests --gtest_filter="$FILTER" --gtest_color=no | tee "$COPY/output"

# gtest ends with "[  PASSED  ] N tests.", skipped tests not counted.
PASSED="$(sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\..*/\1/p' "$COPY/output")"

if [ "${PASSED:-0}" -lt "$MIN_PASSED" ]; then
    echo "read-only tests: ${PASSED:-0} passed as uid $RUNNER, fewer than the $MIN_PASSED expected;" \
         "the filter '$FILTER' no longer finds them all, or some of them skipped" >&2
    exit 1
fi

echo "read-only tests: $PASSED passed as uid $RUNNER (at least $MIN_PASSED expected)"
