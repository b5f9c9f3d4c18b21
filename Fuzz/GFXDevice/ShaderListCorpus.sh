#!/usr/bin/env bash
# Writes seed texts for ShaderListFuzz into a folder: lists as the device writes them, pairs, variants
# with lights of every kind, malformed and cut tokens.
# usage: ShaderListCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

printf 'G0000000000000080.vps' > "$corpus/one.txt"
printf 'G0000000000000090.vps G0000000000000088.vps' > "$corpus/variants.txt"
printf 'G0000001500000080.vps G0000800100000101.fps' > "$corpus/high-lights.txt"
printf 'S0000000000000034.vps S000000000000002a.fps S000000000000002a.fps' > "$corpus/special.txt"
printf 'S0000000000000034V.S000000000000002aF G0000000000000080V.G0000000000000101F' > "$corpus/pairs.txt"
printf 'junk Gxyz G000000000000008.vps G0000000000000080.xps S000000000000' > "$corpus/malformed.txt"
printf 'G0000000000000080.vps  G0000000000000101.fps ' > "$corpus/spaces.txt"
printf 'G0000000300000078.vps G0000000500000101.FPS g0000000000000080.vps' > "$corpus/cases.txt"
