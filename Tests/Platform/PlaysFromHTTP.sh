#!/usr/bin/env bash
# The player runs the sample from its pack served over HTTP: the client's cache downloads it into the
# data folder's cache, opens it and the scene's handlers run.
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/ServerPort.sh"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$samples" > "$work/server.txt" 2>&1 &
server=$!
port=$(wait_for_port "$work/server.txt")
[ -n "$port" ] || { echo "FAIL: the HTTP server did not start"; cat "$work/server.txt"; exit 1; }

mkdir "$work/data"
output=$(timeout 120 "$player" --settings "$work/settings" --frames 300 --data "$work/data" "http://127.0.0.1:$port/QelMain.kpk" 2>&1)
code=$?
status=0
for line in "Entering scene Main" "at frame 60: x = -2" "QelPlayer: 300 frames"; do
    grep -qF -- "$line" <<< "$output" || { echo "FAIL: no line '$line'"; status=1; }
done
[ "$code" -eq 0 ] || { echo "FAIL: status $code"; status=1; }
[ "$status" -eq 0 ] || echo "$output" | grep -v '^=' | tail -30
exit $status
