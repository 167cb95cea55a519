#!/bin/sh
# Installs what is missing, builds, and runs the emulator on the given ROM.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ $# -lt 1 ]; then
  echo "usage: scripts/run.sh ROM" >&2
  exit 2
fi
exec ./build/marvelo-headless "$1" --frames 600
