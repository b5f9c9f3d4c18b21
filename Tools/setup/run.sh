#!/usr/bin/env bash
# Sets up, builds and runs the engine's player headless on the sample game.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

bash Tools/setup/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target QelPlayer QelSample
samples="$root/build/release/Samples"
exec build/release/Platform/QelPlayer --frames 300 --data "$samples" --startup "$samples/QelStartup.kpk" "$samples/QelMain.kpk" "$@"
