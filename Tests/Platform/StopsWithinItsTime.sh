#!/usr/bin/env bash
# A player asked to stop ends within 5 s even when it cannot wind down: here its output goes to a pipe
# that no one reads, so the frame that logs, and the quit handler that logs too, never return. The log
# says why it ended, the status is a stop's (0) and the game's save stays. The same request sent again
# once the first was taken ends it at once, the system's way.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

mkdir -p "$work/Flood"
write_handler "$work" Flood onInit <<'LUA'
    application.setCurrentUserEnvironmentVariable ( "kept", true )
    log.message ( "Flood: saved ", application.saveCurrentUserEnvironment ( ) )
LUA
# Far more than a pipe holds, in lines that differ (a repeated line is printed once).
flood='for i = 1, 2000 do log.message ( "Flood: line ", i, " ", string.rep ( "x", 200 ) ) end'
write_handler "$work" Flood onEnterFrame <<< "    $flood"
write_handler "$work" Flood onApplicationWillQuit <<< "    $flood"
make_user_game "$tools" "$work" Flood || exit 1

# Whether the process still catches the signal (its handler not yet run, or run and installed again).
catches() { # pid signal number
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (((0x$mask >> ($2 - 1)) & 1))
}

status=0
# Each run: the signal, its number, and how many times it is sent.
for run in "TERM 15 1" "INT 2 1" "TERM 15 2" "INT 2 2"; do
    read -r signal number times <<< "$run"
    data="$work/$signal-$times"
    mkdir -p "$data"
    cp "$work/Flood.kpk" "$data/"
    fail() { echo "FAIL: SIG$signal sent $times time(s): $1"; tail -3 "$data/QelClient.log" | cut -c1-200; status=1; }
    mkfifo "$data/output"
    # Held open for reading, never read.
    exec 3<> "$data/output"
    env --default-signal=INT "$player" --settings "$work/settings" --size 64x48 --frames 100000000 "$data/Flood.kpk" \
        > "$data/output" 2> "$data/errors.txt" &
    pid=$!
    if ! wait_for_line "$data/QelClient.log" "Flood: saved true"; then
        kill -KILL $pid
        wait $pid
        exec 3>&-
        fail "the game never saved"
        continue
    fi
    asked=$SECONDS
    kill -"$signal" $pid
    if [ "$times" == 2 ]; then
        # Once the first request was taken, its handler is gone.
        deadline=$((SECONDS + 10))
        while catches $pid "$number" && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
        kill -"$signal" $pid
    fi
    # Ended by the player itself, or two minutes on by the test.
    deadline=$((SECONDS + 120))
    while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -KILL $pid 2>/dev/null
    wait $pid
    code=$?
    took=$((SECONDS - asked))
    exec 3>&-
    if [ "$times" == 1 ]; then
        [ $code -eq 0 ] || fail "the player ended with status $code"
        # 5 s, and the time a loaded machine takes to see the signal and end the process.
        [ $took -le 20 ] || fail "the player took $took s to end"
        grep -qF "Stopping: the player did not wind down within 5 s of the request to quit (SIG$signal): it ends now, its frame unfinished" \
            "$data/QelClient.log" || fail "the log does not say why it ended"
    else
        [ $code -eq $((128 + number)) ] || fail "the second request did not end the player (status $code)"
        ! grep -qF "did not wind down" "$data/QelClient.log" || fail "the player waited for its deadline"
    fi
    [ -n "$(ls -A "$data/Saves/00000001" 2>/dev/null)" ] || fail "the game's save is gone"
done
exit $status
