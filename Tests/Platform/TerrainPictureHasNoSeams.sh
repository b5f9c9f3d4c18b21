#!/usr/bin/env bash
# A picture laid over a terrain with the tools shows no seam at the chunks' borders and its own edges at
# the terrain's: a grey ramp (0 at the least x, 4 levels a unit, 252 at the greatest) cut by qelterrain
# over 4 by 4 flat chunks of 16 units, seen straight down once every texture has streamed in, close over
# the middle border and from far above, on both back ends. The view's middle row climbs without falling
# back; close, it reads the ramp itself; from far, the terrain's first and last columns read the ramp's
# ends.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"
source "$(dirname "$0")/SampleFrames.sh"

size=64
mkdir -p "$work/Ramp.game/Scenes" "$work/Ramp.game/Resources/Textures" "$work/Ramp"
{
    echo "P3 64 64 255"
    for row in $(seq 64); do
        for column in $(seq 0 63); do echo "$((4 * column)) $((4 * column)) $((4 * column))"; done
    done
} > "$work/Ramp.ppm"
printf 'P3 2 2 255\n0 0 0 0 0 0 0 0 0 0 0 0\n' > "$work/Flat.ppm"
"$tools/qelterrain" "$work/Ramp.terrain" --stream 1 --height-map "$work/Flat.ppm" --chunks 4:4 --chunk-size 16 --vertices 17 \
    --node-mesh-resolution 16 --origin -32,0,-32 --texture-image "$work/Ramp.ppm" --texture-side 16 \
    --texture-folder "$work/Ramp.game/Resources/Textures" > /dev/null || exit 1
# The game says when the terrain has had every texture it shows for five frames, and plays on: the
# picture is the run's last frame, far past that (the run fails when it is not).
printf 'variable streamed number 0\n' > "$work/Ramp/model.txt"
write_handler "$work" Ramp onInit <<'LUA'
    local hScene = user.setScene ( this.getUser ( ), "Field" )
    user.setActiveCamera ( this.getUser ( ), scene.getTaggedObject ( hScene, "Eye" ) )
LUA
write_handler "$work" Ramp onEnterFrame <<'LUA'
    local hScene = user.getScene ( this.getUser ( ) )
    local nStreamed = this.streamed ( )
    if scene.getTerrainStatus ( hScene ) == 1 then
        this.streamed ( nStreamed + 1 )
        if nStreamed + 1 == 5 then
            log.message ( "Ramp: streamed" )
        end
    elseif nStreamed >= 5 then
        log.message ( "Ramp: a texture went missing" )
    else
        this.streamed ( 0 )
    end
LUA

# The terrain seen from a camera at (0, height, z) looking straight down, x to the right: a vertical
# half-angle of 30 degrees shows height x tan 30 units either side of the view's middle.
status=0
while read -r height z option; do
    "$tools/qelscene" "$work/Ramp.game/Scenes/Field.scn" --color AmbientColor=FFFFFFFF --color BackgroundColor=0000FFFF \
        --object 1 --object-tag Eye --camera 30,0.5,500 --translation "0,$height,$z" --rotation -90,0,0 \
        --raw-section-file terrain="$work/Ramp.terrain" > /dev/null &&
        make_user_game "$tools" "$work" Ramp --scene Field || { echo "FAIL: the game was not made"; exit 1; }
    output=$(timeout 300 "$player" --settings "$work/settings" --size ${size}x${size} --frames 600 --screenshot "$work/shot.bmp" \
        $option "$work/Ramp.kpk" 2>&1)
    if [ $? -ne 0 ] || ! grep -q "Ramp: streamed" <<< "$output" || grep -q "Ramp: a texture went missing" <<< "$output" ||
        ! grep -qxF "Screenshot written to $work/shot.bmp" <<< "$output"; then
        echo "FAIL: from $height $option: the game did not stream its terrain and write its picture"
        grep "Ramp:\|^QelPlayer" <<< "$output" | tail -5
        status=1
        continue
    fi
    # The middle row (the file's rows run bottom first): each pixel's column, world x, and red, green, blue.
    pixels "$work/shot.bmp" | awk -v size=$size -v height="$height" -v far=$([ "${height%.*}" -gt 20 ] && echo 1 || echo 0) '
        NR > size * (size / 2) && NR <= size * (size / 2 + 1) {
            column = (NR - 1) % size
            x = (column + 0.5 - size / 2) / (size / 2) * height * 0.57735
            b = $1; g = $2; r = $3
            # The blue background is not the terrain.
            if (b > r + 40) next
            if (r - g > 3 || g - r > 3 || b - r > 3 || r - b > 3) { printf "column %d: %d,%d,%d is no grey\n", column, r, g, b; bad = 1 }
            if (seen && r < last - 3) { printf "column %d (x %.2f): the ramp falls from %d to %d\n", column, x, last, r; bad = 1 }
            # Close, the ramp itself: texels of a unit, linearly filtered, clamped half a texel at a
            # chunk edge.
            if (!far && (r - (4 * (x + 32) - 2) > 7 || (4 * (x + 32) - 2) - r > 7)) {
                printf "column %d (x %.2f): %d, not the ramp'"'"'s %.0f\n", column, x, r, 4 * (x + 32) - 2; bad = 1 }
            if (!seen) first = r
            seen = 1; last = r
        }
        END {
            if (!seen) { print "no terrain in the middle row"; exit 1 }
            # From far, the ends of the ramp: an edge texel of at most 4 units, the mean of its columns.
            if (far && (first > 12 || last < 240)) { printf "the edges read %d and %d, not the ramp'"'"'s ends\n", first, last; bad = 1 }
            printf "middle row from %d to %d\n", first, last
            exit bad }' > "$work/report.txt"
    result=$?
    if [ $result -ne 0 ]; then
        echo "FAIL: from $height $option:"; head -5 "$work/report.txt"; status=1
    else
        echo "from $height $option: $(tail -1 "$work/report.txt")"
    fi
done <<VIEWS
4 8
4 8 --gles1
60 0
60 0 --gles1
VIEWS
exit $status
