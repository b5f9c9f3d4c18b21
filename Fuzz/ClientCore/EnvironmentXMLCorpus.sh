#!/usr/bin/env bash
# Writes seed environment documents for EnvironmentXMLFuzz into a folder: every variable type and
# spelling, tables holding every kind and tables nested past the stored depth, startup descriptions,
# markup in names and values, and broken documents.
# usage: EnvironmentXMLCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf '%s' "$2" > "$corpus/$1.xml"; }

seed startup '<QelStartUp><VE i="0" n="Startup"><V t="2" n="QelStartUpOptions.PackURI">file:///a/QelMain.kpk</V><V t="2" n="QelStartUpOptions.ConfigURI">none</V></VE></QelStartUp>'
seed types '<VE i="1" n="Saved"><V t="1" n="n" >1.500000</V><V t="2" n="s" >text</V><V t="3" n="b" >true</V><V t="3" n="f" >false</V></VE>'
seed words '<VE userId="2" name="Words"><Var type="NUMBER" name="n">-3e2</Var><Var type="STRING" name="s">x</Var><Var type="BOOLEAN" name="b">1</Var></VE>'
seed table '<VE i="0" n="T"><V t="4" n="list" ><V t="1" >1.000000</V><V t="4" ><V t="2" >inner</V></V></V></VE>'
seed table-kinds '<VE i="1" n="T"><V t="4" n="all" ><V t="1" >-2.500000</V><V t="2" >a&lt;b</V><V t="3" >true</V><V t="4" ></V><V t="0" ></V><Other/> <V t="5" >1</V></V></VE>'
seed table-deep "<VE i=\"0\" n=\"D\"><V t=\"4\" n=\"deep\" >$(for i in $(seq 70); do printf '<V t="4" >'; done)$(for i in $(seq 70); do printf '</V>'; done)</V></VE>"
seed markup '<VE i="0" n="a&amp;b"><V t="2" n="say &quot;&lt;hi&gt;&quot;" >&lt;V t="1" n="evil"&gt;1&lt;/V&gt; \ </V></VE>'
seed empty '<VE i="0" n="Startup"/>'
seed unnamed '<VE i="0"><V t="1">2</V><V t="9" n="odd">1</V><Other/></VE>'
seed unknown-user '<VE i="9" n="Nobody"><V t="1" n="x">1</V></VE>'
seed numbers '<VE i="0"><V t="1" n="a">nan</V><V t="1" n="b">-inf</V><V t="1" n="c">1e300</V><V t="1" n="d">0x1p3</V></VE>'
seed broken '<VE i="0"><V t="1" n="x">1</VE>'

# An input the fuzzer found, kept so that every run replays it: an unquoted name holding a tab
# reference, whose tab was written as it is and trimmed away when read back.
seed found-tab-name '<VE i="1"n=&#9;></VE>'
