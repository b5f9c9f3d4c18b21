#!/usr/bin/env bash
# Writes seed texts for TextLayoutFuzz into a folder: four control bytes (box width, line height,
# clip, cursor and switches), then a text: words, line feeds, tabs, digits, Arabic and broken UTF-8.
# usage: TextLayoutCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

printf '\x20\x10\x01\x03Hello world, this wraps.\nNext line\tand a tab' > "$corpus/words"
printf '\x08\x3F\x00\x00abc 123 def 4567' > "$corpus/digits"
printf '\x30\x20\x01\x02 \xd9\x84\xd8\xa7\xd8\xa8\xd9\x84\xd8\xa7 \xd8\xa8\xd8\xa8\xd8\xa8' > "$corpus/arabic"
printf '\x10\x08\x01\x05a\x80b\xe2\x82\xe2\x82\xac\xf8\x88\x80\x80\x80\xfc' > "$corpus/broken"
printf '\x01\x3F\x01\x00WWWWWWWWWWWWWWWWWWWW' > "$corpus/narrow"
