#!/usr/bin/env bash
# Writes seed inputs for PixelMapFuzz into a folder: a width and height byte, operations of 18 bytes
# (opcode, blend and brush byte, four 32-bit coordinates or colours), then a brush file whose last
# byte picks its kind (0 ddz, 1 dds, 2 pvr, 3 jpg, 4 tga).
# usage: PixelMapCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
op() { byte "$1"; byte "$2"; le32 "$3"; le32 "$4"; le32 "$5"; le32 "$6"; }
pattern() { local i; for ((i = 0; i < $1; i++)); do byte $((i * 37 + $2)); done; }

# Solid drawing in each blend mode, past every edge.
{ byte 16; byte 12; op 8 0 0 0 0x11223344 0; op 7 0 1 1 0xFF0000FF 0x00FF0080; op 0 16 3 4 0 0
  op 1 48 0 0 40 11; op 2 16 2 2 900 900; op 3 0 15 11 0x10203040 0; op 4 64 0 0 0x7F7F7F7F 0; } > "$corpus/solid"
# Brushes cut from the map, moved, stamped past the edges and tiled.
{ byte 9; byte 20; op 8 0 0 0 0xFF8040FF 0; op 5 1 0 0 2 3; op 6 1 0 0 1 9; op 7 1 2 2 0xFFFFFFFF 0x808080FF
  op 0 1 0 0 0 0; op 0 1 99 0 0 0; op 2 1 1 1 7 7; op 1 1 0 19 8 0; op 9 1 0 0 0 0; op 0 1 4 4 0 0; } > "$corpus/brushes"
# Unlocking and copying.
{ byte 8; byte 8; op 10 0 1 0 0 0; op 11 0 0x01020304 0x05060708 0x090A0B0C 0x0D0E0F10; op 10 0 0 0 0 0; } > "$corpus/copies"
# A TGA brush file, and one whose header claims more than it holds.
tga() { byte 0; byte 0; byte 2; pattern 5 0; le16 0; le16 0; le16 "$1"; le16 "$2"; byte 32; byte 0; }
{ byte 8; byte 8; op 7 0 2 0 0xFFFFFFFF 0; tga 3 2; pattern 24 5; byte 4; } > "$corpus/tga-brush"
{ byte 8; byte 8; tga 300 300; pattern 30 1; byte 4; } > "$corpus/tga-cut"
{ byte 8; byte 8; printf 'DDZ '; pattern 20 2; byte 0; } > "$corpus/ddz-brush"
