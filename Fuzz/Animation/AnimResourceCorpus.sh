#!/usr/bin/env bash
# Writes seed clip and bank files for AnimResourceFuzz into a folder: clips of every version, value
# type and stored form, and banks of every version, made by qelanim.
# usage: AnimResourceCorpus.sh <qelanim> <corpus folder>
set -euo pipefail
qelanim=$1
corpus=$2
mkdir -p "$corpus"

moves=(--channel Head --track 1:1 --key 0:0,0,0 --key 10:10,20,30 --key 300:1,2,3
       --track 2:2 --key 0:0,0,0,1 --key 10:0,0,0.7071,0.7071 --key 20:0,1,0,0
       --track 3:1 --key 5:1,1,1
       --channel Tail --track 1:3 --key 1:2 --key 2:2 --key 3:4
       --track 4:4 --key 0:1,2 --track 5:5 --key 70000:1,2,3,4 --track 9:7 --key 1:1)
for version in 0 1 2 3 4 5 6 7; do
  "$qelanim" clip "$corpus/clip-v$version.ani" --version "$version" "${moves[@]}"
  "$qelanim" clip "$corpus/clip-v$version-empty.ani" --version "$version"
done
for flags in 1 2 4 5 8 9 10 12; do
  "$qelanim" clip "$corpus/clip-compact-$flags.ani" --channel Root --track "2:2:$flags" --key 0:0,0,0,1 --key 40:0.5,0.5,0.5,0.5 \
    --track "1:1:$flags" --key 0:0,0,0 --key 40:1,1,1
done
"$qelanim" clip "$corpus/clip-named-id.ani" --channel Arm --channel-id 30 --track 1:1 --key 0:0,0,0 --channel Leg --channel-id 30
for version in 0 1 2 3; do
  "$qelanim" bank "$corpus/bank-v$version.anb" --version "$version" --clip 7:Fuzz --clip 3:Fuzz --clip 9: --clip 1:../Fuzz
done
"$qelanim" bank "$corpus/bank-rwp.anb" --tag RwP --clip 0:Fuzz
"$qelanim" clip "$corpus/clip-bad-tag.ani" --tag RwZ --channel Root
