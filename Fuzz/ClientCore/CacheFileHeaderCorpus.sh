#!/usr/bin/env bash
# Writes seed cache file fronts for CacheFileHeaderFuzz into a folder: a whole header with content,
# empty texts, a missing line feed, an oversized header size and the stored-buffer prefix.
# usage: CacheFileHeaderCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

# "KXC2", day 7, H = 15 + 9 + 4 + 3 + 2 = 33, key, Last-Modified, ETag, Content-Length, line feed.
printf 'KXC2\x07\x00\x00\x00\x21\x00\x09Notes.txt\x04 Mon\x03 e1\x02 5\nhello' > "$corpus/whole.bin"
printf 'KXC2\x00\x00\x00\x00\x0f\x00\x00\x00\x00\x00\n' > "$corpus/empty-texts.bin"
printf 'KXC2\x00\x00\x00\x00\x0f\x00\x00\x00\x00\x00x' > "$corpus/no-line-feed.bin"
printf 'KXC2\x00\x00\x00\x00\xff\x00\x00\x00\x00\x00\n' > "$corpus/oversized.bin"
printf 'KXC2\x00\x00\x00\x00\x10\x00\xc8\x00\x00\x00\x00\n' > "$corpus/overrun.bin"
printf 'SEC2state' > "$corpus/secured.bin"
printf 'SEC3\x05\x00\x00\x00state' > "$corpus/counted-secured.bin"
