#!/usr/bin/env bash
# Writes seed inputs for MeshObjFuzz into a folder: OBJ sources with every corner form, negative
# indices, several materials, weighted vertices ("vw" lines) whole, mixed and broken, and cut lines.
# usage: MeshObjCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

quad='v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n'
printf "${quad}f 1 2 3 4\n" > "$corpus/quad"
printf "${quad}f 1/1/1 2/2/1 3//1 -1/-2\nusemtl b\nf 1 3 4\n" > "$corpus/corners"
printf "${quad}vw 1 hip 1\nvw 2 hip 1 spine 3\nvw 3 spine 2\nvw -1 hip 0.5 spine 0.5 neck 1 head 2\nf 1 2 3 4\n" > "$corpus/weighted"
printf "${quad}vw 1 hip 1\nf 1 2 3\nusemtl b\nvw 4 hip 1\nf 1 3 4\n" > "$corpus/mixed"
printf "${quad}vw 1 hip 0\nvw 2 hip -1 spine 1\nvw 3 hip 1\nf 1 2 3\n" > "$corpus/no-weight"
printf "${quad}vw 9 hip 1\nvw 1 a 1 b 1 c 1 d 1 e 1\nvw 1 hip\nf 1 2 3\n" > "$corpus/broken-weights"
printf 'v 0 0\nf 1 2 3\n' > "$corpus/cut"
