#!/usr/bin/env bash
# A startup game that launches the main pack itself, as its startup options name it, hands over once:
# the main game plays the frames asked for and the player never launches the pack a second time. So
# with each environment the launch can give: the configuration its startup options name ("none" when
# the player is given none), an environment text, or the URI of an environment file.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

mkdir -p "$work/Starter" "$work/Hello"
write_handler "$work" Hello onInit <<'LUA'
    log.message ( "The main game starts with the score ", application.getCurrentUserEnvironmentVariable ( "Score" ) )
LUA
make_user_game "$tools" "$work" Hello || exit 1
echo '<Env><VE i="0"><V t="1" n="Score">12</V></VE></Env>' > "$work/Saved.xml"

status=0
# Each row: the Lua expression of the environment launched with, and the score the main game reads.
while IFS='|' read -r environment score; do
    # In its first frame, before the host would hand over.
    write_handler "$work" Starter onInit <<LUA
    local sPack = application.getCurrentUserEnvironmentVariable ( "QelStartUpOptions.PackURI" )
    local sConf = application.getCurrentUserEnvironmentVariable ( "QelStartUpOptions.ConfigURI" )
    log.message ( "Launching ", sPack, ": ", system.launch ( sPack, $environment ) )
LUA
    make_user_game "$tools" "$work" Starter || exit 1
    output=$(timeout 120 "$player" --settings "$work/settings" --size 64x48 --frames 10 --startup "$work/Starter.kpk" "$work/Hello.kpk" 2>&1)
    code=$?
    fail() { echo "FAIL with $environment: $1"; echo "$output" | grep -v "^Dumping\|^=\|^ " | tail -20; status=1; }
    if [ $code -ne 0 ]; then
        fail "the player stopped with $code"
    elif ! grep -qF "Launching file://$work/Hello.kpk: true" <<< "$output"; then
        fail "the startup game did not launch the main pack"
    elif [ "$(grep -c "The main game starts" <<< "$output")" -ne 1 ]; then
        fail "the main game did not start once"
    elif ! grep -qx ".*The main game starts with the score $score" <<< "$output"; then
        fail "the main game did not get the environment"
    elif ! grep -q "QelPlayer: 10 frames" <<< "$output"; then
        fail "the main game did not play its 10 frames"
    fi
done <<ROWS
sConf|nil
[[<Env><VE i="0"><V t="1" n="Score">5</V></VE></Env>]]|5
"file://$work/Saved.xml"|12
ROWS
[ $status -eq 0 ] && echo "the startup game handed over to the main game once with each environment"
exit $status
