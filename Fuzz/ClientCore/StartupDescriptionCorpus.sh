#!/usr/bin/env bash
# Writes seed URI pairs for StartupDescriptionFuzz into a folder: the main pack's URI, a zero byte and
# the configuration's URI; local paths, schemes, markup, entities, backslashes and an empty side.
# usage: StartupDescriptionCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf '%s\0%s' "$2" "$3" > "$corpus/$1"; }

seed local /a/QelMain.kpk /a/QelClient.cfg
seed remote http://host/QelMain.kpk https://host/c.cfg
seed file file:///b/QelMain.kpk ''
seed relative QelMain.kpk ''
seed markup '/a&b/<Main>.kpk' '"quoted" '\''single'\'''
seed entities '/a/&amp;&lt;V t="1" n="x"&gt;1&lt;/V&gt;' '&#65;'
seed closing '</V></VE><VE i="0" n="Evil"><V t="2" n="x">' '</QelStartUp>'
seed backslash 'C:\Games\QelMain.kpk\' 'C:\cfg\'
seed spaces '  /a b/QelMain.kpk  ' ' '
seed empty '' ''
printf '/only/pack.kpk' > "$corpus/no-config"
