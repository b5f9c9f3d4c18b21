#!/usr/bin/env bash
# Builds the player, the tools and the sample packs as the run command uses them: a Release build in unity
# files, without the tests and benchmarks, so a newcomer sees the game in a few minutes. (CI checks that
# every source also compiles on its own: Tools/setup/check-per-file.py.)
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIN_UNITY=ON -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target QelPlayer QelSample QelShowcase qelsign
