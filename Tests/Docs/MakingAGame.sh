#!/usr/bin/env bash
# Runs the guide to making a game as a reader would: every "sh" block of docs/MakingAGame.md in order,
# in one shell, from an empty folder, with this build's tools and player on the path in place of the
# guide's "setup" block (the window block is shown, not run). The game it makes must run, and its
# last frame must show the crate, red, in the middle of the sky; a picture its script makes must start with
# the colour the guide gives; its ball must land and its ray meet the ground.
set -uo pipefail
guide=$1 tools=$2 platform=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/Support.sh"
run_guide "$guide" "$tools" "$platform" "$work"
shot="$work/MyGame/Shot.bmp"
log="$work/MyGame/QelClient.log"
for line in "Entering the scene: Main" "Showing the HUD: true" "A new picture's colour: 68 68 68 204"; do
    if ! grep -qF "$line" "$log"; then
        echo "FAIL: the game's log lacks '$line'"
        tail -30 "$log"
        exit 1
    fi
done
# The physics section's ball lands on the ground and the ray below it names the ground's surface.
for line in "The ball rests at height 0.5" "Below it: Ground, surface 7"; do
    if ! grep -qF "$line" "$work/MyGame/BallGame/QelClient.log"; then
        echo "FAIL: the ball game's log lacks '$line'"
        grep -F "Watcher" "$work/MyGame/BallGame/QelClient.log" | tail -10
        exit 1
    fi
done
if [ ! -s "$shot" ]; then
    echo "FAIL: no picture was written"
    exit 1
fi
# The middle pixel is the crate's (red, not the sky's blue), a pixel near the bottom left corner is the
# sky's.
read -r r g b <<< "$(bmp_pixel "$shot" 160 120)"
if [ "$r" -le $((b + 40)) ] || [ "$r" -le $((g + 40)) ]; then
    echo "FAIL: the middle of the picture is not the red crate ($r $g $b)"
    exit 1
fi
read -r r g b <<< "$(bmp_pixel "$shot" 4 235)"
if [ "$b" -le "$r" ]; then
    echo "FAIL: the corner of the picture is not the sky ($r $g $b)"
    exit 1
fi
echo "the guide's game runs and shows its crate"
