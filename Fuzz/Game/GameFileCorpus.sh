#!/usr/bin/env bash
# Writes seed game files for GameFileFuzz into a folder: files of every version, tag and part, made
# by qelgame, and the forms it refuses to write (a newer version, an unknown tag, an option the engine
# does not apply, a program kind the game skips) patched in after.
# usage: GameFileCorpus.sh <qelgame> <corpus folder>
set -euo pipefail
qelgame=$1
corpus=$2
mkdir -p "$corpus"

# Each part of a full game with the first version that holds it (qelgame refuses it in older ones).
parts=(
  "1|--ai-model UserAI --scene Level"
  "3|--user-object Avatar --user-camera Eye"
  "5|--resource 1:Wall --resource 2:Wall"
  "7|--model Crate"
  "8|--ai-model Helper"
  "9|--env score=1.5 --env name=text --env flag=true"
  "10|--scene Other:3"
  "11|--identifier 7"
  "12|--option 12=1 --option 16=3"
  "14|--option 24=0.5"
  "15|--plugin com.example.plugin"
  "18|--shader 0:1:2:3:4 --shader 0:5:6:7:8"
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
# The options' words start 1, 4, 9, 10, 11, 12, 13, 16 (set to 3 above, made 9, which the engine only
# warns of); the second program record's kind byte stands before its words, stored 6, 5, 8, 7 (made 1).
at() { LC_ALL=C grep -obUaP "$(sed 's/../\\x&/g' <<< "$2")" "$1" | cut -d: -f1; }
options=$(at "$corpus/v18-full.gam" 01000000000000000000000001000000020000000100000000000000030000000004)
patch "$corpus/v18-full.gam" $((options + 28)) '\11'
program=$(at "$corpus/v18-full.gam" 06000000050000000800000007000000)
patch "$corpus/v18-full.gam" $((program - 1)) '\1'
cp "$corpus/v18-full.gam" "$corpus/v19-full.gam" && patch "$corpus/v19-full.gam" 7 '\23'
