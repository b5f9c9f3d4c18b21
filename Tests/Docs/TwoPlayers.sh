#!/usr/bin/env bash
# Runs the two players' section of the guide to making a game as a reader would: its "sh players" blocks
# in order, in one shell, from an empty folder, with this build's tools and player on the path. The host
# and the joiner must meet in the session "Default", both count two players in it, hear each other's
# event and part.
set -uo pipefail
guide=$1 tools=$2 platform=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/Support.sh"
# The guide's game hosts on a port of its own, as a reader types it; here it gets one that nothing else
# holds, below the range the system hands out to outgoing links, so that another run beside this one
# cannot take it. Its minute of waiting for the other player becomes five: two players starting on a
# busy machine may take longer than a reader's.
port=$(python3 - <<'PY'
import random, socket
for port in random.sample(range(20000, 32000), 200):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        try:
            probe.bind(("0.0.0.0", port))
        except OSError:
            continue
    print(port)
    break
PY
)
if [ -z "$port" ]; then
    echo "FAIL: no free port found for the two players"
    exit 1
fi
sed -e "s/( 5361 )/( $port )/" -e "s/getTotalFrameTime ( ) > 60 then/getTotalFrameTime ( ) > 300 then/" "$guide" > "$work/guide.md"
if [ "$(grep -c "( $port )" "$work/guide.md")" != 3 ] || [ "$(grep -c "getTotalFrameTime ( ) > 300 then" "$work/guide.md")" != 2 ]; then
    echo "FAIL: the guide's players no longer name port 5361 three times and a minute's wait twice: update this test"
    exit 1
fi
run_guide "$work/guide.md" "$tools" "$platform" "$work" players
expect() { # log line...
    local log=$1
    shift
    for line in "$@"; do
        if ! grep -qF "$line" "$log"; then
            echo "FAIL: $(basename "$(dirname "$log")")'s log lacks '$line'"
            grep -E "Host|Joiner|KXBIN|session|server" "$log" | tail -20
            exit 1
        fi
    done
}
expect "$work/TwoPlayers/RunHost/QelClient.log" "Hosting; my server is connected: true, my session: Default" \
    "Host: a player joined, local: false, players in Default: 2" "Host heard: hello" "Host: the player left"
expect "$work/TwoPlayers/RunJoiner/QelClient.log" "Joiner found a server" "Joiner: met the host, players in Default: 2" "Joiner heard: welcome"
echo "the guide's two players meet, talk and part"
