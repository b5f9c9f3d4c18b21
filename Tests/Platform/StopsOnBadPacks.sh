#!/usr/bin/env bash
# The player stops with a clear line and a failure status, never waiting, on a missing, corrupt or
# game-less main pack, a text file named as a pack, a server that refuses the connection, or one outside the
# data folder (the error names the cause), given alone or after the startup pack (the refused server alone:
# after the startup pack its game keeps waiting for the download).
set -uo pipefail
player=$1 qelpack=$2 samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Packs open only from inside the data folder (or its cache folder).
cp "$samples/QelStartup.kpk" "$work/QelStartup.kpk"
head -c 100 "$samples/QelMain.kpk" > "$work/Corrupt.kpk"
echo "a text file that only has the name of a pack" > "$work/Text.kpk"
mkdir -p "$work/Gameless/Resources"
echo "nothing to run" > "$work/Gameless/Resources/Notes.txt"
"$qelpack" build "$work/Gameless" "$work/Gameless.kpk" > /dev/null || exit 1

status=0
check() { # pack, expected line[, "alone": without the startup pack, whose game waits for a download]
    local startups=("" "--startup $work/QelStartup.kpk")
    [ "${3:-}" = alone ] && startups=("")
    for startup in "${startups[@]}"; do
        # shellcheck disable=SC2086
        output=$(timeout 60 "$player" --settings "$work/settings" --frames 30 --data "$work" $startup "$1" 2>&1)
        code=$?
        if [ "$code" -ne 1 ] || ! grep -qF -- "$2" <<< "$output" || ! grep -qF "QelPlayer: the engine stopped" <<< "$output"; then
            echo "FAIL: $1 ${startup:+(after the startup pack)}: status $code, expected the line '$2'"
            echo "$output" | tail -20
            status=1
        fi
    done
}
check "$work/Missing.kpk" "Error: file://$work/Missing.kpk cannot be found"
check "$work/Corrupt.kpk" "Error: file://$work/Corrupt.kpk failed to load"
check "$work/Text.kpk" "Error: file://$work/Text.kpk failed to load"
check "$work/Gameless.kpk" "Error: Cannot load Application : Games/"
check "http://127.0.0.1:1/QelMain.kpk" "Error: http://127.0.0.1:1/QelMain.kpk cannot be downloaded: Cannot connect to 127.0.0.1:1: Connection refused" alone
check "$samples/QelMain.kpk" "Warning: Cache : '$samples/QelMain.kpk' is outside the game's folders"
check "$samples/QelMain.kpk" "Error: file://$samples/QelMain.kpk cannot be opened: it lies outside the game's data and cache folders"
# "QelClient.log" holds the whole run: from the kernel's first lines to its shutdown's last ones.
head -n 2 "$work/QelClient.log" | grep -q "QelKernel initialized" || { echo "FAIL: the log does not begin with the kernel's start"; status=1; }
tail -n 3 "$work/QelClient.log" | grep -q "Temporary Scenes (0) :" || { echo "FAIL: the log does not end with the kernel's shutdown"; status=1; }
grep -qF "XXX file://$samples/QelMain.kpk cannot be opened" "$work/QelClient.log" || { echo "FAIL: the log lacks the run's error"; status=1; }
exit $status
