#!/usr/bin/env bash
# A "Default.ogg" beside the main pack plays before the game goes on, the log saying that it plays and
# when it ended, and the game then runs its frames; a damaged one is skipped with a line and the game
# runs as without it.
set -uo pipefail
player=$1 qelmovie=$2 samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$samples/QelMain.kpk" "$work/QelMain.kpk"

run() { # expected lines, in their order
    local output code expected
    output=$(timeout 120 "$player" --settings "$work/settings" --frames 3 "$work/QelMain.kpk" 2>&1)
    code=$?
    for expected in "$@"; do
        if [ "$code" -ne 0 ] || ! grep -qE -- "$expected" <<< "$output"; then
            echo "FAIL: status $code, expected '$expected'"
            echo "$output" | tail -20
            return 1
        fi
        # What follows the line.
        output=$(tail -n +$(($(grep -nE -m1 -- "$expected" <<< "$output" | cut -d: -f1) + 1)) <<< "$output")
    done
}

status=0
# Ten frames at ten a second: the movie holds the game about a second, which the log says.
"$qelmovie" "$work/Default.ogg" bar 64 32 10 10 > /dev/null || exit 1
run "^Startup movie $work/Default.ogg plays: the game waits until it ends \(a key, click or touch skips it\)$" \
    "^Startup movie ended after [0-9]+\.[0-9] s: the game goes on$" "^QelPlayer: 3 frames" || status=1
echo "not a movie" > "$work/Default.ogg"
run "^Warning: cannot play the movie $work/Default.ogg" "^QelPlayer: 3 frames" || status=1
exit $status
