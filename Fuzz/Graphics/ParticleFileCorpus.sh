#!/usr/bin/env bash
# Writes seed inputs for ParticleFileFuzz into a folder: a selector byte (0 particle file, 1 emitter
# blocks), then particle system files of several versions and emitter blocks built byte by byte.
# usage: ParticleFileCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
name() { le32 ${#1}; printf '%s' "$1"; }
float() { le32 "$1"; }

one=0x3F800000
half=0x3F000000
# A particle system file of a version, its members as that version held them: flags, shape, (from 3)
# angle, radius, extra value, limit, burst, rate, speed, speed variation, life, life variation,
# gravity, its variation, drag, two key positions, four colours, four sizes, the texture name, then
# what versions 4 to 16 appended.
particles() { # version flags shape limit startdelay texture
  local v=$1
  le32 3; printf 'RwX'; byte "$v"; le32 "$2"; byte "$3"
  if [ "$v" -ge 3 ]; then float 0x3F400000; float 0x40000000; float 0; fi
  le16 "$4"; byte 128; byte 200; byte 255; byte 64; byte 40; byte 32; byte 250; byte 16; byte 10; byte 85; byte 170
  le32 0xFFFF22FF; le32 0xFF2222FF; le32 0x222222FF; le32 0; float 0x3DCCCCCD; float "$one"; float "$half"; float 0
  name "$6"
  [ "$v" -ge 4 ] && float "$one"
  [ "$v" -ge 5 ] && { byte 0; byte 20; byte 128; }
  [ "$v" -ge 6 ] && byte 127
  [ "$v" -ge 7 ] && byte 128
  [ "$v" -ge 8 ] && float "$half"
  [ "$v" -ge 9 ] && float "$one"
  [ "$v" -ge 10 ] && { byte 2; byte 2; }
  [ "$v" -ge 11 ] && byte 128
  [ "$v" -ge 12 ] && { float "$one"; float "$5"; float "$one"; }
  [ "$v" -ge 13 ] && float "$one"
  [ "$v" -ge 15 ] && { float 0; float "$one"; float 0; }
  [ "$v" -ge 16 ] && float 0x41000000
  true
}
{ byte 0; particles 17 0x40004 0 128 0 ""; } > "$corpus/point.par"
{ byte 0; particles 17 0x7FFFF 1 300 0xBF800000 Puff; } > "$corpus/every-flag.par"
{ byte 0; particles 16 0x40004 4 64 0 ""; } > "$corpus/sphere-16.par"
{ byte 0; particles 13 0x4 3 32 0x3E800000 ""; } > "$corpus/ring-13.par"
{ byte 0; particles 9 0x4 5 16 0 ""; } > "$corpus/line-9.par"
{ byte 0; particles 2 0 2 8 0 ""; } > "$corpus/disc-2.par"
{ byte 0; particles 1 0 1 8 0 ""; } > "$corpus/cone-1.par"
{ byte 0; particles 17 0x40004 6 65535 0xFF800000 ""; } > "$corpus/odd-values.par"
{ byte 0; particles 17 0x40004 0 128 0 ""; } > "$corpus/cut.par"; truncate -s 41 "$corpus/cut.par"

# Emitter blocks: a section of the version, the system's name, the translation and the rotation; the
# named system is read from the same bytes, which rarely hold one, so the blocks also stand alone.
block() { # name
  local body
  body=$( { byte 1; name "$1"; float 0; float "$one"; float 0; float 0; float 0; float 0; float "$one"; } | od -An -v -tx1 | tr -d ' \n')
  le32 $((${#body} / 2)); printf "$(echo "$body" | sed 's/../\\x&/g')"
}
{ byte 1; block Sparks; block ""; } > "$corpus/blocks"
{ byte 1; le32 200; byte 1; name Sparks; } > "$corpus/block-cut"
{ byte 1; block Sparks; } > "$corpus/block-short"; truncate -s 10 "$corpus/block-short"
