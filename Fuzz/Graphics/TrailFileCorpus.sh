#!/usr/bin/env bash
# Writes seed inputs for TrailFileFuzz into a folder: a selector byte (0 trail file, 1 instance blocks),
# then trail files and instance blocks built byte by byte.
# usage: TrailFileCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
name() { le32 ${#1}; printf '%s' "$1"; }
float() { le32 "$1"; }

# Header, flags, point count, lifetime, middle position, interval, three colours, end width, texture name.
trail() { # version flags count lifetime middle interval width texture
  le32 3; printf 'RwX'; byte "$1"; le32 "$2"; le16 "$3"; float "$4"; byte "$5"; float "$6"
  le32 0x80808080; le32 0x80808040; le32 0x80808000; float "$7"; name "$8"
}
{ byte 0; trail 1 4 32 0x3F800000 127 0x3DCCCCCD 0 ""; } > "$corpus/default.tra"
{ byte 0; trail 1 7 8 0x40000000 255 0 0x3F800000 Streak; } > "$corpus/textured.tra"
{ byte 0; trail 1 4 0 0x3F800000 0 0x3DCCCCCD 0x3F000000 ""; } > "$corpus/no-points.tra"
{ byte 0; trail 1 4 3 0x7FC00000 10 0xBF800000 0x7F800000 ""; } > "$corpus/odd-floats.tra"
{ byte 0; trail 2 4 16 0x3F800000 127 0 0 ""; } > "$corpus/newer.tra"
{ byte 0; trail 1 4 16 0x3F800000 127 0 0 ""; } > "$corpus/cut.tra"; truncate -s 21 "$corpus/cut.tra"

# Instance blocks: a section of the version, the trail's name and the two anchors; the named trail is
# read from the same bytes, which rarely hold a trail, so the blocks also stand alone.
block() { # name
  local body
  body=$( { byte 1; name "$1"; le32 0; le32 0; le32 0; le32 0; le32 0; le32 0xBF800000; } | od -An -v -tx1 | tr -d ' \n')
  le32 $((${#body} / 2)); printf "$(echo "$body" | sed 's/../\\x&/g')"
}
{ byte 1; block Blade; block ""; } > "$corpus/blocks"
{ byte 1; le32 200; byte 1; name Blade; } > "$corpus/block-cut"
{ byte 1; block Blade; } > "$corpus/block-short"; truncate -s 10 "$corpus/block-short"
