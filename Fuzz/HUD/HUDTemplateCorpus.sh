#!/usr/bin/env bash
# Writes seed HUD template files for HUDTemplateFuzz into a folder: every version and component kind,
# actions using each family of commands in the text form, timers, and broken command texts, made by
# qelhud.
# usage: HUDTemplateCorpus.sh <qelhud> <corpus folder>
set -euo pipefail
qelhud=$1
corpus=$2
mkdir -p "$corpus"

parts=(--initial intro
       --element panel:container --position 0,0 --size 1,1 --zorder 3 --on-gain-focus intro
       --element title:label:panel --text Title --text-height 0.5 --font Default
       --element ok:button:panel --text OK --action-1 intro --action-2 pulse
       --element name:edit:panel --kind-flags 1 --text name --action-1 intro
       --element sound:check --kind-flags 1 --text Sound --icon On --unchecked-icon Off
       --element bar:progress --progress 40 --progress-type 2
       --element volume:slider --range -5,100 --value 150 --icon Thumb
       --element film:movie --media Intro
       --element view:rendermap --media Map
       --element paint:pixelmap --media Pixels
       --element rows:list:panel --list-flags 0x7F --row-height 0.2 --list-color 2:0x11223344 --scroll-image 3:Bar
       --action intro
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
       --note "slides the panel in"
       --action pulse
       --do "66 c:ok n:15"
       --do "2 a:intro b:1"
       --do "68 a:intro"
       --do "67"
       --timer beat:250:pulse)
for version in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
  "$qelhud" "$corpus/template-v$version.hud" --version "$version" "${parts[@]}"
done
"$qelhud" "$corpus/template-empty.hud"
"$qelhud" "$corpus/template-broken-commands.hud" --action broken --command "<13" --command "<13><1,9>5" --command "13><1,1>5" \
  --command "<2><6,99999999999>x" --command "<4><4,2000>" --command "<99><8,1>9<0,0>" --command "<13><1,3>1-2"
"$qelhud" "$corpus/template-rwp.hud" --tag RwP --element only:picture
