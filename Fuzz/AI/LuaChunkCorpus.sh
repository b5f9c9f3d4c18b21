#!/usr/bin/env bash
# Writes seed chunks for LuaChunkFuzz into a folder: the compiled scripts of a model that qelai builds
# (functions, states, handlers), each also with its header bytes rewritten one at a time and cut
# short, and the scripts' source texts.  usage: LuaChunkCorpus.sh <qelai> <corpus folder>
set -euo pipefail
qelai=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus" "$work/Guard/functions" "$work/Guard/states/Idle" "$work/Guard/handlers"
printf 'variable speed number 2.5\ninitial Idle\n' > "$work/Guard/model.txt"
printf 'function Guard.think ( n )\n  local t = { 1, "two", n * 0.1 }\n  return t[3] + #t\nend\n' > "$work/Guard/functions/think.lua"
printf 'function Guard.Idle_onLoop ( )\n  for i = 1, 3 do this.speed ( i ) end\nend\n' > "$work/Guard/states/Idle/onLoop.lua"
printf 'function Guard.onHit ( a, ... )\n  local f = function ( x ) return x .. a end\n  return f ( "!" ), ...\nend\n' > "$work/Guard/handlers/onHit.lua"
"$qelai" "$work/out" "$work/Guard"
for chunk in "$work"/out/Resources/Scripts/*.lub; do
  name=$(basename "$chunk" .lub)
  cp "$chunk" "$corpus/$name.lub"
  cp "${chunk%.lub}.lua" "$corpus/$name.lua"
  size=$(stat -c %s "$chunk")
  head -c $((size / 2)) "$chunk" > "$corpus/$name-cut.lub"
  for at in 4 5 6 7 8 9 10 11; do
    { head -c "$at" "$chunk"; printf '\x50'; tail -c +$((at + 2)) "$chunk"; } > "$corpus/$name-h$at.lub"
  done
done
