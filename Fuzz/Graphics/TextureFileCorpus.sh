#!/usr/bin/env bash
# Writes seed inputs for TextureFileFuzz into a folder: a selector byte (low bits: 0 dds, 1 ddz,
# 2 tga, 3 jpg, 4 pvr, 5 etc, 6 atc; high bits: the device's compressed formats), then a texture file
# of that kind made by qeltex from a small TGA, in each layout the readers name.
# usage: TextureFileCorpus.sh <qeltex> <corpus folder>
set -euo pipefail
qeltex=$1
corpus=$2
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

byte() { printf "\\$(printf '%03o' $(($1 & 255)))"; }
le32() { local v=$1; byte $v; byte $((v >> 8)); byte $((v >> 16)); byte $((v >> 24)); }

# An 8 by 8 32-bit TGA of a colour ramp: the image qeltex turns into every kind.
{
  byte 0; byte 0; byte 2; head -c 9 /dev/zero; byte 8; byte 0; byte 8; byte 0; byte 32; byte 0
  for ((r = 0; r < 8; r++)); do for ((x = 0; x < 8; x++)); do byte 200; byte $((x * 30)); byte $((r * 30)); byte 255; done; done
} > "$work/in.tga"

seed() { # name selector qeltex-arguments...
  local name=$1 selector=$2
  shift 2
  "$qeltex" "$work/in.tga" "$work/out" "$@"
  { byte "$selector"; cat "$work/out"; } > "$corpus/$name"
}
for layout in dxt1 dxt3 dxt5 bgr bgra rgb565 argb4444; do
  seed "dds-$layout" 0 --kind dds --layout "$layout" --mips 4
  seed "dds-$layout-device" $((0 | 0x10)) --kind dds --layout "$layout"
  seed "ddz-$layout" 1 --kind ddz --layout "$layout" --mips 2
done
seed tga-raw24 2 --kind tga --bits 24
seed tga-rle32-top 2 --kind tga --rle 1 --top-first 1
seed tga-strip 2 --kind tga --frames 2
seed jpg 3 --kind jpg --quality 75
for header in legacy v3 v3-swapped; do
  seed "pvr-$header" 4 --kind pvr --header "$header" --mips 3
  seed "pvr-$header-2bit-device" $((4 | 0x20)) --kind pvr --header "$header" --two-bit 1
  seed "etc-$header" $((5 | 0x40)) --kind etc --header "$header" --mips 4
  [ "$header" = legacy ] || seed "pvr-$header-plain" 4 --kind pvr --header "$header" --plain 1 --mips 3
done
# ATC: a KTX container of two levels of 8-byte blocks.
ktx() {
  printf '\xabKTX 11\xbb\r\n\x1a\n'; le32 0x04030201; le32 0; le32 1; le32 0; le32 $1; le32 0x1907; le32 8; le32 8; le32 0; le32 0; le32 1; le32 2; le32 0
  le32 32; head -c 32 /dev/urandom; le32 8; head -c 8 /dev/urandom
}
{ byte $((6 | 0x80)); ktx 0x8C92; } > "$corpus/atc-rgb"
{ byte $((6 | 0x80)); ktx 0x8C93; } > "$corpus/atc-explicit-alpha"
{ byte 6; ktx 0x8C92; } > "$corpus/atc-without-device"
