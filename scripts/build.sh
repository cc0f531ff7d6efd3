#!/usr/bin/env bash
# Builds the plug-in in Release and installs the VST3 bundle into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/release}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DK417_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" --config Release -j "$JOBS"
cmake --install "$BUILD_DIR" --config Release
