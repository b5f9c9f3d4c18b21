#!/usr/bin/env bash
# Writes seed HUD template files for HUDTemplateFuzz into a folder: every version and component kind,
# actions using each family of commands in the text form and timers, made by qelhud, and broken
# command texts patched in after.
# usage: HUDTemplateCorpus.sh <qelhud> <corpus folder>
set -euo pipefail
qelhud=$1
corpus=$2
mkdir -p "$corpus"

# Each component's fields with the first version that holds them (qelhud refuses them in older ones).
fields=(
  "0|--initial intro --element panel:container --position 0,0 --size 1,1 --zorder 3"
  "2|--on-gain-focus intro"
  "5|--origin 5"
  "0|--element title:label:panel --text Title --text-height 0.5"
  "1|--font Default"
  "8|--line-spacing 0.1"
  "0|--element ok:button:panel --text OK"
  "1|--action-2 pulse"
  "3|--action-1 intro"
  "4|--radius 0.2"
  "7|--blend 2"
  "0|--element name:edit:panel --text name"
  "1|--action-1 intro"
  "11|--encoding 1 --uv-scale 2,2 --addressing 0,0"
  "12|--kind-flags 1 --direction 1"
  "0|--element sound:check --text Sound --icon On --unchecked-icon Off"
  "12|--kind-flags 1"
  "0|--element bar:progress --progress 40 --progress-type 2"
  "0|--element volume:slider --range -5,100 --value 50 --icon Thumb"
  "0|--element film:movie --media Intro"
  "0|--element view:rendermap --media Map"
  "0|--element paint:pixelmap --media Pixels"
  "0|--element rows:list:panel --list-flags 0x7F --row-height 0.2"
  "6|--list-color 2:0x11223344 --scroll-image 3:Bar"
  "10|--scroll-bar-width 0.1"
)
actions=(--action intro
       --do "10 c:panel n:50 n:50 n:1 n:500"
       --do "12 c:title n:0 n:8 n:300"
       --do "31 c:ok n:255 n:0 n:0 n:255 n:9 n:200"
       --do "2 a:pulse b:1 n:1 s:two b:1 r:13"
       --do "13 n:100"
       --do "3 r:5 s:Model s:onEvent n:1 r:7"
       --do "23 r:13 s:Model s:onEvent r:14"
       --do "51 c:name n:0"
       --do "54 c:rows n:0 n:0 n:1"
       --do "59 c:panel n:720 n:13 n:100"
       --do "60 c:panel n:0.5 n:0.5 b:1"
       --do "40 c:ok c:panel"
       --do "15 t:beat"
       --do "25 n:0 n:255 n:100"
       --do "68 a:pulse"
       --action pulse
       --do "66 c:ok n:15"
       --do "2 a:intro b:1"
       --do "68 a:intro"
       --do "67"
       --timer beat:250:pulse)
for version in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
  full=()
  for field in "${fields[@]}"; do
    # shellcheck disable=SC2206
    [ "${field%%|*}" -le "$version" ] && full+=(${field#*|})
  done
  note=()
  [ "$version" -ge 9 ] && note=(--note "slides the panel in")
  "$qelhud" "$corpus/template-v$version.hud" --version "$version" "${full[@]}" "${actions[@]}" "${note[@]}"
done
"$qelhud" "$corpus/template-empty.hud"
"$qelhud" "$corpus/template-rwp.hud" --tag RwP --element only:picture

# Command texts qelhud refuses (an argument past the text, no "<", a code the interpreter skips, a
# malformed number) are written well formed and then broken in place.
broken=$corpus/template-broken-commands.hud
"$qelhud" "$broken" --action broken --command "<13><1,1>5" --command "<14><1,1>5" --command "<15><8,1>9" --command "<13><1,3>152"
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
at() { grep -obaF -- "$2" "$1" | head -1 | cut -d: -f1; }
patch "$broken" $(($(at "$broken" '<13><1,1>5') + 7)) '9'
patch "$broken" "$(at "$broken" '<14><1,1>5')" 'x'
patch "$broken" $(($(at "$broken" '<15><8,1>9') + 1)) '99'
patch "$broken" $(($(at "$broken" '<13><1,3>152') + 10)) '-'
