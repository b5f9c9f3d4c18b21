#!/usr/bin/env bash
# Writes seeds for ObjectRecordFuzz into a folder, made by qelmodel: a first byte 0 for a record in
# its section or 1 for a model file, then the bytes; records of every version gate, model files of
# every version, groups, lights, projectors, reflectors, sensors, AI models and models named inside, bodies and
# navigation controllers, animation controllers, referenced resources and a damaged count.
# usage: ObjectRecordCorpus.sh <qelmodel> <corpus folder>
set -euo pipefail
qelmodel=$1
corpus=$2
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() { # name, first byte, then the qelmodel arguments
  local name=$1 kind=$2
  shift 2
  "$qelmodel" "$( [ "$kind" = 0 ] && echo record || echo model )" "$work/$name" "$@"
  { printf "\\x0$kind"; cat "$work/$name"; } > "$corpus/$name"
}

group=(--type 2 --id 1 --state 1 --translation 1,2,3 --resource 10:Crate --child 2 --type 4 --light 1:FFE0C0FF:36
       --child 3 --type 2 --object-model Props/Leg --up 1 --child 4 --type 64 --up 2 --child 5 --object-model Fuzz)
for version in 5 7 8 9 10 16 17 19 20 21 22 25 26 34 35 43 44 45 51 52; do
  type=2
  [ "$version" -lt 8 ] && type=3
  # A light's extra values from record version 24.
  light=1:FF8040FF
  [ "$version" -ge 24 ] && light=1:FF8040FF:32
  seed "record-v$version" 0 --record-version "$version" --type "$type" --id 1 --translation 1,2,3 --resource 10:Crate \
    --child 2 --type "$( [ "$version" -lt 8 ] && echo 5 || echo 4 )" --light "$light"
done
seed record-group 0 "${group[@]}"
# Projectors and reflectors with the settings each version holds.
for version in 38 46 47 52; do
  mask=
  [ "$version" -ge 47 ] && mask=,clip-mask=0x30
  seed "record-projector-v$version" 0 --record-version "$version" --type 0x200 \
    --projector "flags=1,far=20,color=FF8000C0,mode=3,map=1:Decals/Spot$mask"
done
for version in 27 28 31 32 34 52; do
  mirror=reflection-far=300,reflection-map=Maps/Mirror
  [ "$version" -ge 28 ] && mirror+=,refraction-map=Maps/Window
  [ "$version" -ge 32 ] && mirror+=,refraction-far=200,reflection-clear=11223344,refraction-fog=405060FF
  [ "$version" -ge 34 ] && mirror+=,flags=3
  seed "record-reflector-v$version" 0 --record-version "$version" --reflector "$mirror"
done
# Names that leave their folder, which qelmodel refuses to write: patched in over names of their length.
escape() { # seed name, then each "written=patched" pair
  local file=$corpus/$1
  shift
  for pair in "$@"; do
    perl -pi -e "s#\Q${pair%%=*}\E#${pair#*=}#g" "$file"
  done
}
seed record-reflector-escaping 0 --reflector reflection-map=QQ/QQ/Mirror,refraction-map=Xabs/Window
escape record-reflector-escaping QQ/QQ/Mirror=../../Mirror Xabs/Window=/abs/Window
seed record-controllers 0 --type 0x70 --ai-model Fuzz --body 1:0.5,0,0:2 --navigation on --animation Walkers/Bank:Root --sounds bank=Chimes
seed record-ai 0 --state 1 --ai-model Fuzz --ai-model Mover --sensor 1:0,1,0:2 --sensor 2:1,0,0:0.5
seed record-bodies 0 --type 2 --id 1 --body 1:0.5,0,0:2 --navigation on --child 2 --body 2:1,2,3:10 --child 3 --navigation on
for version in 30 49 52; do
  seed "record-body-v$version" 0 --record-version "$version" --body 3:0.25,2,1:5 --navigation on
done
# Records before version 30 keep no object channel.
for version in 29 36 40 48 52; do
  seed "record-animation-v$version" 0 --record-version "$version" --animation "Walkers/Bank$([ "$version" -ge 30 ] && echo :Root)"
done
seed record-animation-settings 0 --animation Walkers/Bank:Root --animation-setting flags=0xFF --animation-setting far-interval=2 --animation-setting near-size=0.5
seed record-animation-escaping 0 --animation QQ/QQ/Bank
escape record-animation-escaping QQ/QQ/Bank=../../Bank
# A count of children past the record, which qelmodel refuses to write: patched over the count of one
# child, which stands 16 bytes before the child's ID (its section size, type bits, version and two zero
# fields between), after the seed's first byte.
seed record-huge-count 0 --type 2 --child 0x52525252
at=$(LC_ALL=C grep -obUaP '\x52\x52\x52\x52' "$corpus/record-huge-count" | cut -d: -f1)
printf '\377\377\377\377' | dd of="$corpus/record-huge-count" bs=1 seek=$((at - 16)) conv=notrunc status=none
for version in 1 2 3 4 5 6; do
  seed "model-v$version" 1 --version "$version" --flags 7 "${group[@]}"
done
seed model-rwi 1 --tag RwI --camera 30,0.1,100
seed model-rwp 1 --tag RwP --type 2 --child 1 --object-model Next/Fuzz
# An unknown tag, which qelmodel refuses to write: after the kind byte and the 4-byte length, the tag.
seed model-bad-tag 1
printf 'Z' | dd of="$corpus/model-bad-tag" bs=1 seek=7 conv=notrunc status=none
# Version 0, which the engine refuses and qelmodel will not write: after the kind byte, the tag and
# a reserved word, the version byte.
seed model-v0 1 --version 1
printf '\0' | dd of="$corpus/model-v0" bs=1 seek=12 conv=notrunc status=none

# Inputs the fuzzer found, kept so that every run replays them: a model whose groups name, level after
# level, two models each (its resource search walked each model once per path, time doubling with every
# level), and a record whose movie streamed on through the served bytes after its input was done.
echo '0103000000527758000000000600000004000000000000000700000066010000020000003400000001000000010000000000c8420000c8420000fa420000003f04001f000000803f00000040000040400000000000000000000000000000803f0000803f00007ffffa3f803f0000000000000000000000210000000000000000f000000002000000780000000400000001001f000000000000000000000000000000000000000000000000000000803f0000803f0000803f0000803f0000000000000000000000000400000046757a2f0000000004000000000000000e000000010000000a000000000000000c00000001000100ffe0c0ff2400000004000000000000006c000000000000003400000005000000200000000000c8420000c8420000fa420000003f01001f000000000000000000000000000000000000000000000000000000803f0000803f0000803f0000803f0000000000000000000000000400000046757a2f0000000004000000000000000e000000010000000a05000000437261749c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c9c65' | xxd -r -p > "$corpus/found-models-doubling-7a81ff854de2"
echo '0066010000020000003400000001000000010000000000c8420000c8420000fa420000003f04001f000000803f00000040000040400000000000000000000000000000803f0000803f0000803f0000803f0000000000000000000000000000000000000000f00000000200000078000000040000003400000002000000200000000000c8420000c8420000fa420000003f01001f000000000000000000000000000000000000000000000000000000d93f0000803f0000803f0000803f00df0000000000000000000000000000000000000c00000001000100011f3f042400000004000000000000006c0000000000000033000000040000002000f7ffffff37bdffffc8420000fa42000000c1fb001f00000000000000000000005b0000000000000000000000000000ff803f000080c0ffff7fc0fffc803f0000000000000000000000000400000046757a7a0000000004000000000000000e0000000100000010050000004372617465' | xxd -r -p > "$corpus/found-streamed-movie-2edb88199d36"
