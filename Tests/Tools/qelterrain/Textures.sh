#!/usr/bin/env bash
# qelterrain's chunk tree options (and the colours the chunks are drawn with): an image cut into a PVR texture for every chunk and interior node
# (files of different pictures in sizes of their own, as the engine shares one loaded texture among
# the files of one size), names listed for chunks and nodes, the node meshes' resolution; and each
# value the engine would misread refused with the option, the value and why.
# usage: Textures.sh <qelterrain>
set -euo pipefail
qelterrain=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../ExpectStatus.sh"

printf 'P3\n1 1\n255\n0 0 0\n' > "$work/flat.ppm"
# Grey on the left half, yellow on the right, the same in both rows: over 4 x 2 chunks, chunks 0 and 4
# show the same picture, as do chunks 3 and 7.
printf 'P3\n4 2\n255\n128 128 128 128 128 128 255 220 40 255 220 40\n128 128 128 128 128 128 255 220 40 255 220 40\n' > "$work/rock.ppm"
mkdir "$work/textures"
"$qelterrain" "$work/a.scn" --height-map "$work/flat.ppm" --chunks 4:2 --chunk-size 8 --vertices 9 \
    --texture-image "$work/rock.ppm" --texture-side 16 --texture-prefix Rock --texture-folder "$work/textures"
# Each texture replaces its file whole (a new file renamed over it), but the textures reach the disk
# together: the cut waits on the disk once, not once or twice a texture.
if command -v strace > /dev/null && strace -f -o /dev/null true 2> /dev/null; then
  mkdir "$work/synced"
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -f -e trace=fsync,fdatasync,syncfs,sync,msync -o "$work/syncs" \
    "$qelterrain" "$work/synced.scn" --height-map "$work/flat.ppm" --chunks 4:2 --chunk-size 8 --vertices 9 \
    --texture-image "$work/rock.ppm" --texture-side 16 --texture-prefix Rock --texture-folder "$work/synced"
  [ "$(grep -cE '(fsync|fdatasync|syncfs|sync|msync)\(' "$work/syncs")" -le 1 ] || { echo "the cut waited on the disk more than once:"; cat "$work/syncs"; exit 1; }
  [ "$(ls "$work/synced" | wc -l)" -eq 10 ]
else
  echo "skipped counting the flushes: strace cannot run here"
fi
ls "$work/textures" | sort > "$work/names"
printf '%s\n' RockChunk0.pvr RockChunk1.pvr RockChunk2.pvr RockChunk3.pvr RockChunk4.pvr RockChunk5.pvr RockChunk6.pvr \
    RockChunk7.pvr RockNode0.pvr RockNode5.pvr | sort | cmp - "$work/names"
for name in RockChunk0 RockChunk3 RockNode0; do
    # A PVR version 3 file of 16 x 16 texels.
    [ "$(head -c 4 "$work/textures/$name.pvr" | od -An -tx1 | tr -d ' \n')" = "50565203" ] || { echo "$name is no PVR file"; exit 1; }
    [ "$(od -An -tu4 -j 24 -N 8 "$work/textures/$name.pvr" | tr -s ' ')" = " 16 16" ] || { echo "$name is not 16 x 16"; exit 1; }
done
cmp "$work/textures/RockChunk0.pvr" "$work/textures/RockChunk4.pvr"
cmp "$work/textures/RockChunk3.pvr" "$work/textures/RockChunk7.pvr"
# Different pictures, different sizes.
sizes=$(for name in RockChunk0 RockChunk1 RockChunk2 RockChunk3 RockNode0 RockNode5; do stat -c %s "$work/textures/$name.pvr"; done | sort -u | wc -l)
[ "$sizes" -eq 6 ] || { echo "textures of different pictures share a size"; exit 1; }
# The names are in the stream, and without an image nothing but the stream is written.
for name in RockChunk3 RockNode5; do grep -q "$name" "$work/a.scn" || { echo "no name $name"; exit 1; }; done
"$qelterrain" "$work/b.bin" --height-map "$work/flat.ppm" --stream 1 --chunks 2:2 --chunk-texture 3:1:Bumps --node-texture 0:2:Lit/Root
grep -q "Bumps" "$work/b.bin" && grep -q "Lit/Root" "$work/b.bin"
[ "$(ls "$work" | grep -c pvr)" -eq 0 ]

# Bad values: the option, the value and why.
while IFS='|' read -r option value reason; do
    expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/flat.ppm" "$option" "$value"
    line=$(grep -F "qelterrain: bad option '$option $value': " "$work/stderr") && grep -qF "$reason" <<< "$line" ||
        { echo "no line for $option $value"; cat "$work/stderr"; exit 1; }
done <<'TABLE'
--chunk-texture|0:0|takes INDEX:SLOT:NAME
--chunk-texture|0:3:Rock|is not a whole number from 0 to 2
--chunk-texture|x:0:Rock|is not a whole number from 0 to 65534
--chunk-texture|0:0:../Rock|a texture name is a path inside the texture folder
--chunk-texture|0:0:|a texture name is a path inside the texture folder
--node-texture|0:1:/Rock|a texture name is a path inside the texture folder
--texture-side|4|is not a whole number from 8 to 2048
--texture-side|4096|is not a whole number from 8 to 2048
--texture-side|48|the side is a power of two
--texture-prefix|../|a texture name is a path inside the texture folder
--texture-folder||an empty folder
--colors|000000FF,FF0000FF,00FF00FF|takes four colours, C1,C2,C3,C4
--colors|000000FF,FF0000FF,00FF00FF,0000FF|is not a colour RRGGBBAA
--node-mesh-resolution|0|is not a whole number from 1 to 255
--node-mesh-resolution|256|is not a whole number from 1 to 255
TABLE
# Values that only the terrain's grid and version make wrong, refused as the file is written.
while IFS='|' read -r options line; do
    # shellcheck disable=SC2086
    expect_status 1 "$qelterrain" "$work/c.scn" --height-map "$work/flat.ppm" $options
    grep -qF "qelterrain: bad option $line" "$work/stderr" || { echo "no line for $options"; cat "$work/stderr"; exit 1; }
done <<'TABLE'
--chunks 2:2 --chunk-texture 4:0:Rock|'--chunk-texture 4:0:Rock': the terrain has 4 chunk(s), 0 to 3
--chunks 2:2 --node-texture 1:0:Rock|'--node-texture 1:0:Rock': node 1 is not an interior node of the chunk tree (5 node(s))
--chunks 2:2 --node-texture 5:0:Rock|'--node-texture 5:0:Rock': node 5 is not an interior node of the chunk tree (5 node(s))
--chunks 2:2 --version 11 --node-texture 0:0:Rock|'--node-texture 0:0:Rock': streams before version 12 hold no chunk tree
--version 17 --chunk-texture 0:2:Rock|'--chunk-texture 0:2:Rock': streams before version 18 hold no texture 2
--chunk-size 8 --vertices 9 --node-mesh-resolution 9|'--node-mesh-resolution 9': above the chunk size, a leaf's mesh would have no cells
--version 25 --colors 100000FF,FF0000FF,00FF00FF,0000FFFF|'--colors 100000FF,FF0000FF,00FF00FF,0000FFFF': streams before version 26 keep no first colour: give 000000FF
--version 3 --colors 000000FF,FF0000FF,00FF00FF,0000FFFF|'--colors 000000FF,FF0000FF,00FF00FF,0000FFFF': streams before version 4 keep no colours
--version 30 --node-mesh-resolution 16|'--node-mesh-resolution 16': streams before version 31 hold no resolution (the engine takes 32)
--chunk-size 48 --vertices 17 --node-mesh-resolution 32|'--node-mesh-resolution 32': 32 cells of whole units leave a gap of 16 unit(s) on each chunk of 48
--chunk-size 8 --vertices 9 --node-mesh-resolution 1|'--node-mesh-resolution 1': an odd count of cells sets each node mesh half a cell off its node
--chunk-size 16 --vertices 17 --version 30|'--chunk-size 16': streams before version 31 draw node meshes of 32 cells of whole units: the chunk size must be a multiple of 32 (--version 30)
--chunk-size 16 --vertices 17 --version 12|'--chunk-size 16': streams before version 31 draw node meshes of 32 cells of whole units: the chunk size must be a multiple of 32 (--version 12)
--chunk-size 9 --vertices 10|'--chunk-size 9': node meshes run an even count of cells of whole units across a chunk: the chunk size must be even (--version 39)
--texture-side 16|'--texture-side 16': there is no --texture-image to cut
--texture-prefix Rock|'--texture-prefix Rock': there is no --texture-image to cut
--texture-folder /tmp --texture-side 16|'--texture-folder /tmp': there is no --texture-image to cut
TABLE
# The listed limits themselves are taken.
"$qelterrain" "$work/d.scn" --height-map "$work/flat.ppm" --chunk-size 8 --vertices 9 --node-mesh-resolution 8 --chunk-texture 0:2:Rock
mkdir "$work/side8"
"$qelterrain" "$work/d.scn" --height-map "$work/flat.ppm" --texture-image "$work/rock.ppm" --texture-side 8 --texture-folder "$work/side8"
"$qelterrain" "$work/e.scn" --height-map "$work/flat.ppm" --version 30 --node-mesh-resolution 32
"$qelterrain" "$work/e.scn" --height-map "$work/flat.ppm" --version 11 --chunk-size 64
"$qelterrain" "$work/e.scn" --height-map "$work/flat.ppm" --chunk-size 2 --vertices 3
"$qelterrain" "$work/f.scn" --height-map "$work/flat.ppm" --version 4 --colors 000000FF,FF0000FF,00FF00FF,0000FFFF
# A chunk's or node's slot is named once: the last name would win without a word.
for named in "--chunk-texture 0x0:1:Sand|--chunk-texture 0:1 is given already, as '0:1:Rock'" "--node-texture 0:0:Sand|--node-texture 0:0 is given already"; do
    # shellcheck disable=SC2086
    expect_status 2 "$qelterrain" "$work/c.scn" --height-map "$work/flat.ppm" --chunks 2:2 --chunk-texture 0:1:Rock --node-texture 0:0:Rock ${named%%|*}
    grep -qF "qelterrain: bad option '${named%%|*}': ${named#*|}" "$work/stderr" || { echo "no line for ${named%%|*}"; cat "$work/stderr"; exit 1; }
done
# A texture that cannot be written (its name too long for the disk) fails the command.
expect_status 1 "$qelterrain" "$work/g.scn" --height-map "$work/flat.ppm" --texture-image "$work/rock.ppm" --texture-side 16 \
    --texture-folder "$work/textures" --texture-prefix "$(printf 'p%.0s' {1..300})"
grep -qF "File name too long" "$work/stderr" || { echo "no reason for the texture not written"; cat "$work/stderr"; exit 1; }
echo "qelterrain: all texture commands behaved"
