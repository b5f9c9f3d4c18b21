#!/usr/bin/env bash
# Writes seed datagrams for KXBINDiscoveryFuzz into a folder, each for the searcher (first byte 0)
# and for the host (1): a probe and an answer for the game, for another game, cut, longer, port 0
# and another tag.
# usage: KXBINDiscoveryCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

for side in 0 1; do
  printf "\\x0$side"'QSRQ\x04\x03\x02\x01' > "$corpus/probe-$side"
  printf "\\x0$side"'QSRQ\x05\x03\x02\x01' > "$corpus/probe-other-game-$side"
  printf "\\x0$side"'QSRA\x04\x03\x02\x01\xea\x14' > "$corpus/answer-$side"
  printf "\\x0$side"'QSRA\x05\x03\x02\x01\xea\x14' > "$corpus/answer-other-game-$side"
  printf "\\x0$side"'QSRA\x04\x03\x02\x01\xea' > "$corpus/answer-cut-$side"
  printf "\\x0$side"'QSRA\x04\x03\x02\x01\xea\x14\x00' > "$corpus/answer-long-$side"
  printf "\\x0$side"'QSRA\x04\x03\x02\x01\x00\x00' > "$corpus/answer-port-0-$side"
  printf "\\x0$side"'SMN3\x04\x03\x02\x01' > "$corpus/other-tag-$side"
  printf "\\x0$side" > "$corpus/empty-$side"
done
