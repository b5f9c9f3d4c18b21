#!/usr/bin/env bash
# Writes seed datagrams for KXBINDiscoveryFuzz into a folder: a probe and an answer for the game,
# for another game, cut, longer, port 0 and another tag.
# usage: KXBINDiscoveryCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

printf 'QSRQ\x04\x03\x02\x01' > "$corpus/probe"
printf 'QSRA\x04\x03\x02\x01\xea\x14' > "$corpus/answer"
printf 'QSRA\x05\x03\x02\x01\xea\x14' > "$corpus/answer-other-game"
printf 'QSRA\x04\x03\x02\x01\xea' > "$corpus/answer-cut"
printf 'QSRA\x04\x03\x02\x01\xea\x14\x00' > "$corpus/answer-long"
printf 'QSRA\x04\x03\x02\x01\x00\x00' > "$corpus/answer-port-0"
printf 'SMN3\x04\x03\x02\x01' > "$corpus/other-tag"
