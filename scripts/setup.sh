#!/usr/bin/env bash
# Installs what building Orvane needs on Debian 12, then configures and builds it.
# Usage: scripts/setup.sh [build-dir] [extra cmake options...]   (default: build)
# With ORVANE_BUILD_TARGETS set (target names separated by spaces) only those are built.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
shift || true

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source juce-tools
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    espeak-ng xvfb xauth util-linux openbox xdotool x11-utils imagemagick
    fonts-roboto-unhinted fonts-liberation2
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
TARGETS=()
for t in ${ORVANE_BUILD_TARGETS:-}; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${TARGETS[@]}"
