#!/usr/bin/env bash
# qelterrain writes a scene holding a terrain from a height map image (a TGA and a plain-text PPM made
# here), the same bytes each time, or the terrain's stream alone, of any version, with geometry
# modifier records; and height map files. A missing or unreadable image, a chunk size that is not a
# whole number of vertex spacings, unknown options, versions past the newest, modifier options
# before a modifier and masks that are not square end with a non-zero status.
# usage: Commands.sh <qelterrain>
set -euo pipefail
qelterrain=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 2 x 2 grey ramp as a 24-bit TGA, and a 3 x 3 PPM with a peak in its middle.
printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0\0\0\0\100\100\100\200\200\200\377\377\377' > "$work/ramp.tga"
printf 'P3\n3 3\n255\n0 0 0 0 0 0 0 0 0\n0 0 0 255 255 255 0 0 0\n0 0 0 0 0 0 0 0 0\n' > "$work/peak.ppm"

"$qelterrain" "$work/a.scn" --height-map "$work/peak.ppm" --chunks 2:2 --chunk-size 16 --vertices 9 --height 4 --flags 0x20
"$qelterrain" "$work/b.scn" --height-map "$work/peak.ppm" --chunks 2:2 --chunk-size 16 --vertices 9 --height 4 --flags 0x20
cmp "$work/a.scn" "$work/b.scn"
# The tag's length, "RwX", then the scene version byte 43.
[ "$(head -c 8 "$work/a.scn" | od -An -tx1 | tr -d ' \n')" = "03000000527758""2b" ] || { echo "bad header"; exit 1; }

# The stream alone starts with its version byte and ends with the flags.
"$qelterrain" "$work/t.bin" --height-map "$work/peak.ppm" --stream 1 --flags 0x20
[ "$(head -c 1 "$work/t.bin" | od -An -tx1 | tr -d ' \n')" = "27" ] || { echo "bad stream version"; exit 1; }
[ "$(tail -c 4 "$work/t.bin" | od -An -tx1 | tr -d ' \n')" = "20000000" ] || { echo "bad stream flags"; exit 1; }
"$qelterrain" "$work/old.bin" --height-map "$work/ramp.tga" --stream 1 --version 10 --vegetation 2:0:3
[ "$(head -c 1 "$work/old.bin" | od -An -tx1 | tr -d ' \n')" = "0a" ] || { echo "bad old stream"; exit 1; }

# A modifier record adds its bytes to the stream's modifier section: its values, floats, the two
# names and its chunks, one with a 2 x 2 mask.
printf 'P3\n2 2\n255\n0 0 0 64 0 0\n128 0 0 255 0 0\n' > "$work/mask.ppm"
"$qelterrain" "$work/m.bin" --height-map "$work/peak.ppm" --stream 1 --chunks 2:1 --modifier 1,2,3 \
    --modifier-floats 1,2,3,4,5,6,7,8,9,10,11,12,13,14 --modifier-height-maps Peak, --modifier-chunk 0 --modifier-chunk 1:"$work/mask.ppm"
"$qelterrain" "$work/n.bin" --height-map "$work/peak.ppm" --stream 1 --chunks 2:1
# b, c, a; 14 floats; kind 23 and "Peak", then none; two chunks: 0 wholly, 1 with four bytes.
modifier=$((3 + 56 + 1 + 4 + 4 + 1 + 2 + 3 + 7))
[ $(( $(stat -c %s "$work/m.bin") - $(stat -c %s "$work/n.bin") )) -eq $modifier ] || { echo "bad modifier size"; exit 1; }

# Height map files: the resource header (tag "RwX", version 0), values 1 to 3, bytes 1 and 2, the
# count and the samples.
"$qelterrain" heightmap "$work/peak.hmp" --height 4 --image "$work/peak.ppm"
[ "$(head -c 20 "$work/peak.hmp" | od -An -tx1 | tr -d ' \n')" = "0300000052775800""030003000100""0000""09000000" ] || { echo "bad height map"; exit 1; }
[ "$(stat -c %s "$work/peak.hmp")" -eq $((20 + 9 * 4)) ] || { echo "bad height map size"; exit 1; }
# The height applies wherever it is given.
"$qelterrain" heightmap "$work/after.hmp" --image "$work/peak.ppm" --height 4
cmp "$work/peak.hmp" "$work/after.hmp"
"$qelterrain" heightmap "$work/listed.hmp" --samples 0.5,-2 --values 1,2,3 --bytes 4,5
[ "$(od -An -tx1 "$work/listed.hmp" | tr -d ' \n')" = "0300000052775800""010002000300""0405""02000000""0000003f""000000c0" ] || { echo "bad listed height map"; exit 1; }

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelterrain"
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/missing.png"
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/a.scn"
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --chunk-size 10 --vertices 4
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --version 40
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --slope 3
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --chunks 2
printf 'P3\n2 1\n255\n0 0 0 0 0 0\n' > "$work/wide.ppm"
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --modifier-chunk 0
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --modifier 1,2
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --modifier 1,2,256
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --modifier 1,2,3 --modifier-chunk 0:"$work/wide.ppm"
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --modifier 1,2,3 --modifier-height-maps Peak
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --modifier 1,2,3 --modifier-floats 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
expect_status 2 "$qelterrain" heightmap
expect_status 2 "$qelterrain" heightmap "$work/c.hmp" --values 1,2
expect_status 2 "$qelterrain" heightmap "$work/c.hmp" --image "$work/missing.png"
expect_status 1 "$qelterrain" heightmap "$work/no/such/folder/c.hmp" --samples 1
# Values 1 and 2 give the grid's sides: samples that do not fill it are not written.
for grid in "2,2,1 --samples 1,2,3" "3,1,1 --image $work/ramp.tga" "0,1,1 --samples 1,2"; do
  # shellcheck disable=SC2086
  expect_status 1 "$qelterrain" heightmap "$work/c.hmp" --values $grid
  grep -q "values 1 and 2 give a grid of" "$work/stderr"
done
test ! -e "$work/c.hmp"
"$qelterrain" heightmap "$work/c.hmp" --values 0,0,1 --samples 1,2,3
# Every refusal names the option, the value and what is wrong with it.
expect_refusals "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" <<'ROWS'
2|bad option '--version 40': '40' is not a whole number from 1 to 39|--version 40
2|'254' is not a whole number from 2 to 253|--vertices 254
2|'1' is not a whole number from 2 to 253|--vertices 1
2|'0' is not a whole number from 1 to 65535|--chunks 0:1
2|'0' is not a whole number from 1 to 4294967295|--chunk-size 0
2|'2' is not a whole number from 0 to 1|--stream 2
2|'nan' is not a finite number|--height nan
2|'3' is not a whole number from 0 to 2|--vegetation 3:0:1
2|no modifier yet: give --modifier first|--modifier-chunk 0
2|no modifier yet: give --modifier first|--modifier-floats 1
2|a mask is square and at most 255 pixels a side, not 2 x 1|--modifier 1,2,3 --modifier-chunk 0:WORK/wide.ppm
2|'../Peak' leads out of its folder|--modifier 1,2,3 --modifier-height-maps ../Peak,
2|'256' is not a whole number from 0 to 255|--modifier 1,2,256
2|bad option '--flags 1': bits 0x1 are none the terrain reads (0x1FE)|--flags 1
2|bits 0x200 are none the terrain reads|--flags 0x220
2|bad option '--texture-image ': a path cannot be empty|--texture-image ''
2|bad option '--chunk-size 64': --chunk-size is given already, as '32': the file holds one, and the last would win|--chunk-size 32 --vertices 33 --chunk-size 64
2|bad option '--colors 000000FF,808080FF,808080FF,000000FF': --colors is given already, as '000000FF,FFFFFFFF,FFFFFFFF,000000FF'|--colors 000000FF,FFFFFFFF,FFFFFFFF,000000FF --colors 000000FF,808080FF,808080FF,000000FF
2|--modifier-floats is given already, as '1': the modifier holds one|--modifier 1,2,3 --modifier-floats 1 --modifier-floats 2
2|--height-map is given already|--height-map WORK/ramp.tga
1|bad option '--flags 0x20': streams before version 17 keep no flags (--version 16)|--flags 0x20 --version 16
1|bad option '--flags 0': streams before version 17 keep no flags|--version 1 --flags 0
1|bad option '--flags 0x20': streams up to version 21 are read with 0x10 set: give it (--version 21)|--version 21 --flags 0x20
1|bad option '--flags 0x10': streams before version 39 read 0x100 as 0x10: give both or neither (--version 38)|--flags 0x10 --version 38
1|bad option '--flags 0x120': streams before version 39 read 0x100 as 0x10|--flags 0x120 --version 30
1|a terrain has 1 to 65535 chunks (x times z)|--chunks 256:257
1|the chunks along one side must be a whole multiple of those along the other: the engine would draw none of the rest|--chunks 3:2
1|more than the 65535 nodes a stream counts (version 12 and later)|--chunks 255:255 --chunk-size 2 --vertices 3
1|the vertices of a chunk are at most 255 units apart|--chunk-size 512 --vertices 3
1|the chunk size must be a whole multiple of (vertices - 1)|--chunk-size 10 --vertices 4
1|a row of 18 vegetation instances reaches past its chunk's edge, 16 units from its centre|--vegetation 2:0:18
2|bad option '--height 100000008': '100000008' lies past 1e+08 from 0, the farthest the engine's floats and physics keep working at|--height 100000008
2|bad option '--height -100000008': '-100000008' lies past 1e+08 from 0|--height -100000008
2|bad option '--height 3e38': '3e38' lies past 1e+08 from 0|--height 3e38 --origin 0,1e8,0
2|bad option '--origin 0,100000008,0': '0,100000008,0' lies past 1e+08 from 0, the farthest the engine's floats and physics keep working at|--origin 0,100000008,0
2|bad option '--origin -100000008,0,0': '-100000008,0,0' lies past 1e+08 from 0|--origin -100000008,0,0
2|bad option '--origin 0,0,100000008': '0,0,100000008' lies past 1e+08 from 0|--origin 0,0,100000008
ROWS
# At their limits: flags a version keeps as given, the widest spacing, a row to the edge, the highest
# white and the farthest origin.
for limits in "--height 1e8 --origin -1e8,1e8,1e8" "--height -1e8" "--flags 0x1FE" "--version 17 --flags 0x110" "--version 38 --flags 0x1FE" "--version 39 --flags 0x100" "--version 16" \
  "--chunk-size 510 --vertices 3" "--vegetation 2:0:17" "--chunks 6:2" "--chunks 1:7" "--version 11 --chunks 255:255 --chunk-size 32 --vertices 3" "--chunks 128:384 --chunk-size 2 --vertices 3"; do
  # shellcheck disable=SC2086
  "$qelterrain" "$work/limit.bin" --height-map "$work/ramp.tga" --stream 1 $limits
done
# Chunks past the terrain's are refused, whichever order --chunks comes in.
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --vegetation 0:4:1 --chunks 2:2
grep -q "chunk 4 is past the terrain's 4 chunks" "$work/stderr"
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --modifier 1,2,3 --modifier-chunk 1
grep -q "chunk 1 is past the terrain's 1 chunks" "$work/stderr"
"$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --vegetation 0:3:1 --chunks 2:2
echo "qelterrain: all commands behaved"
