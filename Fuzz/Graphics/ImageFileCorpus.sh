#!/usr/bin/env bash
# Writes seed inputs for ImageFileFuzz into a folder: a selector byte (0 DDS, 64 TGA, 128 PVR,
# 192 and up raw DXT or PVRTC blocks), then DDS, TGA and PVR files and blocks built byte by byte.
# usage: ImageFileCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
zeros() { head -c "$1" /dev/zero; }
pattern() { local i; for ((i = 0; i < $1; i++)); do byte $((i * 37 + $2)); done; }

# DDS: magic, header of 124 bytes with the sizes and the pixel format at offset 76.
dds() { # width height flags fourcc bits data-bytes
  printf 'DDS '; le32 124; le32 0; le32 "$2"; le32 "$1"; le32 0; le32 0; le32 1; zeros 44
  le32 32; le32 "$3"; printf '%s' "$4"; le32 "$5"; zeros 36
  pattern "$6" 3
}
{ byte 0; dds 8 8 4 DXT1 0 32; } > "$corpus/dds-dxt1"
{ byte 0; dds 8 4 4 DXT3 0 32; } > "$corpus/dds-dxt3"
{ byte 0; dds 5 7 4 DXT5 0 64; } > "$corpus/dds-dxt5"
{ byte 0; dds 4 2 64 "    " 24 24; } > "$corpus/dds-rgb"
{ byte 0; dds 3 3 65 "    " 32 36; } > "$corpus/dds-argb"
{ byte 0; dds 64 64 4 DXT1 0 16; } > "$corpus/dds-cut"

# TGA: an 18-byte header, an identifier, then raw pixels or run-length packets.
tga() { # type width height depth descriptor
  byte 2; byte 0; byte "$1"; zeros 5; le16 0; le16 0; le16 "$2"; le16 "$3"; byte "$4"; byte "$5"; printf 'id'
}
{ byte 64; tga 2 4 3 24 0; pattern 36 1; } > "$corpus/tga-raw24"
{ byte 64; tga 2 2 2 32 32; pattern 16 2; } > "$corpus/tga-raw32-top"
{ byte 64; tga 10 5 2 24 0; byte 132; pattern 3 4; byte 4; pattern 15 5; } > "$corpus/tga-rle24"
{ byte 64; tga 10 3 3 32 32; byte 136; pattern 4 6; } > "$corpus/tga-rle32"
{ byte 64; tga 10 9 9 24 0; byte 255; pattern 3 7; } > "$corpus/tga-rle-cut"

# PVR: the legacy header and the version 3 header, each with 2x2 blocks of 8 bytes.
{ byte 128; le32 52; le32 8; le32 8; le32 0; le32 13; le32 32; le32 4; le32 0; le32 0; le32 0; le32 255; le32 0x21525650; le32 1
  pattern 32 8; } > "$corpus/pvr-legacy4"
{ byte 128; le32 52; le32 8; le32 16; le32 0; le32 24; le32 32; le32 2; le32 0; le32 0; le32 0; le32 0; le32 0x21525650; le32 1
  pattern 32 9; } > "$corpus/pvr-legacy2"
{ byte 128; le32 0x03525650; le32 0; le32 2; le32 0; le32 0; le32 0; le32 8; le32 8; le32 1; le32 1; le32 1; le32 1; le32 4
  le32 0; pattern 32 10; } > "$corpus/pvr-v3"

# Raw blocks: selector, 16-bit width and height, blocks.
for selector in 192 193 194 195 211; do
  { byte "$selector"; le16 8; le16 8; pattern 128 "$selector"; } > "$corpus/blocks-$selector"
done
