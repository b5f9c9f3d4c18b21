#!/usr/bin/env bash
# Builds the player and the sample packs as the run command uses them: an ordinary per-file Release
# build, so a source that compiles only inside a unity file fails here too. With --all, everything is
# built that way, the test suites, tools and benchmarks included (CI does this once per run).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = --all ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=ON -DQUORIN_BENCH=ON >/dev/null
  cmake --build build/release -j "$(nproc)"
else
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF >/dev/null
  cmake --build build/release -j "$(nproc)" --target QelPlayer QelSample
fi
