#!/usr/bin/env bash
# A list qelhud writes with no colours and no text height shows a new list's: its rows' text in the
# foreground colour and its selected row's text in yellow, alike on both back ends. Four rows over
# black, the second selected by the game's script.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"
source "$(dirname "$0")/SampleFrames.sh"

make_hud_game_folder "$tools" "$work" Menu || exit 1
"$tools/qelhud" "$work/Menu.game/Resources/HUD/Menu.hud" --element menu:list --position 0,0 --size 1.6,1.6 \
    --background 0x000000FF --font Sans || exit 1
write_handler "$work" Menu onInit <<'LUA'
    hud.newTemplateInstance ( this.getUser ( ), "Menu", "m" )
    local hList = hud.getComponent ( this.getUser ( ), "m.menu" )
    for i = 1, 4 do
        hud.addListItem ( hList, "Row" .. i )
    end
    hud.selectListItemAt ( hList, 1, true )
LUA
make_user_game "$tools" "$work" Menu || { echo "FAIL: the game was not made"; exit 1; }

status=0
for option in "" --gles1; do
    output=$(timeout 120 "$player" --settings "$work/settings" --size 256x256 --frames 3 --screenshot "$work/shot.bmp" $option "$work/Menu.kpk" 2>&1)
    if [ $? -ne 0 ] || ! grep -qxF "Screenshot written to $work/shot.bmp" <<< "$output"; then
        echo "FAIL: $option: the game did not play"; echo "$output" | tail -5; status=1; continue
    fi
    # Bright text pixels left of the scroll bar: yellow ones (red and green, little blue) and white
    # ones; and the rows the yellow ones lie on (the file's rows run bottom first).
    read -r yellow white top bottom < <(pixels "$work/shot.bmp" | awk '
        { row = int((NR - 1) / 256) }
        (NR - 1) % 256 >= 200 { next }
        $3 > 150 && $2 > 150 && $1 < 100 { yellow++; if (!seen || row > top) top = row; if (!seen || row < bottom) bottom = row; seen = 1 }
        $3 > 150 && $2 > 150 && $1 > 150 { white++ }
        END { printf "%d %d %d %d\n", yellow, white, 255 - top, 255 - bottom }')
    echo "$option: $yellow yellow text pixels (rows $top to $bottom from the top), $white white ones"
    # The list spans rows 26 to 230; its rows are an eighth of it high, the second from 51 to 77.
    if [ "$yellow" -lt 30 ] || [ "$top" -lt 51 ] || [ "$bottom" -gt 77 ]; then
        echo "FAIL: $option: the selected row's text is not shown in yellow"; status=1
    fi
    if [ "$white" -lt 60 ]; then
        echo "FAIL: $option: the other rows' text is missing"; status=1
    fi
done
exit $status
