#!/usr/bin/env bash
# Sets up, builds the plug-in and the command-line host (not the tests), installs Orvane.vst3
# into ~/.vst3 and renders a short demo: a spoken phrase on the "Modulator" input vocoding a
# held A-minor chord, once with every setting at its default and once with the factory preset
# made for clear speech, "Leads/Clear Voice".
set -euo pipefail
cd "$(dirname "$0")/.."
# The bundle target brings its factory content (generated after it links) with it.
ORVANE_BUILD_TARGETS="Orvane_VST3 orvane_host" scripts/setup.sh build

BUNDLE=build/Orvane_artefacts/Release/VST3/Orvane.vst3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Orvane.vst3"
cp -r "$BUNDLE" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Orvane.vst3"

mkdir -p out
espeak-ng -s 140 -w out/demo-modulator.wav \
    "Orvane is a vocoder. Every word you say becomes a chord that sings."
build/tools/orvane_host --plugin "$HOME/.vst3/Orvane.vst3" \
    --modulator out/demo-modulator.wav --chord 57,60,64,69 --seconds 6 \
    --out out/orvane-demo.wav
build/tools/orvane_host --plugin "$HOME/.vst3/Orvane.vst3" --preset "Factory/Leads/Clear Voice" \
    --modulator out/demo-modulator.wav --chord 57,60,64,69 --seconds 6 \
    --out out/orvane-demo-preset.wav
