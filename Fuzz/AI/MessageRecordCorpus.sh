#!/usr/bin/env bash
# Writes seed AI message records for MessageRecordFuzz into a folder: events, state and variable
# changes to objects and users with every argument type, a scene event, several records back to back
# and cut forms of them.  usage: MessageRecordCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

u16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
u32() { u16 $(($1 & 65535)); u16 $((($1 >> 16) & 65535)); }
# A string argument: type 9, length with the terminator, the text and its NUL.
str() { printf '\x09'; u32 $((${#1} + 1)); printf '%s\0' "$1"; }
# record <kind> <target bytes file> <argument count> <argument bytes file>
record() {
  local kind=$1 target=$2 count=$3 arguments=$4 body
  body=$(mktemp)
  { printf "\\x$(printf %02x "$kind")"; cat "$target"; u32 2; printf 'M\0'; printf "\\x$(printf %02x "$count")"; cat "$arguments"; } > "$body"
  u16 "$(stat -c %s "$body")"
  cat "$body"
  rm -f "$body"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ u32 7; u32 12; } > "$work/object"
u32 1 > "$work/user"
{ str onHit; printf '\x08\x00\x00\xc0\x3f'; } > "$work/event"
{ str onEvent; printf '\x00\x01\x01\x02\xfe\x03\xfe\x04\x00\x80\x05\x00\x80\x06\xfb\xff\xff\xff\x07\x10\x00\x00\x00'; printf '\x0a\x78\x56\x34\x12'; str text; printf '\x09\x00\x00\x00\x00'; } > "$work/every"
str Walk > "$work/state"
{ str speed; printf '\x06\xfb\xff\xff\xff'; } > "$work/variable"

record 1 "$work/object" 2 "$work/event" > "$corpus/object-event"
record 17 "$work/user" 12 "$work/every" > "$corpus/user-every-type"
record 2 "$work/object" 1 "$work/state" > "$corpus/object-state"
record 18 "$work/user" 1 "$work/state" > "$corpus/user-state"
record 4 "$work/object" 2 "$work/variable" > "$corpus/object-variable"
record 20 "$work/user" 2 "$work/variable" > "$corpus/user-variable"
record 34 "$work/user" 2 "$work/event" > "$corpus/scene-event"
cat "$corpus"/object-event "$corpus"/user-every-type "$corpus"/user-state "$corpus"/user-variable > "$corpus/several"
for seed in object-event user-every-type several; do
  size=$(stat -c %s "$corpus/$seed")
  head -c $((size - 3)) "$corpus/$seed" > "$corpus/$seed-cut"
done
