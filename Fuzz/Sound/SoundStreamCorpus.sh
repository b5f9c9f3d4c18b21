#!/usr/bin/env bash
# Writes seed voice streams for SoundStreamFuzz into a folder: code bytes framed by a header before
# every 256 of them, with bytes before the first header, a block lost, a header cut at the end, a step
# index past the table and nothing but headers.  usage: SoundStreamCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
codes() { head -c "$1" /dev/zero | tr '\0' "$2"; }
block() { printf "U\\x$1\\x$2\\x$3"; codes 256 "$4"; }
# First byte: rate and pacing; second: piece size and step.
{ printf '\x00\x31'; block 00 00 00 '\161'; block 20 10 f0 '\027'; block 40 00 40 '\345'; } > "$corpus/framed"
{ printf '\x05\x0f'; printf 'xyz'; block 10 00 00 '\107'; block 10 00 00 '\070'; } > "$corpus/garbage-first"
{ printf '\x0a\xf2'; block 00 00 00 '\161'; codes 100 '\161'; block 30 00 80 '\377'; } > "$corpus/block-lost"
{ printf '\x03\x20'; block 00 00 00 '\161'; printf 'U\x05'; } > "$corpus/header-cut"
{ printf '\x01\x01'; block c8 ff 7f '\377'; block 58 00 80 '\010'; } > "$corpus/step-index-past"
{ printf '\x0c\x44'; for i in 1 2 3 4 5 6 7 8; do printf 'U\x00\x00\x00'; done; } > "$corpus/headers-only"
