#!/usr/bin/env bash
# The player in an SDL2 window (offscreen video driver: no display) runs 300 frames of the sample and
# its last frame reads back the same pixels as the headless player's.
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # name, extra options...
    local name=$1
    shift
    output=$(timeout 120 "$player" --settings "$work/settings" "$@" --frames 300 --size 64x48 --data "$samples" --startup "$samples/QelStartup.kpk" \
        --screenshot "$work/$name.bmp" "$samples/QelMain.kpk" 2>&1)
    if [ $? -ne 0 ] || ! grep -q "QelPlayer: 300 frames" <<< "$output" || ! grep -q "Loaded game 'Hello'" <<< "$output"; then
        echo "FAIL: the $name player did not run 300 frames of the sample"
        echo "$output" | tail -20
        exit 1
    fi
}

run headless
SDL_VIDEODRIVER=offscreen run window --window
# The pixels after the 54-byte headers.
if ! cmp -s <(tail -c +55 "$work/headless.bmp") <(tail -c +55 "$work/window.bmp"); then
    echo "FAIL: the window's frame differs from the headless frame"
    exit 1
fi
echo "the window's last frame matches the headless frame ($(stat -c %s "$work/window.bmp") bytes)"
