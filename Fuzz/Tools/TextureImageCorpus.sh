#!/usr/bin/env bash
# Writes seed inputs for TextureImageFuzz into a folder: plain-text PPM pictures (with comments,
# odd blanks, levels other than 255, cut short) and small raw and run-length TGA files.
# usage: TextureImageCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

byte() { local escape; printf -v escape '\\%03o' $(($1 & 255)); printf "$escape"; }
le16() { byte "$1"; byte $(($1 >> 8)); }

printf 'P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  255 255 255\n' > "$corpus/ppm-2x2"
printf 'P3 # a comment after the magic\n3 1 # sides\n15\n15 0 0 0 15 0 0 0 15' > "$corpus/ppm-levels-15"
printf 'P3\t1\r\n1\n1\n1 0 1\n' > "$corpus/ppm-one-level"
printf 'P3\n4 4\n255\n1 2 3 4 5 6\n' > "$corpus/ppm-cut"
printf 'P3\n65535 65535\n255\n0 0 0\n' > "$corpus/ppm-too-large"
printf 'P3\n1 1\n300\n0 0 0\n' > "$corpus/ppm-levels-too-high"
tga() { # type width height depth descriptor
  byte 0; byte 0; byte "$1"; head -c 9 /dev/zero; le16 "$2"; le16 "$3"; byte "$4"; byte "$5"
}
{ tga 2 2 2 24 0; printf '0123456789AB'; } > "$corpus/tga-raw24"
{ tga 10 3 2 32 32; byte 133; printf 'RGBA'; } > "$corpus/tga-rle32"
