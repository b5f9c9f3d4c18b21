#!/usr/bin/env bash
# A "Default.ogg" beside the main pack plays before the game goes on, and the game then runs its frames;
# a damaged one is skipped with a line and the game runs as without it.
set -uo pipefail
player=$1 qelmovie=$2 samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$samples/QelMain.kpk" "$work/QelMain.kpk"

run() { # expected line
    local output code
    output=$(timeout 120 "$player" --settings "$work/settings" --frames 3 "$work/QelMain.kpk" 2>&1)
    code=$?
    if [ "$code" -ne 0 ] || ! grep -qF -- "$1" <<< "$output"; then
        echo "FAIL: status $code, expected '$1'"
        echo "$output" | tail -20
        return 1
    fi
}

status=0
"$qelmovie" "$work/Default.ogg" bar 64 32 10 10 > /dev/null || exit 1
run "QelPlayer: 3 frames" || status=1
echo "not a movie" > "$work/Default.ogg"
run "Warning: cannot play the movie $work/Default.ogg" || status=1
exit $status
