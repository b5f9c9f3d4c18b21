#!/usr/bin/env bash
# Writes seed files for MaterialFileFuzz into a folder: materials of the newest version made by qelmat
# (colours, every map kind, modifiers, switches), and files of older versions built byte by byte.
# usage: MaterialFileCorpus.sh <qelmat> <corpus folder>
set -euo pipefail
qelmat=$1
corpus=$2
mkdir -p "$corpus"

"$qelmat" "$corpus/plain.mat"
"$qelmat" "$corpus/colours.mat" --diffuse FF8000C0 --ambient 10203040 --fresnel 0A0B0C64 --opacity 100 --opacity-threshold 7 \
  --shininess 30 --blending 5 --flag baked-lighting --flag vertex-alpha --no-flag depth-test
"$qelmat" "$corpus/maps.mat" --effect-map0 texture:Wood --effect-map1 clip:Fuzz --normal-map clip:Fuzz --specular-map texture:Shine \
  --combine 4 --effect-intensity 0.5 --scroll0 0.5,0.25 --scale1 2,3 --addressing mirror --filtering trilinear
"$qelmat" "$corpus/kinds.mat" --effect-map0 render-map:Mirror --effect-map1 movie:Intro
"$qelmat" "$corpus/pixels.mat" --effect-map0 pixel-map:Canvas --effect-map1 pixel-map:Canvas --flag two-sided --flag additive

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le32() { byte "$1"; byte $(($1 >> 8)); byte $(($1 >> 16)); byte $(($1 >> 24)); }
float_one() { le32 0x3F800000; }
float_half() { le32 0x3F000000; }
header() { le32 3; printf 'RwX'; byte "$1"; }
name() { le32 ${#1}; printf '%s' "$1"; }
colours() { local i; for ((i = 0; i < 16; i++)); do byte $((i * 17)); done; }
wave() { byte "$1"; byte 0; byte 0; byte 0; float_half; float_one; le32 0; float_half; }

# Version 5: an ignored combine word, flags, colours, float levels, modes, a texture name.
{ header 5; le32 0; le32 0x1; colours; float_half; float_one; byte 1; byte 2; name Wood; } > "$corpus/v5.mat"
# Version 10: a combine byte, a modifier with its mode and animation bytes.
{ header 10; byte 2; le32 0x101; colours; float_half; float_half; byte 0; byte 1; name Wood; byte 1; byte 3
  wave 4; wave 1; wave 0; wave 0; wave 2; } > "$corpus/v10.mat"
# Version 18: factors, byte levels, the extra bytes and threshold, fresnel.
{ header 18; byte 5; float_half; float_one; float_one; float_one; le32 0x40800; colours; byte 10; byte 20; byte 1; byte 2; byte 3
  byte 4; le32 0; byte 0; byte 4; name Fuzz; byte 9; byte 8; byte 7; byte 6; } > "$corpus/v18.mat"
# Version 22: second flags, a lightmap-only baked material.
{ header 22; byte 3; float_one; float_one; float_one; float_one; le32 0x10800; le32 0x201; colours; byte 1; byte 2; byte 3; byte 4
  byte 5; byte 6; le32 0; byte 0; byte 1; byte 0; byte 0; byte 0; byte 0; } > "$corpus/v22.mat"
