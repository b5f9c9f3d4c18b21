#!/usr/bin/env bash
# Writes seed packs for PakFileFuzz into a folder: small packs of every version, codec and layout,
# made by qelpack.  usage: PakFileCorpus.sh <qelpack> <corpus folder>
set -euo pipefail
set -f
qelpack=$1
corpus=$2
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source/Games" "$work/source/Plugins/Sample" "$work/source/Resources"
printf 'game' > "$work/source/Games/Main.gam"
printf '<manifest/>' > "$work/source/Plugins/Sample/Manifest.xml"
: > "$work/source/Resources/empty.txt"
seq 1 300 > "$work/source/Resources/numbers.txt"
seq 1 1500 | tr -d '\n' > "$work/source/Resources/media.ogg"

for version in $(seq 0 15); do
  compressions="nrv2b"
  [ "$version" -ge 3 ] && compressions="zlib lzma"
  for compression in $compressions; do
    store=""
    [ "$version" -ge 4 ] && store="--store *.ogg"
    "$qelpack" build "$work/source" "$corpus/v$version-$compression.kpk" --version "$version" --compression "$compression" $store > /dev/null
    "$qelpack" build "$work/source" "$corpus/v$version-$compression-long.kpk" --version "$version" --compression "$compression" --long-header > /dev/null
  done
done
