#!/usr/bin/env bash
# Writes seed dynamics controller sections for DYNControllerFuzz into a folder: a byte for the record
# version, then the section; a sphere, a composite body of two geometries, an old record and cut or
# oversized forms.
# usage: DYNControllerCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

one='\x00\x00\x80\x3f'
zero='\x00\x00\x00\x00'
v3="${one}${one}${one}"
z3="${zero}${zero}${zero}"
# After the shape: offset, reserved, state, five material floats, two dampings, speed limit, three
# auto-idle values, the guard box, then category and mask bits (version 50 on).
tail="${z3}${z3}\x28\x00${one}${one}${zero}${zero}${zero}${v3}${v3}${one}${one}${one}${one}${z3}${v3}\x01\x00\x01\x00"
# A sphere (kind 1), version 52; the section's size counts the bytes after it.
body="\x01${v3}${tail}"
size=$(printf "$body" | wc -c)
printf "\x34$(printf '\\x%02x\\x%02x\\x00\\x00' $((size & 255)) $((size >> 8)))${body}" > "$corpus/sphere-52"
# A composite body (kind 4) of a sphere and a box, each geometry in its own section of 27 bytes.
geometry1="\x1b\x00\x00\x00\x01\x00\x00${v3}${z3}"
geometry2="\x1b\x00\x00\x00\x02\x00\x00${v3}${one}${zero}${zero}"
body="\x04${v3}\x02\x00${geometry1}${geometry2}${tail}"
size=$(printf "$body" | wc -c)
printf "\x34$(printf '\\x%02x\\x%02x\\x00\\x00' $((size & 255)) $((size >> 8)))${body}" > "$corpus/composite-52"
# The same composite read as version 49 (no collision bits) and version 30 (no shape at all).
printf "\x31$(printf '\\x%02x\\x%02x\\x00\\x00' $((size & 255)) $((size >> 8)))${body}" > "$corpus/composite-49"
printf "\x1e\x00\x00\x00\x00" > "$corpus/old-30"
# The composite with a size, then a geometry offset, that is not a number (refused as it is read).
nan='\x00\x00\xc0\x7f'
body="\x04${one}${nan}${one}\x02\x00${geometry1}${geometry2}${tail}"
printf "\x34$(printf '\\x%02x\\x%02x\\x00\\x00' $((size & 255)) $((size >> 8)))${body}" > "$corpus/composite-nan-size"
geometry2="\x1b\x00\x00\x00\x02\x00\x00${v3}${one}${nan}${zero}"
body="\x04${v3}\x02\x00${geometry1}${geometry2}${tail}"
printf "\x34$(printf '\\x%02x\\x%02x\\x00\\x00' $((size & 255)) $((size >> 8)))${body}" > "$corpus/composite-nan-offset"
# A composite that claims 65535 geometries, and a section larger than the data.
printf "\x34\x0f\x00\x00\x00\x04${v3}\xff\xff" > "$corpus/many-geometries"
printf "\x34\xff\xff\xff\xff\x01${v3}" > "$corpus/huge-section"
printf "\x34\x10\x00" > "$corpus/cut"
