#!/usr/bin/env bash
# Writes seed documents for XMLParserFuzz into a folder. The first byte of a seed picks the parse and
# write settings (see the target); the rest is the text: trees, entities and character references,
# DOCTYPEs with internal subsets, instructions, CDATA, escapes, and broken documents.
# usage: XMLParserCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf '%b%s' "$2" "$3" > "$corpus/$1.xml"; }

seed tree '\x40' '<?xml version="1.0" encoding="UTF-8"?><a x="1" y='"'"'2'"'"'><b>t</b><c/><!-- n --></a>'
seed entities '\x42' '<a x="&quot;&apos;&amp;&lt;&gt;">&lt;b&gt; &foo; &amp</a>'
seed references '\x40' '<a b="x&#160;y&#x263A;">&#160;t&#65;&#x263a; &#; &#xZZ; &#0;</a>'
seed subset '\x60' '<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a b CDATA #IMPLIED>]><a/>'
seed subset-entity '\xc0' '<!DOCTYPE a [<!ENTITY e "x>"><!-- ] > --><?p > ?>]><a>&e;</a>'
seed subset-open '\x40' '<!DOCTYPE a [<!ENTITY e "x"><a/>'
seed public '\x40' '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0//EN" "http://www.w3.org/x.dtd"><html/>'
seed cdata '\x41' '<a><![CDATA[<x>&amp;]]>  tail  </a>'
seed escapes '\x48' '<a x="q\"r" y=\>z>p\<q</a>'
seed mismatched '\x44' '<a><b></c></a>'
seed blanks '\x21' '<a>
	 x  y
</a>'
seed attribute-breaks '\x40' '<a b="line
break	tab"/>'
seed broken '\x40' '<a><b x="1></a>'

# An input the fuzzer found (an entity declared empty expanded to nothing, copied from no buffer), kept
# so that every run replays it.
echo 'ffffff2061205b3c21454c2061543b4f435430c02d2d3e3c21444f43545950452061205b3c21454e544954592065222278213e3e203c2d2d205d203e202d2d3e3c3f70203e203f3e5d3e3c613e26653b3c2f613e5430c02d2d3e3c21444f43545950452061205b3c21454e54495459207a2022783e223e3c212d2d205d203e202d2d3e3c3f70203e203f3e5d3e3c613e26653b3c2f613e' | xxd -r -p > "$corpus/found-empty-entity-482eaa9bb82d"
