#!/bin/sh
# Installs what is missing, builds, and runs the emulator on the given ROM, or on the colour demo.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
rom=${1:-build/demo/demo.gb}
exec ./build/marvelo "$rom"
