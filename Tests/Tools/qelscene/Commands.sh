#!/usr/bin/env bash
# qelscene writes a scene file from options and option files: the sample's description gives a file
# of the newest version, the same bytes each time; older versions; raw section content, given in
# pieces; unknown settings or sections, bad hexadecimal bytes, sensors in records too old for them and
# unreadable option files, numbers that do not read whole end with a non-zero status.
# usage: Commands.sh <qelscene> <sample scene description>
set -euo pipefail
qelscene=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$qelscene" "$work/a.scn" "@$sample"
"$qelscene" "$work/b.scn" "@$sample"
cmp "$work/a.scn" "$work/b.scn"
# The tag's length, "RwX", then the version byte 43.
[ "$(head -c 8 "$work/a.scn" | od -An -tx1 | tr -d ' \n')" = "03000000527758""2b" ] || { echo "bad header"; exit 1; }

"$qelscene" "$work/old.scn" --version 5 --record-version 20 --object 1 --type 3 --child 2
[ "$(head -c 8 "$work/old.scn" | od -An -tx1 | tr -d ' \n')" = "0300000052775805" ] || { echo "bad old header"; exit 1; }

# The sound section holds the three bytes, the lightmaps section an empty list (format 2, no
# entries), the sectors section its one byte; the terrain and end sections are empty.
"$qelscene" "$work/raw.scn" --raw-section sound=01 --raw-section "sound=02 03" --raw-section sectors=ab
[ "$(tail -c 29 "$work/raw.scn" | od -An -tx1 | tr -d ' \n')" = "03000000010203""050000000200000000""00000000""01000000ab""00000000" ] || { echo "bad raw section"; exit 1; }

# The music list: the format byte, the count, then each name by position.
"$qelscene" "$work/music.scn" --music Theme --music Battle
od -An -v -tx1 "$work/music.scn" | tr -d ' \n' | grep -q "0102000000""05000000""$(printf Theme | od -An -tx1 | tr -d ' \n')""06000000""$(printf Battle | od -An -tx1 | tr -d ' \n')" ||
  { echo "bad music list"; exit 1; }

# A tree of the root and its two halves: 3 sector records of 45 bytes and the limits box more than
# the single sector the writer puts in by default.
"$qelscene" "$work/tree.scn" --sector-tree -8,-8,-8:8,8,8:1
"$qelscene" "$work/whole.scn"
[ $(( $(stat -c %s "$work/tree.scn") - $(stat -c %s "$work/whole.scn") )) -eq 90 ] || { echo "bad sector tree"; exit 1; }

# An object's AI model with an initial value of its instance.
"$qelscene" "$work/ai.scn" --object 1 --ai-model Guard --ai-value "motto=string:hold the line"
grep -q "hold the line" "$work/ai.scn"

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelscene"
expect_status 2 "$qelscene" "$work/c.scn" --value NoSuchSetting=1
expect_status 2 "$qelscene" "$work/c.scn" --color AmbientColor=notahex
expect_status 2 "$qelscene" "$work/c.scn" --translation 1,2,3
expect_status 2 "$qelscene" "$work/c.scn" --raw-section music=01
expect_status 2 "$qelscene" "$work/c.scn" --raw-section sound=0g
expect_status 2 "$qelscene" "$work/c.scn" --music ""
expect_status 2 "$qelscene" "$work/c.scn" --raw-section sound=012
expect_status 2 "$qelscene" "$work/c.scn" --record-version 49 --object 1 --sensor 1:0,0,0:1
# A number that does not read whole is refused and named, wherever it stands in an option.
for ocean in 8:x:1 8:1:2.5q 8:1: x:1:1 -8:1:1; do
  expect_status 2 "$qelscene" "$work/c.scn" --ocean "$ocean"
  grep -qF "qelscene: bad option '--ocean $ocean'" "$work/stderr" || { echo "no line for --ocean $ocean"; cat "$work/stderr"; exit 1; }
done
"$qelscene" "$work/ocean.scn" --ocean 8:1.5:0.25
# Textures go in by name; a setting the file does not store by name is refused.
"$qelscene" "$work/sky.scn" --texture SkyBoxTopMap=Clouds --texture BackgroundTexture=Dawn --texture-uv scale=2,2
grep -q "Clouds" "$work/sky.scn" && grep -q "Dawn" "$work/sky.scn"
expect_status 2 "$qelscene" "$work/c.scn" --texture BackgroundPixelMap=Dawn
expect_status 2 "$qelscene" "$work/c.scn" --texture-uv scale=2
expect_status 1 "$qelscene" "$work/c.scn" "@$work/missing.txt"
echo "qelscene: all commands behaved"
