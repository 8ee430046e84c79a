#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite (unit, host-level and editor tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
xvfb-run -a ctest --test-dir build --output-on-failure --parallel 2
