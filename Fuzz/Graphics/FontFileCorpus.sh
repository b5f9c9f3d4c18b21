#!/usr/bin/env bash
# Writes seed files for FontFileFuzz into a folder: texture, digit and dynamic fonts of every version,
# built byte by byte (the dynamic one embeds a small piece of a system font file when one is there).
# usage: FontFileCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { byte "$1"; byte $(($1 >> 8)); byte $(($1 >> 16)); byte $(($1 >> 24)); }
header() { le32 3; printf 'RwX'; byte "$1"; }
name() { le32 ${#1}; printf '%s' "$1"; }
widths() { local i; for ((i = 0; i < 256; i++)); do byte $((i | 1)); done; }

{ header 1; le32 0x0001; le32 0; name Glyphs; } > "$corpus/texture-v1.fnt"
{ header 2; le32 0x0601; le32 0; name Glyphs; widths; } > "$corpus/arabic-v2.fnt"
{ header 4; le32 0x0F02; le32 0; name Digits; widths; le32 0x3F400000; } > "$corpus/digits-v4.fnt"
{ header 4; le32 0xFF03; le32 1; le16 256; name "DejaVu Sans, Mono"; le32 0x3F800000; } > "$corpus/system-v4.fnt"
{ header 3; le32 0x0503; le32 0; le16 128; le32 8; printf 'notafont'; } > "$corpus/dynamic-v3.fnt"
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
if [ -f "$font" ]; then
  size=$(stat -c %s "$font")
  { header 4; le32 0xFF03; le32 0; le16 64; le32 "$size"; cat "$font"; le32 0x3F800000; } > "$corpus/dynamic-v4.fnt"
fi
