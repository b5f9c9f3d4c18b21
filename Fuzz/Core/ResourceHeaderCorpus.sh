#!/usr/bin/env bash
# Writes seed resource files for ResourceHeaderFuzz into a folder: headers of every tag and a few
# versions followed by a section of references, and cut or damaged forms of them.
# usage: ResourceHeaderCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

# A section of two references (kind 2 "crate", kind 3 "wall"): size 29, count 2, then the pairs.
section='\x1d\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x05\x00\x00\x00crate\x03\x00\x00\x00\x04\x00\x00\x00wall'
for tag in RwX RwI RwP; do
  for version in 00 05 07 ff; do
    printf "\x03\x00\x00\x00${tag}\x${version}${section}" > "$corpus/$tag-$version"
    printf "\x03\x00\x00\x00${tag}\x${version}" > "$corpus/$tag-$version-bare"
  done
  printf "\x03\x00\x00\x00${tag}" > "$corpus/$tag-cut"
done
printf '\x04\x00\x00\x00RwX\x00\x05' > "$corpus/long-tag"
printf '\xff\xff\xff\xffRwX\x05' > "$corpus/huge-length"
printf '\x03\x00' > "$corpus/cut-length"
printf '<xml/>' > "$corpus/text"
