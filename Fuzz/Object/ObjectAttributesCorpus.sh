#!/usr/bin/env bash
# Writes seed attribute sections for ObjectAttributesFuzz into a folder: a byte for the kind (0
# camera, 1 light, 2 occluder, 3 collider, 4 shape, 5
# reflector), a byte for the record version, then the section; with cut and
# oversized forms.
# usage: ObjectAttributesCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

one='\x00\x00\x80\x3f'
zero='\x00\x00\x00\x00'
# Camera, version 52: three floats, an empty render map name, nine floats: 52 bytes.
printf "\x00\x34\x34\x00\x00\x00${one}${one}${one}${zero}${zero}${zero}${zero}${one}${zero}${zero}${zero}${zero}${zero}" > "$corpus/camera-52"
# Camera, version 30: three floats and a render map name.
printf "\x00\x1e\x14\x00\x00\x00${one}${one}${one}\x04\x00\x00\x00Moon" > "$corpus/camera-30"
# Light, version 52 with the three extra values; version 17 with a 32-bit kind.
printf "\x01\x34\x18\x00\x00\x00\x01\x00\x01\x00\xff\x80\x40\xff\x20\x00\x00\x00${one}${one}${one}" > "$corpus/light-52"
printf "\x01\x11\x0c\x00\x00\x00\x02\x00\x00\x00\xff\xff\xff\xff\x01\x00\x00\x00" > "$corpus/light-17"
# Occluder with one triangle, and with counts its section cannot hold.
printf "\x02\x34\x28\x00\x00\x00\x01\x00\x00\x00${one}${zero}${zero}${zero}${one}${zero}${zero}${zero}${one}" > "$corpus/occluder-1"
printf "\x02\x34\x04\x00\x00\x00\xff\xff\xff\xff" > "$corpus/occluder-huge-count"
printf "\x02\x34\xff\xff\xff\xff\x02\x00\x00\x00" > "$corpus/occluder-huge-section"
# Collider flags, read from version 43 on.
printf "\x03\x34\x04\x00\x00\x00\x03\x00\x00\x00" > "$corpus/collider-52"
printf "\x03\x2a\x04\x00\x00\x00\x03\x00\x00\x00" > "$corpus/collider-42"
printf "\x00\x34\x34\x00" > "$corpus/cut"
# Shapes: a mesh instance of mesh "Crate" without materials, colours or lightmaps, after a flags byte
# from version 29; before it, always there. Then an empty section and a block cut short.
lists='\x04\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00'
mesh='\x09\x00\x00\x00\x05\x00\x00\x00Crate'
printf "\x04\x34\x2f\x00\x00\x00\x02\x10\x00\x00\x00\xff\x01\x00\x01\x00${mesh}${lists}" > "$corpus/shape-52"
printf "\x04\x1c\x2a\x00\x00\x00\x12\x00\x00\x00\x80${mesh}${lists}" > "$corpus/shape-28"
printf "\x04\x34\x00\x00\x00\x00" > "$corpus/shape-empty"
printf "\x04\x34\x03\x00\x00\x00\x02\x10\x00" > "$corpus/shape-cut"
# Reflectors: every field and two map names at version 52; a far distance and one name at 27; cut.
black='\x00\x00\x00\xff'
printf "\x05\x34\x3f\x00\x00\x00${one}${one}${black}${black}${black}${black}${zero}${zero}\x06\x00\x00\x00Mirror\x05\x00\x00\x00Water\x03\x00\x00\x00${one}${zero}" > "$corpus/reflector-52"
printf "\x05\x1b\x0e\x00\x00\x00${one}\x06\x00\x00\x00Mirror" > "$corpus/reflector-27"
printf "\x05\x22\x08\x00\x00\x00${one}${one}" > "$corpus/reflector-cut"
