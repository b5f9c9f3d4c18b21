#!/usr/bin/env bash
# Writes seed buffers for V4L2FrameFuzz into a folder: a format byte (0 YUYV, 1 motion JPEG), width,
# height and row padding (16 bits each), then the bytes: YUYV frames whole, padded, odd-sized and cut,
# and JPEG pictures made by qeltex, whole, cut and of another size than agreed.
# usage: V4L2FrameCorpus.sh <qeltex> <corpus folder>
set -euo pipefail
qeltex=$1
corpus=$2
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Without a subshell a byte: the seeds are written in a blink.
byte() { local octal; printf -v octal '%03o' $(($1 & 255)); printf "\\$octal"; }
le16() { byte $1; byte $(($1 >> 8)); }
header() { byte $1; le16 $2; le16 $3; le16 $4; }
# A YUYV image of `rows` rows of `bytes` bytes each, stepping through luma and chroma.
yuyv() { for ((i = 0; i < $1 * $2; i++)); do byte $(((i * 37 + 16) % 256)); done; }

{ header 0 8 4 0; yuyv 4 16; } > "$corpus/yuyv"
{ header 0 6 3 4; yuyv 3 16; } > "$corpus/yuyv-padded"
{ header 0 5 3 0; yuyv 3 12; } > "$corpus/yuyv-odd"
{ header 0 8 4 0; yuyv 2 16; } > "$corpus/yuyv-cut"
{ header 0 0 4 0; yuyv 4 16; } > "$corpus/yuyv-no-width"

# An 8 by 8 colour ramp as a 24-bit TGA (B, G, R) for the JPEG pictures.
{ printf '\0\0\2'; head -c 9 /dev/zero; printf '\10\0\10\0\30\0'; for ((i = 0; i < 64; i++)); do byte $((i / 8 * 30)); byte $((i % 8 * 30)); byte 40; done; } > "$work/in.tga"
"$qeltex" "$work/in.tga" "$work/out.jpg" --kind jpg --quality 75
size=$(stat -c %s "$work/out.jpg")
{ header 1 8 8 0; cat "$work/out.jpg"; } > "$corpus/mjpeg"
{ header 1 8 8 0; head -c $((size / 2)) "$work/out.jpg"; } > "$corpus/mjpeg-cut"
{ header 1 16 8 0; cat "$work/out.jpg"; } > "$corpus/mjpeg-other-size"
