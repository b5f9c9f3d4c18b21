#!/usr/bin/env bash
# Writes seed game files for GameFileFuzz into a folder: files of every version, tag and part, made
# by qelgame.  usage: GameFileCorpus.sh <qelgame> <corpus folder>
set -euo pipefail
qelgame=$1
corpus=$2
mkdir -p "$corpus"

full=(--identifier 7 --ai-model UserAI --user-object Avatar --user-camera Eye --scene Level:3 --scene "" --resource 1:Wall
      --resource 1:Wall --model Crate --env score=1.5 --env name=text --env flag=true --option 12=1 --option 16=9 --option 24=1056964608
      --plugin com.example.plugin --shader 0:1:2:3:4 --shader 1:5:6:7:8)
for version in $(seq 1 19); do
  "$qelgame" "$corpus/v$version-empty.gam" --version "$version"
  "$qelgame" "$corpus/v$version-full.gam" --version "$version" "${full[@]}"
done
"$qelgame" "$corpus/rwi.gam" --tag RwI
"$qelgame" "$corpus/rwp.gam" --tag RwP --version 3 --ai-model Solo
"$qelgame" "$corpus/bad-tag.gam" --tag RwZ
