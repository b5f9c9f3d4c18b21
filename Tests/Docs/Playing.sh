#!/usr/bin/env bash
# Runs the headless testing section of docs/Playing.md as a reader would: the guide's game first (every
# "sh" block of docs/MakingAGame.md), then the section's "sh" blocks in its folder, with this build's
# tools and player on the path. The game must paint its crate, press its own key, click its HUD's
# button with the virtual mouse, count its timer's ticks, save and quit by itself with status 0.
set -uo pipefail
playing=$1 guide=$2 tools=$3 platform=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/Support.sh"
awk '/^## Testing a game headless$/ { p = 1; next } /^## / { p = 0 } p' "$playing" | sh_blocks > "$work/section.sh"
if [ ! -s "$work/section.sh" ]; then
    echo "FAIL: no commands found in the section"
    exit 1
fi
run_guide "$guide" "$tools" "$platform" "$work"
cd "$work/MyGame"
if ! output=$(bash -e "$work/section.sh" 2>&1); then
    echo "FAIL: the section's commands stopped"
    echo "$output" | tail -30
    exit 1
fi
fail() { echo "FAIL: $1"; echo "$output" | tail -20; exit 1; }
grep -qF "QelPlayer: the game quit" <<< "$output" || fail "the game did not quit by itself"
log=QelClient.log
grep -qF "Spinner turns at -90 degrees a second" "$log" || fail "the key handler did not run"
grep -qF "Spinner turns at -180 degrees a second" "$log" || fail "the virtual mouse did not click the HUD's button"
ticks=$(sed -n 's/.*A second of game time: \([0-9]*\) ticks.*/\1/p' "$log" | tail -1)
# A timer ticks at most once a frame and drops the rest of its period, and a frame's game time is at
# most 0.1 s: ten ticks with short frames, never fewer than five with slow ones (one more may still be on
# its way to the handler when the second is counted).
[ -n "$ticks" ] && [ "$ticks" -ge 4 ] && [ "$ticks" -le 10 ] || fail "the timer ticked '$ticks' times in a second"
[ -n "$(ls Saves/00000001)" ] || fail "nothing was saved in Saves/00000001"
# The middle of the picture is the crate, painted green.
read -r r g b <<< "$(bmp_pixel Painted.bmp 160 120)"
[ "$g" -gt $((r + 20)) ] && [ "$g" -gt $((b + 20)) ] || fail "the crate is not painted green ($r $g $b)"
echo "the section's game tests itself headless"
