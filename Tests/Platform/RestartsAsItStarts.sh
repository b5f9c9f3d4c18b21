#!/usr/bin/env bash
# A game that restarts itself (application.restart) runs its first frames again as a freshly started
# game runs them: each AI initialises in the first frame and does nothing else there, then runs its
# per-frame handlers from the second on, the user's AI before the scene's objects', none twice or
# skipped; and the game's frame counter starts again from 0.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

# A model <model> with one state <state> that logs, as <who>, each handler it runs and the frames it
# has counted; its onInit and onEnterFrame end with the Lua given.
write_logging_model() { # model who state onInit-tail onEnterFrame-tail
    local model=$1 who=$2 state=$3
    mkdir -p "$work/$model/states/$state"
    printf 'variable frames number 0\ninitial %s\n' "$state" > "$work/$model/model.txt"
    printf '    log.message ( "Restarts: %s onInit" )\n%s\n' "$who" "$4" | write_handler "$work" "$model" onInit
    printf '    this.frames ( this.frames ( ) + 1 )\n    log.message ( "Restarts: %s onEnterFrame ", this.frames ( ) )\n%s\n' "$who" "$5" |
        write_handler "$work" "$model" onEnterFrame
    printf 'function %s.%s_onEnter ( )\n    log.message ( "Restarts: %s %s.onEnter" )\nend\n' "$model" "$state" "$who" "$state" \
        > "$work/$model/states/$state/onEnter.lua"
    printf 'function %s.%s_onLoop ( )\n    log.message ( "Restarts: %s %s.onLoop ", this.frames ( ) )\nend\n' "$model" "$state" "$who" "$state" \
        > "$work/$model/states/$state/onLoop.lua"
}
# The data profile name is what the restart keeps: it tells the second run from the first.
write_logging_model Restarter user Run '    user.setScene ( this.getUser ( ), "Arena" )' '
    if this.frames ( ) == 3 and application.getDataProfileName ( ) == "" then
        application.restart ( "Again" )
    end'
write_handler "$work" Restarter onApplicationWillQuit <<'LUA'
    log.message ( "Restarts: user onApplicationWillQuit ", this.frames ( ) )
LUA
write_logging_model Ticker object Tick "" ""

mkdir -p "$work/Restarter.game/Scenes"
"$tools/qelai" "$work/Restarter.game" "$work/Ticker" > /dev/null &&
    "$tools/qelscene" "$work/Restarter.game/Scenes/Arena.scn" --object 1 --ai-model Ticker &&
    make_user_game "$tools" "$work" Restarter --scene Arena || exit 1

frames=10
output=$(timeout 120 "$player" --settings "$work/settings" --size 64x48 --frames $frames "$work/Restarter.kpk" 2>&1)
code=$?
fail() { echo "FAIL: $1"; grep "Restarts:\|^QelPlayer" <<< "$output"; exit 1; }
[ $code -eq 0 ] || fail "the player stopped with $code"
lines=$(grep -o "Restarts: .*" <<< "$output")
# The user is told before each end: the restart's, then the player's own at the end of the run.
[ "$(grep "onApplicationWillQuit" <<< "$lines" | tr '\n' ' ')" == "Restarts: user onApplicationWillQuit 3 Restarts: user onApplicationWillQuit 6 " ] ||
    fail "the game did not restart once, after its third frame"
fresh=$(sed -n '1,/onApplicationWillQuit 3/p' <<< "$lines" | grep -v "onApplicationWillQuit")
again=$(sed -n '/onApplicationWillQuit 3/,$p' <<< "$lines" | grep -v "onApplicationWillQuit")
# The first frame initialises, each later one runs the per-frame handlers: the fresh start's frames up
# to the one that asked for the restart, and the restarted game's first ones, are the same.
expected=$(
    printf 'Restarts: %s\n' "user onInit" "user Run.onEnter" "object onInit" "object Tick.onEnter"
    for n in 1 2 3; do
        printf 'Restarts: %s\n' "user onEnterFrame $n" "user Run.onLoop $n" "object onEnterFrame $n" "object Tick.onLoop $n"
    done
)
[ "$fresh" == "$expected" ] || fail "the fresh start's first frames are not the ones a game runs"
[ "$(head -n "$(wc -l <<< "$expected")" <<< "$again")" == "$expected" ] || fail "the restarted game's first frames differ from the fresh start's"
# The restarted game's frame counter counts its own frames: the first and the six after it.
grep -q "^QelPlayer: $frames frames in .*, game frame counter 7)" <<< "$output" || fail "the frame counter did not start again at the restart"
