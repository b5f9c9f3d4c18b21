#!/usr/bin/env bash
# A player asked to stop ends within 5 s even when it cannot wind down: here its output goes to a pipe
# that no one reads, so the frame that logs, and the quit handler that logs too, never return. The log
# says why it ended, the status is a stop's (0) and the game's save stays. The same request sent again
# once the first was taken ends it at once, the system's way. A game that quits by itself, whose quit
# handler never returns, ends the same way within 5 s.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

# Saves as it starts.
write_saver() { # model
    write_handler "$work" "$1" onInit <<LUA
    application.setCurrentUserEnvironmentVariable ( "kept", true )
    log.message ( "$1: saved ", application.saveCurrentUserEnvironment ( ) )
LUA
}
# Far more than a pipe holds, in lines that differ (a repeated line is printed once).
flood() { # model
    echo "    for i = 1, 2000 do log.message ( \"$1: line \", i, \" \", string.rep ( \"x\", 200 ) ) end"
}
write_saver Flood
flood Flood | write_handler "$work" Flood onEnterFrame
flood Flood | write_handler "$work" Flood onApplicationWillQuit
make_user_game "$tools" "$work" Flood || exit 1
# A game that quits by itself, in its first frame, and floods the pipe in its quit handler alone.
write_saver Quitter
echo "    application.quit ( )" | write_handler "$work" Quitter onEnterFrame
flood Quitter | write_handler "$work" Quitter onApplicationWillQuit
make_user_game "$tools" "$work" Quitter || exit 1

# Whether the process still catches the signal (its handler not yet run, or run and installed again).
catches() { # pid signal number
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (((0x$mask >> ($2 - 1)) & 1))
}

status=0
# Each run: the signal, its number, and how many times it is sent; no signal where the game quits.
for run in "TERM 15 1" "INT 2 1" "TERM 15 2" "INT 2 2" "QUIT 0 0"; do
    read -r signal number times <<< "$run"
    data="$work/$signal-$times"
    game=Flood reason="SIG$signal"
    [ "$times" == 0 ] && game=Quitter reason="the game quit"
    mkdir -p "$data"
    cp "$work/$game.kpk" "$data/"
    fail() { echo "FAIL: $reason, sent $times time(s): $1"; tail -3 "$data/QelClient.log" | cut -c1-200; status=1; }
    mkfifo "$data/output"
    # Held open for reading, never read.
    exec 3<> "$data/output"
    env --default-signal=INT "$player" --settings "$work/settings" --size 64x48 --frames 100000000 "$data/$game.kpk" \
        > "$data/output" 2> "$data/errors.txt" &
    pid=$!
    if ! wait_for_line "$data/QelClient.log" "$game: saved true"; then
        kill -KILL $pid
        wait $pid
        exec 3>&-
        fail "the game never saved"
        continue
    fi
    asked=$SECONDS
    if [ "$times" == 0 ]; then
        # Asked by the game itself, which floods the pipe once it hears that it quits.
        wait_for_line "$data/QelClient.log" "Quitter: line 1 " || fail "the game's quit handler never ran"
        asked=$SECONDS
    else
        kill -"$signal" $pid
    fi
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
    if [ "$times" != 2 ]; then
        [ $code -eq 0 ] || fail "the player ended with status $code"
        # 5 s, and the time a loaded machine takes to see the signal and end the process.
        [ $took -le 20 ] || fail "the player took $took s to end"
        grep -qF "Stopping: the player did not wind down within 5 s of the request to quit ($reason): it ends now, its frame unfinished" \
            "$data/QelClient.log" || fail "the log does not say why it ended"
    else
        [ $code -eq $((128 + number)) ] || fail "the second request did not end the player (status $code)"
        ! grep -qF "did not wind down" "$data/QelClient.log" || fail "the player waited for its deadline"
    fi
    [ -n "$(ls -A "$data/Saves/00000001" 2>/dev/null)" ] || fail "the game's save is gone"
done
exit $status
