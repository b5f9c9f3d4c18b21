#!/usr/bin/env bash
# A walker crosses a pond over a bridge that qelnav grid builds: the ground (12 by 3 cells) is blocked
# on the pond's cells (x 5 and 6) only, a level floor 2 up spans x 4 to 7 over it, and ramps join the
# ground to the bridge at both ends. Sent from the ground at x 1 to the ground at x 11, the walker goes up
# the first ramp, stays 2 up while over the pond and comes down the other ramp, as its positions over
# game time show.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

mkdir -p "$work/Walker" "$work/Bridge.game/Scenes"
printf 'variable started boolean false\nvariable logged number -1\n' > "$work/Walker/model.txt"
write_handler "$work" Walker onEnterFrame <<'LUA'
    local hObject = this.getObject ( )
    local hScene = object.getScene ( hObject )
    local t = application.getTotalFrameTime ( )
    if not this.started ( ) then
        this.started ( true )
        navigation.setNearestNode ( hObject, hObject )
        navigation.setAcceleration ( hObject, 8 )
        navigation.setSpeedLimit ( hObject, 2 )
        -- The ground node of the far cell (11, 1).
        local n = 0
        while true do
            local x, y, z = navigation.getNodeTranslation ( hScene, n )
            if x == nil then
                break
            end
            if x == 11 and y == 0 and z == 1 then
                log.message ( "Bridge: sent: ", navigation.setTargetNode ( hObject, n ) )
            end
            n = n + 1
        end
    end
    local x, y, z = object.getTranslation ( hObject, object.kGlobalSpace )
    -- A line every twentieth of a second of game time is enough to see the way it took.
    if t - this.logged ( ) >= 0.05 then
        this.logged ( t )
        log.message ( "Bridge: at ", t, " ", x, " ", y, " ", z )
    end
    if navigation.getTargetNode ( hObject ) == nil then
        log.message ( "Bridge: arrived at ", t, " ", x, " ", y, " ", z )
        application.quit ( )
    elseif t > 60 then
        log.message ( "Bridge: still walking at ", t )
        application.quit ( )
    end
LUA
write_handler "$work" Bridge onInit <<'LUA'
    user.setScene ( this.getUser ( ), "Arena" )
LUA

"$tools/qelnav" grid "$work/Bridge.nav" --size 12:3 --level-floor 2:4,0:7,2 --blocked-on 0:5,0:6,2 \
    --ramp 0:1,1:1:4,1 --ramp 1:7,1:0:10,1 &&
    "$tools/qelai" "$work/Bridge.game" "$work/Walker" > /dev/null &&
    "$tools/qelscene" "$work/Bridge.game/Scenes/Arena.scn" --object 1 --translation 1,0,1 --ai-model Walker \
        --raw-section-file navigation="$work/Bridge.nav" &&
    make_user_game "$tools" "$work" Bridge --scene Arena || exit 1

output=$(timeout 300 "$player" --settings "$work/settings" --size 64x48 --frames 1000000 "$work/Bridge.kpk" 2>&1)
code=$?
fail() { echo "FAIL: $1"; grep "Bridge:\|^QelPlayer" <<< "$output" | tail -n 40; exit 1; }
[ $code -eq 0 ] || fail "the player stopped with $code"
grep -q "Bridge: sent: true" <<< "$output" || fail "the walker was not sent to the far side"
read -r time x y z < <(grep -o "Bridge: arrived at .*" <<< "$output" | cut -d' ' -f4-)
[ -n "${z:-}" ] || fail "the walker did not arrive"
awk -v x="$x" -v y="$y" -v z="$z" 'BEGIN { exit !((x - 11) ^ 2 + y ^ 2 + (z - 1) ^ 2 < 0.01) }' || fail "the walker stopped at $x $y $z, not at 11 0 1"
# Its way: on the ground at first, up the ramp (between the ground and the bridge while between x 2 and 3),
# 2 up over the whole pond, and down again.
grep -o "Bridge: at .*" <<< "$output" | cut -d' ' -f3- | awk '
    function bad(why) { print "at " $1 " s: " $2 " " $3 " " $4 ": " why; failed = 1 }
    NR == 1 && ($2 > 1.1 || $3 != 0) { bad("not on the ground where it started") }
    $2 > 4.6 && $2 < 6.4 { over++; if ($3 < 1.95 || $3 > 2.05) bad("not on the bridge over the pond") }
    $2 > 2.2 && $2 < 3.8 { ramp++; if ($3 <= 0.1 || $3 >= 1.95) bad("not on the ramp") }
    $1 < last { bad("game time ran back") }
    { last = $1 }
    END { if (!over || !ramp) { print "no position over the pond or on the ramp"; failed = 1 } exit failed }' ||
    fail "the walker did not take the ramp and the bridge"
echo "the walker crossed the bridge and arrived at $time s of game time"
