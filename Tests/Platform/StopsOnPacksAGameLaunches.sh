#!/usr/bin/env bash
# A running game that launches a pack the player cannot run stops the player with the real cause: a
# file inside the data folder that is not a pack, or a pack cut short, failed to load; a pack outside
# the data folder lies outside it; a missing one cannot be found.
set -uo pipefail
player=$1 tools=$2 samples=$3
source "$(dirname "$0")/UserGame.sh"

echo "a text file that only has the name of a pack" > "$work/Text.kpk"
head -c 100 "$samples/QelMain.kpk" > "$work/Corrupt.kpk"
status=0
check() { # name, launched URI, expected line
    mkdir -p "$work/$1/Launcher"
    write_handler "$work/$1" Launcher onInit <<LUA
    log.message ( "Launching: ", system.launch ( "$2", "none" ) )
LUA
    make_user_game "$tools" "$work/$1" Launcher || exit 1
    output=$(timeout 60 "$player" --settings "$work/settings" --size 64x48 --frames 10 --data "$work" "$work/$1/Launcher.kpk" 2>&1)
    code=$?
    if [ $code -ne 1 ] || ! grep -qxF -- "$3" <<< "$output" || ! grep -qF "QelPlayer: the engine stopped" <<< "$output" ||
        [ "$(grep -c "^Error: " <<< "$output")" -ne 1 ]; then
        echo "FAIL: $1: status $code, expected the one error '$3'"
        grep "^Error: \|^Warning: \|Packfile" <<< "$output"
        status=1
    fi
}
check text "file://$work/Text.kpk" "Error: file://$work/Text.kpk failed to load"
check corrupt "file://$work/Corrupt.kpk" "Error: file://$work/Corrupt.kpk failed to load"
check outside "file://$samples/QelMain.kpk" "Error: file://$samples/QelMain.kpk cannot be opened: it lies outside the game's data and cache folders"
check missing "file://$work/Missing.kpk" "Error: file://$work/Missing.kpk cannot be found"
exit $status
