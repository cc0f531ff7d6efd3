#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils imagemagick libxtst-dev
    fonts-inter fonts-roboto-unhinted
    clang libclang-rt-14-dev clang-format
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
