#!/usr/bin/env bash
# Writes seed files for ProgramBinaryFileFuzz into a folder: stored program binaries of Mesa's format
# with a right CRC (taken from gzip's trailer, the same CRC-32), and the damaged forms the reader refuses.
# usage: ProgramBinaryFileCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le32() { byte "$1"; byte $(($1 >> 8)); byte $(($1 >> 16)); byte $(($1 >> 24)); }
# A file of <binary file> <format word>.
lpo() { gzip -c "$1" | tail -c 8 | head -c 4; le32 "$2"; cat "$1"; }

blob=$(mktemp)
trap 'rm -f "$blob"' EXIT
printf 'MESA binary: a linked program of two shaders' > "$blob"
lpo "$blob" 0x875F > "$corpus/mesa.lpo"
lpo "$blob" 0x1 > "$corpus/second-format.lpo"
lpo "$blob" 0x8741 > "$corpus/unknown-format.lpo"
head -c 4096 /dev/zero > "$blob"
lpo "$blob" 0x875F > "$corpus/zeros.lpo"
printf 'x' > "$blob"
lpo "$blob" 0x875F > "$corpus/one-byte.lpo"
head -c 7 "$corpus/mesa.lpo" > "$corpus/seven-bytes.lpo"
head -c 8 "$corpus/mesa.lpo" > "$corpus/header-only.lpo"
head -c 30 "$corpus/mesa.lpo" > "$corpus/cut.lpo"
{ cat "$corpus/mesa.lpo"; printf '!'; } > "$corpus/longer.lpo"
