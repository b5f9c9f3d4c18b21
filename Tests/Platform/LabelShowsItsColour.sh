#!/usr/bin/env bash
# A label's text is drawn in the label's foreground colour on both back ends. A HUD's red, green and
# blue are written at half their value (0x80 the full channel, anything above full too): 0x808040FF is
# pale yellow, 0x406080FF light blue, 0xFFFF80FF white. Each label over black fills the view; its fully
# covered text pixels are the colour itself, and the partly covered ones its shades (each channel in
# the colour's own proportion).
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"
source "$(dirname "$0")/SampleFrames.sh"

make_hud_game_folder "$tools" "$work" Colours || exit 1
write_handler "$work" Colours onInit <<'LUA'
    hud.newTemplateInstance ( this.getUser ( ), application.getCurrentUserEnvironmentVariable ( "Label" ), "t" )
LUA

status=0
while read -r colour red green blue option; do
    "$tools/qelhud" "$work/Colours.game/Resources/HUD/Label.hud" --element text:label --position 0,0 --size 2,2 --opacity 255 \
        --background 0x00000000 --foreground "$colour" --text HHHH --text-height 0.5 --align 0,4 --font Sans || exit 1
    make_user_game "$tools" "$work" Colours --env "Label=Label" || { echo "FAIL: the game was not made"; exit 1; }
    output=$(timeout 120 "$player" --settings "$work/settings" --size 128x128 --frames 3 --screenshot "$work/shot.bmp" $option "$work/Colours.kpk" 2>&1)
    if [ $? -ne 0 ] || ! grep -qxF "Screenshot written to $work/shot.bmp" <<< "$output"; then
        echo "FAIL: $colour $option: the game did not play"; echo "$output" | tail -5; status=1; continue
    fi
    # The pixels at least half as bright as the colour's brightest channel: their mean, and the
    # brightest of them (its red, green and blue).
    read -r count mean_r mean_g mean_b top_r top_g top_b < <(pixels "$work/shot.bmp" | awk -v r="$red" -v g="$green" -v b="$blue" '
        { m = $3 > $2 ? $3 : $2; m = m > $1 ? m : $1; peak = r > g ? r : g; peak = peak > b ? peak : b
          if (m * 2 < peak) next
          n++; sr += $3; sg += $2; sb += $1
          if ($3 + $2 + $1 > best) { best = $3 + $2 + $1; tr = $3; tg = $2; tb = $1 } }
        END { if (n) printf "%d %d %d %d %d %d %d\n", n, sr / n, sg / n, sb / n, tr, tg, tb; else print 0, 0, 0, 0, 0, 0, 0 }')
    echo "$colour $option: $count bright pixels, mean $mean_r,$mean_g,$mean_b, brightest $top_r,$top_g,$top_b"
    if [ "$count" -lt 50 ]; then
        echo "FAIL: $colour $option: the text is missing"; status=1; continue
    fi
    # Fully covered pixels are the colour itself (within 3 of 255)...
    for pair in "$top_r $red" "$top_g $green" "$top_b $blue"; do
        set -- $pair
        if [ $(( $1 - $2 )) -gt 3 ] || [ $(( $2 - $1 )) -gt 3 ]; then
            echo "FAIL: $colour $option: the brightest text pixel is $top_r,$top_g,$top_b, not $red,$green,$blue"; status=1; break
        fi
    done
    # ...and partly covered ones its shade: each channel of the mean in the colour's proportion to its
    # brightest (within 4 levels).
    peak=$(( red > green ? red : green )); peak=$(( peak > blue ? peak : blue ))
    mean_peak=$(( mean_r > mean_g ? mean_r : mean_g )); mean_peak=$(( mean_peak > mean_b ? mean_peak : mean_b ))
    for pair in "$mean_r $red" "$mean_g $green" "$mean_b $blue"; do
        set -- $pair
        expected=$(( ($2 * mean_peak + peak / 2) / peak ))
        if [ $(( $1 - expected )) -gt 4 ] || [ $(( expected - $1 )) -gt 4 ]; then
            echo "FAIL: $colour $option: the text's mean $mean_r,$mean_g,$mean_b is not a shade of $red,$green,$blue"; status=1; break
        fi
    done
done <<COLOURS
0x808040FF 255 255 128
0x808040FF 255 255 128 --gles1
0xFFFF80FF 255 255 255
0xFFFF80FF 255 255 255 --gles1
0x406080FF 128 192 255
0x406080FF 128 192 255 --gles1
COLOURS
exit $status
