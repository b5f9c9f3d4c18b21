#!/usr/bin/env bash
# Writes seed payloads of saved player environments for EnvironmentPayloadFuzz into a folder: every
# value type, nested tables and hash tables, and counts and sizes past the bytes.
# usage: EnvironmentPayloadCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf "$2" > "$corpus/$1.bin"; }

seed plain '\003\000\000\000\002\000\000\000b\000\003\001\002\000\000\000n\000\001\000\000\200\077\002\000\000\000s\000\002\003\000\000\000ab\000'
seed table '\001\000\000\000\002\000\000\000t\000\004\002\000\000\000\001\000\000\000\100\004\001\000\000\000\003\001'
seed hash '\001\000\000\000\002\000\000\000h\000\006\001\000\000\000\002\000\000\000k\000\002\001\000\000\000\000'
seed object '\001\000\000\000\002\000\000\000o\000\005\064\022\000\000\011\000\000\200'
seed xml '\001\000\000\000\002\000\000\000x\000\007\010\000\000\000<r a=1/>\000'
seed unknown '\001\000\000\000\002\000\000\000u\000\011'
seed huge-count '\377\377\377\377'
seed huge-string '\001\000\000\000\002\000\000\000s\000\002\377\377\377\377'

# An input the fuzzer found (an XML value whose instruction target held a "?": it was written with an
# attribute named by a zero byte, which read back as nothing), kept so that every run replays it.
echo '090000000200000074000421000000740004210000000f0000000030ff622f3e00000000000001000002000000784007210000003c3f253f3f3e3f3f3f3f3f3f3f3fff3f3f3f3f3f3f613c302f3e0000000000000000000000feffff07000100690000' | xxd -r -p > "$corpus/found-instruction-question-90c1d01cab41"
