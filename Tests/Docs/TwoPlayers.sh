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
run_guide "$guide" "$tools" "$platform" "$work" players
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
