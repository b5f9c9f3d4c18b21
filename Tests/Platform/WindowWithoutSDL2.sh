#!/usr/bin/env bash
# SDL2 loads only for a window: with a broken SDL2 library first on the search path the headless
# player still runs, and the windowed one says why it has no window and fails without crashing.
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lib"
: > "$work/lib/libSDL2-2.0.so.0"

run() {
    LD_LIBRARY_PATH="$work/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" timeout 120 "$player" --settings "$work/settings" "$@" --frames 2 \
        --size 64x48 --data "$samples" "$samples/QelMain.kpk" 2>&1
}

output=$(run)
if [ $? -ne 0 ] || ! grep -q "QelPlayer: 2 frames" <<< "$output"; then
    echo "FAIL: the headless player needed SDL2"
    echo "$output" | tail -20
    exit 1
fi
output=$(SDL_VIDEODRIVER=offscreen run --window)
status=$?
if [ $status -ne 1 ] || ! grep -q "SDL host: no SDL2 library (.*libSDL2-2.0.so.0" <<< "$output" ||
    ! grep -q "QelPlayer: cannot make an OpenGL ES context" <<< "$output"; then
    echo "FAIL: the windowed player without SDL2 exited with $status"
    echo "$output" | tail -20
    exit 1
fi
echo "headless runs without SDL2; the window fails cleanly: $(grep -o 'SDL host: no SDL2 library.*' <<< "$output" | head -1)"
