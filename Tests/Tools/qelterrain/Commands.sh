#!/usr/bin/env bash
# qelterrain writes a scene holding a terrain from a height map image (a TGA and a plain-text PPM made
# here), the same bytes each time, or the terrain's stream alone, of any version; a missing or
# unreadable image, a chunk size that is not a whole number of vertex spacings, unknown options and
# versions past the newest end with a non-zero status.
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

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelterrain"
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/missing.png"
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/a.scn"
expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --chunk-size 10 --vertices 4
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --version 40
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --slope 3
expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/ramp.tga" --chunks 2
echo "qelterrain: all commands behaved"
