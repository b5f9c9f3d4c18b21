#!/usr/bin/env bash
# A player asked to quit while its pack is still on its way (a server that never answers) ends as asked,
# with status 0 and a line that says the game never ran: in a window without --frames, headless with
# --frames 0 (until the game quits) and with a count of frames alike.
set -uo pipefail
player=$1
source "$(dirname "$0")/UserGame.sh"
source "$(dirname "$0")/ServerPort.sh"
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

# Takes every connection and never answers.
python3 -u -c '
import socket
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print("port", listener.getsockname()[1])
held = []
while True:
    held.append(listener.accept())
' > "$work/server.txt" 2>&1 &
server=$!
port=$(wait_for_port "$work/server.txt")
[ -n "$port" ] || { echo "FAIL: the server did not start"; cat "$work/server.txt"; exit 1; }

status=0
# Each run: the host and the frames asked for ("-": none), then the player's last line.
while IFS='|' read -r host frames last; do
    data="$work/$host$frames"
    mkdir -p "$data"
    options=(--data "$data")
    [ "$host" == window ] && options+=(--window)
    [ "$frames" != - ] && options+=(--frames "$frames")
    fail() { echo "FAIL: $host, frames $frames: $1"; tail -5 "$data/output.txt"; status=1; }
    SDL_VIDEODRIVER=offscreen "$player" "${options[@]}" --settings "$work/settings" --size 64x48 \
        "http://127.0.0.1:$port/QelMain.kpk" > "$data/output.txt" 2>&1 &
    pid=$!
    if ! wait_for_line "$data/QelClient.log" "Client state 3"; then
        kill -KILL $pid
        wait $pid
        fail "the player never waited for its pack"
        continue
    fi
    kill -TERM $pid
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "the player ended with status $code"
    grep -qx "$last" "$data/output.txt" || fail "the player's last line is not '$last'"
    grep -qF "Stopping: the system asked the player to quit (SIGTERM)" "$data/QelClient.log" || fail "the log does not say why it stopped"
done <<'RUNS'
window|-|QelPlayer: asked to quit before the game ran
headless|0|QelPlayer: asked to quit before the game ran
headless|100|QelPlayer: asked to quit before the last frame
RUNS
exit $status
