#!/usr/bin/env bash
# A focused edit holding "abcd" with its cursor at 2 shows its caret in a game, as one lit column of
# pixels, at view sizes that put it on and between pixel edges, on both back ends. The caret blinks on
# the wall clock: each size is played until a picture catches it lit, against one of the same game
# without the focus.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"
source "$(dirname "$0")/SampleFrames.sh"

game="$work/Typer.game"
make_hud_game_folder "$tools" "$work" Typer || exit 1
# White text, centred in an edit across the middle of the view.
"$tools/qelhud" "$game/Resources/HUD/Typing.hud" --element field:edit --flags 3 --position 0,0 --size 1.6,0.4 --opacity 255 \
    --background 0x00000000 --foreground 0xFFFFFFFF --text abcd --text-height 0.8 --align 0,4 --font Sans || exit 1
write_handler "$work" Typer onInit <<'LUA'
    hud.newTemplateInstance ( this.getUser ( ), "Typing", "t" )
    local hEdit = hud.getComponent ( this.getUser ( ), "t.field" )
    hud.setEditCursorPosition ( hEdit, 2 )
    if application.getCurrentUserEnvironmentVariable ( "Focus" ) then
        log.message ( "Focused: ", hud.setFocus ( hEdit ) )
    end
LUA

# Plays the game with the focus given or not on the view `size` and writes its last frame to `file`.
shoot_game() { # focus size file [player option]
    make_user_game "$tools" "$work" Typer --env "Focus=$1" || return 1
    output=$(timeout 120 "$player" --settings "$work/settings" --size "$2" --frames 3 --screenshot "$3" ${4:-} "$work/Typer.kpk" 2>&1)
    [ $? -eq 0 ] && grep -qxF "Screenshot written to $3" <<< "$output" && { [ "$1" = false ] || grep -q "Focused: true" <<< "$output"; }
}

# The columns (from the left) and the count of rows whose pixels are brighter in `lit` than in
# `plain`, by at least a quarter in red; "none" when none are.
brighter() { # plain lit width
    local data bytes row
    data=$(number "$1" 10 4)
    bytes=$(( $(number "$1" 28 2) / 8 ))
    row=$(( ($3 * bytes + 3) / 4 * 4 ))
    cmp -l "$1" "$2" | awk -v data="$data" -v row="$row" -v bytes="$bytes" '
        { at = $1 - 1 - data; if (at % bytes != 2) next
          # cmp gives the bytes in octal.
          before = 0; after = 0
          for (i = 1; i <= length($2); i++) before = before * 8 + substr($2, i, 1)
          for (i = 1; i <= length($3); i++) after = after * 8 + substr($3, i, 1)
          if (after < before + 64) next
          x = int((at % row) / bytes); y = int(at / row)
          if (!(x in columns)) { columns[x] = 1; list = list (list == "" ? "" : ",") x }
          if (!(y in rows)) { rows[y] = 1; n++ } }
        END { print (list == "" ? "none" : list), n + 0 }'
}

status=0
while read -r size option; do
    width=${size%x*}
    plain="$work/plain.bmp" lit="$work/lit.bmp"
    shoot_game false "$size" "$plain" "$option" || { echo "FAIL: $size $option: the game without the focus did not play"; exit 1; }
    found=""
    # Bright enough in two fifths of its period: thirty tries all miss it about once in ten million.
    for try in $(seq 30); do
        shoot_game true "$size" "$lit" "$option" || { echo "FAIL: $size $option: the focused game did not play"; echo "$output" | tail -5; exit 1; }
        read -r columns rows < <(brighter "$plain" "$lit" "$width")
        if [ "$columns" != none ] && [ "$rows" -ge 4 ]; then
            found="$columns"
            break
        fi
    done
    if [ -z "$found" ]; then
        echo "FAIL: $size $option: no picture of 30 showed the caret"
        status=1
    elif [[ "$found" == *,* ]]; then
        echo "FAIL: $size $option: the caret lit the columns $found, not one"
        status=1
    else
        echo "$size $option: the caret lit column $found over $rows rows"
    fi
done <<SIZES
64x48
97x61
320x480
97x61 --gles1
SIZES
exit $status
