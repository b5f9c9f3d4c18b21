#!/usr/bin/env bash
# Builds the player and the sample packs as the run command uses them: an ordinary per-file Release
# build, so a source that compiles only inside a unity file fails here too.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target QelPlayer QelSample
