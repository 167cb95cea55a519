#!/bin/bash
# Prints the rows of the approved-picture table in tests/games/games_test.cpp as the current
# build gives them, to paste over the table once the pictures have been compared with the peer.
# usage: tests/games/print_hashes.sh [BUILD_FOLDER]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
ninja -C "$build" test_games >/dev/null
MARVELO_PRINT_GAME_HASHES=1 "$build/tests/test_games" --gtest_brief=1 | grep '^    {'
