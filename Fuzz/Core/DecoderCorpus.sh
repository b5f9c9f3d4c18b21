#!/usr/bin/env bash
# Writes seed inputs for one of the entry-decoder fuzzers into a folder: streams of several sizes made
# by qelpack, each behind the three bytes of destination room the fuzzer reads first (the exact room,
# and one byte short).  usage: DecoderCorpus.sh <qelpack> <zlib|lzma|nrv2b> <corpus folder>
set -euo pipefail
qelpack=$1
codec=$2
corpus=$3
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'x' > "$work/one"
printf 'game' > "$work/word"
seq 1 300 > "$work/numbers"
seq 1 5000 | tr -d '\n' > "$work/digits"
head -c 4096 /dev/urandom > "$work/noise"
seq 1 15000 | sed 's/.*/the same line again/' > "$work/repeated"

# Three little-endian bytes, as the fuzzer reads them (it keeps 20 bits).
room() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))"; }

for source in "$work"/one "$work"/word "$work"/numbers "$work"/digits "$work"/noise "$work"/repeated; do
  name=$(basename "$source")
  size=$(stat -c %s "$source")
  "$qelpack" compress "$codec" "$source" "$work/stream"
  { room "$size"; cat "$work/stream"; } > "$corpus/$codec-$name"
  { room $((size - 1)); cat "$work/stream"; } > "$corpus/$codec-$name-short"
done
