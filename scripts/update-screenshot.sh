#!/usr/bin/env bash
# Regenerates the README's picture of the editor, docs/main-editor.png: runs the click-through
# test's screenshot case on the test display against a configured and built "build" folder
# (see README) and copies the main editor's screenshot. The other screenshots stay in
# build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target orvane_tests Orvane_VST3
scripts/with-display.sh build/tests/orvane_tests --gtest_filter='ClickThroughDesktop.ScreenshotsOfTheEditorAndEveryEffectPanel'
mkdir -p docs
cp build/screenshots/main-editor.png docs/main-editor.png
echo "docs/main-editor.png updated"
