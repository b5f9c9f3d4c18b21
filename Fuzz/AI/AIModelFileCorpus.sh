#!/usr/bin/env bash
# Writes seed AI model files for AIModelFileFuzz into a folder: a model of every variable type,
# functions, states and handlers written by qelai, the same bytes under every format version (the
# version byte rewritten), and cut forms of them.  usage: AIModelFileCorpus.sh <qelai> <corpus folder>
set -euo pipefail
qelai=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus" "$work/Guard/functions" "$work/Guard/states/Idle" "$work/Guard/states/Run" "$work/Guard/handlers" "$work/Empty"
cat > "$work/Guard/model.txt" <<'MODEL'
variable speed number 2.5
variable label string on duty
variable alert boolean true
variable path table 1, 2, three, false
variable target object
variable memory hashtable
variable doc xml <guard hp="3"><item/></guard>
variable menu xml Menus/Main
variable nothing nil
variable nest table {1, {nil, object, hashtable}}, xml:<a/>, xml:Menus/Main, "x, y", {}
initial Idle
MODEL
printf 'function Guard.think ( n )\n  return n + 1\nend\n' > "$work/Guard/functions/think.lua"
printf 'function Guard.Idle_onLoop ( )\n  object.getParent ( this )\nend\n' > "$work/Guard/states/Idle/onLoop.lua"
printf 'function Guard.Run_onEnter ( )\nend\n' > "$work/Guard/states/Run/onEnter.lua"
printf 'function Guard.onInit ( )\nend\n' > "$work/Guard/handlers/onInit.lua"
printf 'function Guard.onHit ( nDamage )\nend\n' > "$work/Guard/handlers/onHit.lua"
mkdir -p "$work/out/Menus/Resources/XML"
printf '<menu><item/></menu>' > "$work/out/Menus/Resources/XML/Main.xml"
"$qelai" "$work/out" "$work/Guard" "$work/Empty"
for model in Guard Empty; do
  file="$work/out/Resources/AIModels/$model.aim"
  size=$(stat -c %s "$file")
  for version in 1 2 3 4 5 6 7 8 9 10 11; do
    { head -c 7 "$file"; printf "\\x$(printf %02x "$version")"; tail -c +9 "$file"; } > "$corpus/$model-v$version.aim"
  done
  head -c $((size / 2)) "$file" > "$corpus/$model-cut.aim"
done
