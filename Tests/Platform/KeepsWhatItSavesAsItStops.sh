#!/usr/bin/env bash
# A game that saves its environment in onApplicationWillQuit keeps that save however its run ends: the
# last of --frames, SIGTERM or SIGINT (headless or in a window), or its own application.quit. A second
# run of the game reads the save back.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

# The model <name> saves the frame it quits in; it quits by itself in frame <quit> (0: never).
make_keeper() { # name quit
    mkdir -p "$work/$1"
    echo "variable frames number 0" > "$work/$1/model.txt"
    write_handler "$work" "$1" onInit <<'LUA'
    application.loadCurrentUserEnvironment ( "Default" )
LUA
    write_handler "$work" "$1" onEnterFrame <<LUA
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) == 2 then
        log.message ( "Keeper: found the save of frame ", application.getCurrentUserEnvironmentVariable ( "stoppedAt" ) )
    elseif this.frames ( ) == 3 then
        log.message ( "Keeper: running" )
    elseif this.frames ( ) == $2 then
        application.quit ( )
    end
LUA
    write_handler "$work" "$1" onApplicationWillQuit <<'LUA'
    application.setCurrentUserEnvironmentVariable ( "stoppedAt", this.frames ( ) )
    log.message ( "Keeper: saved as it quits: ", application.saveCurrentUserEnvironment ( ) )
LUA
    make_user_game "$tools" "$work" "$1"
}
make_keeper Keeper 0 || exit 1
make_keeper Quitter 5 || exit 1

status=0
# Each run: how it ends (frames, a signal, or the game's own quit) and the host.
for run in "frames headless" "TERM headless" "INT headless" "TERM window" "quit headless"; do
    read -r ending host <<< "$run"
    data="$work/$ending-$host"
    pack=Keeper
    [ "$ending" == quit ] && pack=Quitter
    mkdir -p "$data"
    cp "$work/$pack.kpk" "$data/"
    options=()
    [ "$host" == window ] && options=(--window)
    fail() { echo "FAIL: $ending, $host: $1"; tail -5 "$data/QelClient.log"; status=1; }
    frames=100000000
    [ "$ending" == frames ] && frames=6
    # A shell starts a background job ignoring SIGINT: the player gets it as a terminal's program does.
    SDL_VIDEODRIVER=offscreen env --default-signal=INT "$player" "${options[@]}" --settings "$work/settings" --size 64x48 \
        --frames $frames "$data/$pack.kpk" > "$data/output.txt" 2>&1 &
    pid=$!
    if [ "$ending" == TERM ] || [ "$ending" == INT ]; then
        if ! wait_for_line "$data/QelClient.log" "Keeper: running"; then
            kill -KILL $pid
            wait $pid
            fail "the game never ran"
            continue
        fi
        kill -"$ending" $pid
    fi
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "the player ended with status $code"
    grep -qF "Keeper: saved as it quits: true" "$data/QelClient.log" || fail "the save made as it quits failed"
    # The second run reads what the first one saved.
    mv "$data/QelClient.log" "$data/first.log"
    timeout 120 "$player" --settings "$work/settings" --size 64x48 --frames 4 "$data/$pack.kpk" > "$data/second.txt" 2>&1 ||
        fail "the second run failed"
    grep -qE "Keeper: found the save of frame [0-9]+$" "$data/QelClient.log" || fail "the second run did not find the save"
done
exit $status
