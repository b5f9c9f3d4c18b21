#!/usr/bin/env bash
# Writes seed game files for GameFileFuzz into a folder: files of every version, tag and part, made
# by qelgame, and the forms it refuses to write (a newer version, an unknown tag) patched in after.
# usage: GameFileCorpus.sh <qelgame> <corpus folder>
set -euo pipefail
qelgame=$1
corpus=$2
mkdir -p "$corpus"

# Each part of a full game with the first version that holds it (qelgame refuses it in older ones).
parts=(
  "1|--identifier 7 --ai-model UserAI --scene Level"
  "3|--user-object Avatar --user-camera Eye"
  "5|--resource 1:Wall --resource 2:Wall"
  "7|--model Crate"
  "8|--ai-model Helper"
  "9|--env score=1.5 --env name=text --env flag=true"
  "10|--scene Other:3"
  "12|--option 12=1 --option 16=9"
  "14|--option 24=1056964608"
  "15|--plugin com.example.plugin"
  "18|--shader 0:1:2:3:4 --shader 1:5:6:7:8"
)
for version in $(seq 1 18); do
  "$qelgame" "$corpus/v$version-empty.gam" --version "$version"
  full=()
  for part in "${parts[@]}"; do
    # shellcheck disable=SC2206
    [ "${part%%|*}" -le "$version" ] && full+=(${part#*|})
  done
  "$qelgame" "$corpus/v$version-full.gam" --version "$version" "${full[@]}"
done
"$qelgame" "$corpus/rwi.gam" --tag RwI
"$qelgame" "$corpus/rwp.gam" --tag RwP --version 3 --ai-model Solo

# After the 4-byte length come the tag's three bytes and the version byte.
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
cp "$corpus/rwi.gam" "$corpus/bad-tag.gam" && patch "$corpus/bad-tag.gam" 6 'Z'
cp "$corpus/v18-full.gam" "$corpus/v19-full.gam" && patch "$corpus/v19-full.gam" 7 '\23'
