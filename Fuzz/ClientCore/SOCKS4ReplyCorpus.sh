#!/usr/bin/env bash
# Writes seed proxy replies for SOCKS4ReplyFuzz into a folder: a grant, a denial, each cut short,
# nothing, and a grant with the target's first bytes behind it.
# usage: SOCKS4ReplyCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

printf '\x00\x5a\x00\x00\x00\x00\x00\x00' > "$corpus/granted"
printf '\x00\x5b\x00\x00\x00\x00\x00\x00' > "$corpus/denied"
printf '\x00\x5a\x00\x00' > "$corpus/granted-4"
printf '\x00\x5a\x00' > "$corpus/granted-3"
printf '\x00\x5c' > "$corpus/denied-2"
: > "$corpus/empty"
printf '\x00\x5a\x00\x00\x00\x00\x00\x00SMN3S' > "$corpus/granted-then-frame"
