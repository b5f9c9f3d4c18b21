#!/usr/bin/env bash
# Writes seed clip and bank files for AnimResourceFuzz into a folder: clips of every version, value
# type and stored form, and banks of every version, made by qelanim; then forms qelanim refuses to
# write (a version past the newest, an unknown tag, one channel ID twice), made by changing bytes of
# those.
# usage: AnimResourceCorpus.sh <qelanim> <corpus folder>
set -euo pipefail
qelanim=$1
corpus=$2
mkdir -p "$corpus"

moves=(--channel Head --track 1:1 --key 0:0,0,0 --key 10:10,20,30 --key 300:1,2,3
       --track 2:2 --key 0:0,0,0,1 --key 10:0,0,0.7071,0.7071 --key 20:0,1,0,0
       --track 3:1 --key 5:1,1,1
       --channel Tail --track 1:1 --key 1:2,0,0 --key 2:2,0,0 --key 3:4,0,0
       --track 2:2 --key 70000:1,2,3,4)
for version in 0 1 2 3 4 5 6; do
  frames=("${moves[@]}")
  # Before version 4 frames are 16 bits.
  [ "$version" -ge 4 ] || frames=("${moves[@]/70000:/7000:}")
  "$qelanim" clip "$corpus/clip-v$version.ani" --version "$version" "${frames[@]}"
  "$qelanim" clip "$corpus/clip-v$version-empty.ani" --version "$version"
done
for flags in 1 2 4 5 8 9 10 6; do
  "$qelanim" clip "$corpus/clip-compact-$flags.ani" --channel Root --track "2:2:$flags" --key 0:0,0,0,1 --key 40:0.5,0.5,0.5,0.5 \
    --track "1:1:$((flags & 3))" --key 0:0,0,0 --key 40:1,1,1
done
"$qelanim" clip "$corpus/clip-named-id.ani" --channel Arm --channel-id 30 --track 1:1 --key 0:0,0,0 --channel Leg --channel-id 31
for version in 0 1 2; do
  "$qelanim" bank "$corpus/bank-v$version.anb" --version "$version" --clip 0:Fuzz --clip 1:Fuzz --clip 2:Other
done
"$qelanim" bank "$corpus/bank-rwp.anb" --tag RwP --clip 0:Fuzz

# The header is the tag (a 4-byte length and "RwX") and the version byte at offset 7.
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
cp "$corpus/clip-v6.ani" "$corpus/clip-v7.ani" && patch "$corpus/clip-v7.ani" 7 '\7'
cp "$corpus/bank-v2.anb" "$corpus/bank-v3.anb" && patch "$corpus/bank-v3.anb" 7 '\3'
cp "$corpus/clip-v6-empty.ani" "$corpus/clip-bad-tag.ani" && patch "$corpus/clip-bad-tag.ani" 6 'Z'
# Leg's ID (31, after the count and Arm's ID, name and section) made Arm's.
cp "$corpus/clip-named-id.ani" "$corpus/clip-same-id.ani"
offset=$(grep -obUaP '\x1f\x00\x00\x00\x03\x00\x00\x00Leg' "$corpus/clip-same-id.ani" | cut -d: -f1)
patch "$corpus/clip-same-id.ani" "$offset" '\36'
