#!/usr/bin/env bash
# A startup game that launches the main pack itself, as its startup options name it, hands over once:
# the main game plays the frames asked for and the player never launches the pack a second time.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

mkdir -p "$work/Starter" "$work/Hello"
# In its first frame, before the host would hand over.
write_handler "$work" Starter onInit <<'LUA'
    local sPack = application.getCurrentUserEnvironmentVariable ( "QelStartUpOptions.PackURI" )
    local sConf = application.getCurrentUserEnvironmentVariable ( "QelStartUpOptions.ConfigURI" )
    log.message ( "Launching ", sPack, ": ", system.launch ( sPack, sConf ) )
LUA
write_handler "$work" Hello onInit <<'LUA'
    log.message ( "The main game starts" )
LUA
make_user_game "$tools" "$work" Starter && make_user_game "$tools" "$work" Hello || exit 1

output=$(timeout 120 "$player" --settings "$work/settings" --size 64x48 --frames 10 --startup "$work/Starter.kpk" "$work/Hello.kpk" 2>&1)
code=$?
fail() { echo "FAIL: $1"; echo "$output" | grep -v "^Dumping\|^=\|^ " | tail -20; exit 1; }
[ $code -eq 0 ] || fail "the player stopped with $code"
grep -qF "Launching file://$work/Hello.kpk: true" <<< "$output" || fail "the startup game did not launch the main pack"
[ "$(grep -c "The main game starts" <<< "$output")" -eq 1 ] || fail "the main game did not start once"
grep -q "QelPlayer: 10 frames" <<< "$output" || fail "the main game did not play its 10 frames"
echo "the startup game handed over to the main game once"
