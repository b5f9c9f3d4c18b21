#!/usr/bin/env bash
# Writes seed terrain sections for TerrainFuzz into a folder, made by qelterrain from a small height
# map: every stream version gate, grids of several sizes and chunk counts, compact normals, heights
# as bytes, words and floats, and vegetation layers of every kind with instances.
# usage: TerrainCorpus.sh <qelterrain> <corpus folder>
set -euo pipefail
qelterrain=$1
corpus=$2
mkdir -p "$corpus"

image="$corpus/.hill.ppm"
printf 'P3\n3 3\n255\n0 0 0 40 40 40 0 0 0\n40 40 40 255 255 255 40 40 40\n0 0 0 40 40 40 0 0 0\n' > "$image"
small=(--height-map "$image" --chunks 2:2 --chunk-size 8 --vertices 5 --stream 1)
for version in 1 2 3 4 10 11 12 17 18 20 21 26 27 29 30 31 32 33 34 36 37 38 39; do
  "$qelterrain" "$corpus/terrain-v$version.bin" --version "$version" "${small[@]}" --vegetation 2:0:2 --vegetation 0:3:1
done
"$qelterrain" "$corpus/bytes.bin" "${small[@]}" --height 2
"$qelterrain" "$corpus/floats.bin" "${small[@]}" --height 900
"$qelterrain" "$corpus/compact.bin" "${small[@]}" --flags 0x60
"$qelterrain" "$corpus/strip.bin" --height-map "$image" --chunks 4:1 --chunk-size 4 --vertices 3 --stream 1
"$qelterrain" "$corpus/single.bin" --height-map "$image" --chunk-size 2 --vertices 2 --stream 1 --vegetation 1:0:3
rm -f "$image"
