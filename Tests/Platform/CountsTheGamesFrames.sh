#!/usr/bin/env bash
# The player's last line gives the frames the game counted, also when the game quits by itself: its
# first frame (the one its pack opens in, which the player counts as loading) runs onInit, the next five
# onEnterFrame, and the fifth asks to quit. --frames 0 plays until the game quits. The screenshot asked
# for is the last frame drawn, written whether the frames ran out or the game quit first.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

mkdir -p "$work/Quitter"
echo "variable frames number 0" > "$work/Quitter/model.txt"
write_handler "$work" Quitter onEnterFrame <<'LUA'
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) == 5 then
        application.quit ( )
    end
LUA
make_user_game "$tools" "$work" Quitter || exit 1

status=0
for frames in 30 3 0; do
    shot="$work/shot-$frames.bmp"
    output=$(timeout 120 "$player" --settings "$work/settings" --size 64x48 --frames $frames --screenshot "$shot" "$work/Quitter.kpk" 2>&1)
    code=$?
    expected="game frame counter $(( frames && frames < 5 ? frames + 1 : 6 ))"
    if [ $code -ne 0 ] || ! grep -q "^QelPlayer: .*frames in .*, $expected)" <<< "$output" ||
        [ "$(head -c 2 "$shot" 2>/dev/null)" != BM ] || ! grep -qxF "Screenshot written to $shot" <<< "$output"; then
        echo "FAIL: --frames $frames: status $code, expected '$expected'"
        grep "^QelPlayer" <<< "$output"
        status=1
    fi
done
exit $status
