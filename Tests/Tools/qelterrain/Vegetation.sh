#!/usr/bin/env bash
# qelterrain's vegetation options fill the layer added last: its resource, colour, size, view distance,
# parameters, flags, name and chunks, and instances placed or scattered from a seed (the same bytes for
# the same seed); each value the engine would misread or drop is refused with the option, the value and
# why.
# usage: Vegetation.sh <qelterrain>
set -euo pipefail
qelterrain=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../ExpectStatus.sh"

printf 'P3\n2 1\n255\n0 0 0 255 255 255\n' > "$work/ramp.ppm"
layer=(--vegetation 0:0:0 --layer-resource Reed --layer-color 40FF40FF --layer-size 1,2 --layer-view-distance 80
       --layer-parameters 1,2,3 --layer-flags 0x4 --layer-name Reeds --layer-chunk 1)
"$qelterrain" "$work/a.bin" --stream 1 --height-map "$work/ramp.ppm" --chunks 2:1 "${layer[@]}" --plant 0:1,0,2:90:0.5:FF8000 \
    --scatter 1:20:7:0.5,1
"$qelterrain" "$work/b.bin" --stream 1 --height-map "$work/ramp.ppm" --chunks 2:1 "${layer[@]}" --plant 0:1,0,2:90:0.5:FF8000 \
    --scatter 1:20:7:0.5,1
cmp "$work/a.bin" "$work/b.bin"
grep -q Reeds "$work/a.bin" && grep -q Reed "$work/a.bin"
"$qelterrain" "$work/c.bin" --stream 1 --height-map "$work/ramp.ppm" --chunks 2:1 "${layer[@]}" --plant 0:1,0,2:90:0.5:FF8000 \
    --scatter 1:20:8:0.5,1
cmp -s "$work/a.bin" "$work/c.bin" && { echo "another seed scatters the same instances"; exit 1; }
# Each instance: a position, nine orientation bytes and a colour (25 bytes), in the entry chunk 1 has
# for the layer.
"$qelterrain" "$work/d.bin" --stream 1 --height-map "$work/ramp.ppm" --chunks 2:1 "${layer[@]}" --plant 0:1,0,2:90:0.5:FF8000
[ $(( $(stat -c %s "$work/a.bin") - $(stat -c %s "$work/d.bin") )) -eq $((20 * 25)) ] || { echo "bad scattered size"; exit 1; }

while IFS='|' read -r options line; do
    # shellcheck disable=SC2086
    expect_status 2 "$qelterrain" "$work/e.scn" --height-map "$work/ramp.ppm" $options
    grep -qF "qelterrain: bad option $line" "$work/stderr" || { echo "no line for $options"; cat "$work/stderr"; exit 1; }
done <<'TABLE'
--layer-color FF00FF00|'--layer-color FF00FF00': no vegetation layer yet: give --vegetation first
--vegetation 2:0:0 --layer-resource Reed|'--layer-resource Reed': a layer of kind 2 names no resource
--vegetation 0:0:0 --layer-resource /Reed|'--layer-resource /Reed': a resource name is a path inside its folder
--vegetation 0:0:0 --layer-size -1,1|'--layer-size -1,1': a size is not below 0
--vegetation 0:0:0 --layer-flags 0x100|'--layer-flags 0x100': '0x100' is not a whole number from 0 to 255
--vegetation 0:0:0 --layer-flags 0x11|'--layer-flags 0x11': bits 0x11 are none a layer reads (0xE)
--vegetation 0:0:0 --layer-parameters 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17|'--layer-parameters 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17': takes 1 to 16 numbers
--vegetation 0:0:0 --plant 0:0,0,0:0:2|'--plant 0:0,0,0:0:2': '2' is not a number from 0 to 1
--vegetation 0:0:0 --plant 0:0,0,0:0:1:FF|'--plant 0:0,0,0:0:1:FF': a colour is RRGGBB
--vegetation 0:0:0 --scatter 0:5:1:1,0.5|'--scatter 0:5:1:1,0.5': the scales are LEAST,MOST
--vegetation 0:0:0 --plant 0:0,1e30,0|'--plant 0:0,1e30,0': height 1e+30 is past 1e+08, the farthest from 0 the engine's floats and physics keep working at
--vegetation 0:0:0 --plant 0:0,-1.00001e8,0|'--plant 0:0,-1.00001e8,0': height -1.00001e+08 is past 1e+08
--vegetation 0:0:0 --layer-color FF00FF00 --layer-color 00FF00FF|'--layer-color 00FF00FF': --layer-color is given already, as 'FF00FF00': the vegetation layer holds one, and the last would win
TABLE
while IFS='|' read -r options line; do
    # shellcheck disable=SC2086
    expect_status 1 "$qelterrain" "$work/e.scn" --height-map "$work/ramp.ppm" $options
    grep -qF "qelterrain: bad option $line" "$work/stderr" || { echo "no line for $options"; cat "$work/stderr"; exit 1; }
done <<'TABLE'
--vegetation 0:0:0 --plant 1:0,0,0|'--plant 1:0,0,0': the terrain has 1 chunk(s), 0 to 0
--vegetation 0:0:0 --scatter 1:3:1|'--scatter 1:3:1': the terrain has 1 chunk(s), 0 to 0
--vegetation 0:0:0 --layer-chunk 1|'--layer-chunk 1': the terrain has 1 chunk(s), 0 to 0
--version 35 --vegetation 0:0:0 --layer-name Reeds|'--layer-name Reeds': streams before version 36 hold no layer name
--version 32 --vegetation 0:0:0 --layer-parameters 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1|'--layer-parameters 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1': streams before version 33 hold no parameter 16
--vegetation 0:0:0 --plant 0:16.5,0,0|'--plant 0:16.5,0,0': the instance lies outside its chunk, which reaches 16 from its centre
--vegetation 0:0:0 --plant 0:0,-16.5|'--plant 0:0,-16.5': the instance lies outside its chunk, which reaches 16 from its centre
--vegetation 0:0:0 --plant 0:0,9,-4.5 --chunk-size 8 --vertices 9|'--plant 0:0,9,-4.5': the instance lies outside its chunk, which reaches 4 from its centre
TABLE
# An instance on its chunk's edge, high above it.
"$qelterrain" "$work/e.scn" --height-map "$work/ramp.ppm" --vegetation 0:0:0 --plant 0:-16,100,16
# At the farthest height, and each layer with its own colour.
"$qelterrain" "$work/e.scn" --height-map "$work/ramp.ppm" --vegetation 0:0:0 --plant 0:0,1e8,0 --layer-color FF00FF00 --vegetation 0:0:0 \
    --layer-color FF00FF00
echo "qelterrain: all vegetation commands behaved"
