#!/usr/bin/env bash
# A player the system asks to quit (SIGTERM, SIGINT, SIGHUP), headless or in a window (the offscreen
# video driver: no display), quits as a closed window does: the game hears onApplicationWillQuit, the
# environment it saved stays, the log says why it stopped, the last frame drawn is written as the
# screenshot asked for and the player ends with status 0 and its last lines whole. A signal it was started ignoring (nohup's hang-up) it keeps ignoring.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

mkdir -p "$work/Keeper"
printf 'variable frames number 0\nvariable saved boolean false\n' > "$work/Keeper/model.txt"
write_handler "$work" Keeper onEnterFrame <<'LUA'
    this.frames ( this.frames ( ) + 1 )
    if this.frames ( ) == 3 then
        application.setCurrentUserEnvironmentVariable ( "frames", this.frames ( ) )
        this.saved ( application.saveCurrentUserEnvironment ( ) )
        log.message ( "Keeper: saved ", this.saved ( ) )
    end
LUA
write_handler "$work" Keeper onApplicationWillQuit <<'LUA'
    log.message ( "Keeper: told to quit after its save: ", this.saved ( ) )
LUA
make_user_game "$tools" "$work" Keeper || exit 1

status=0
# Each run: the signal, the host, and a signal the player starts ignoring and is sent first ("-": none).
for run in "TERM headless -" "INT headless -" "HUP headless -" "TERM window -" "INT window -" "TERM headless HUP"; do
    read -r signal host ignored <<< "$run"
    data="$work/$signal-$host-$ignored"
    mkdir -p "$data"
    cp "$work/Keeper.kpk" "$data/"
    options=()
    [ "$host" == window ] && options=(--window)
    dispositions=(--default-signal=INT,HUP)
    [ "$ignored" != - ] && dispositions=(--default-signal=INT --ignore-signal="$ignored")
    fail() { echo "FAIL: SIG$signal, $host, ignoring $ignored: $1"; tail -5 "$data/output.txt"; status=1; }
    # Far more frames than the run lasts: the signal ends it. A shell starts a background job ignoring
    # SIGINT, which the player keeps ignoring: it gets the signals as a terminal's program does.
    SDL_VIDEODRIVER=offscreen env "${dispositions[@]}" "$player" "${options[@]}" --settings "$work/settings" --size 64x48 \
        --frames 100000000 --screenshot "$data/last.tga" "$data/Keeper.kpk" > "$data/output.txt" 2>&1 &
    pid=$!
    if ! wait_for_line "$data/QelClient.log" "Keeper: saved true"; then
        kill -KILL $pid
        wait $pid
        fail "the game never saved"
        continue
    fi
    [ "$ignored" != - ] && kill -"$ignored" $pid
    kill -"$signal" $pid
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "the player ended with status $code"
    grep -qF "Stopping: the system asked the player to quit (SIG$signal)" "$data/QelClient.log" || fail "the log does not say why it stopped"
    [ "$(grep -c "Stopping:" "$data/QelClient.log")" == 1 ] || fail "the player stopped for more than one reason"
    grep -qF "Keeper: told to quit after its save: true" "$data/QelClient.log" || fail "the game was not told it quits"
    grep -qx "QelPlayer: asked to quit before the last frame" "$data/output.txt" || fail "the player's last lines are not whole"
    [ -n "$(ls -A "$data/Saves/00000001" 2>/dev/null)" ] || fail "the game's save is gone"
    # The last frame drawn, a TGA of 64 x 48 (its width at offset 12).
    [ "$(od -An -tu2 -j 12 -N 2 "$data/last.tga" 2>/dev/null | tr -d ' ')" == 64 ] || fail "the last frame was not written"
done
exit $status
