#!/usr/bin/env bash
# Writes a fuzz target's seed corpus with its script, then replays it through the target's replay
# program.  usage: ReplayCorpus.sh <replay program> <corpus folder> [<corpus script> [<tool>]]
set -euo pipefail
replay=$1
corpus=$2
script=${3:-}
tool=${4:-}
replayOptions=${ASAN_OPTIONS:-}
rm -rf "$corpus"
mkdir -p "$corpus"
# The tools that write seeds are tested on their own: their exits skip the leak check here.
if [ -n "$script" ]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
  if [ -n "$tool" ]; then
    bash "$script" "$tool" "$corpus" >/dev/null
  else
    bash "$script" "$corpus" >/dev/null
  fi
  [ -n "$(ls -A "$corpus")" ] || { echo "$script wrote no seeds" >&2; exit 1; }
  export ASAN_OPTIONS=$replayOptions
fi
"$replay" "$corpus"
