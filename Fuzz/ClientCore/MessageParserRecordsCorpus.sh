#!/usr/bin/env bash
# Writes seed queued message records for MessageParserRecordsFuzz into a folder: user and session
# records, other kinds, records behind a few bytes of the one before, and cut or overlong forms.
# usage: MessageParserRecordsCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

u32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
# user <target> <model> <argument count> <handler>: two leading bytes, kind 0x11, the target, the
# counted model name, the argument count, the handler's type byte and the counted handler name.
user() { printf '\x01\x02\x11'; u32 "$1"; u32 $((${#2} + 1)); printf '%s\0' "$2"; printf "\\x$(printf %02x "$3")\\x02"; u32 $((${#4} + 1)); printf '%s\0' "$4"; }

user 42 Model 1 onHit > "$corpus/user"
user 3 Enemies/Guard 0 onSensorCollisionBegin > "$corpus/user-long-names"
user 0 '' 0 '' > "$corpus/user-empty-names"
{ printf '\x00\x00\x22'; u32 $((0x80000001)); } > "$corpus/session"
{ printf '\x00\x00\x05'; u32 7; } > "$corpus/other-kind"
{ printf 'xyz'; cat "$corpus/user"; } > "$corpus/behind-three-bytes"
head -c 12 "$corpus/user" > "$corpus/cut-in-model"
head -c $(($(stat -c %s "$corpus/user") - 1)) "$corpus/user" > "$corpus/cut-in-handler"
{ printf '\x01\x02\x11'; u32 1; u32 $((0xFFFFFFF0)); printf 'M\0\x01\x02'; u32 2; printf 'h\0'; } > "$corpus/model-length-overlong"
{ printf '\x01\x02\x11'; u32 1; u32 2; printf 'M\0\x01\x02'; u32 $((0xFFFFFFFF)); printf 'h\0'; } > "$corpus/handler-length-overlong"
{ printf '\x01\x02\x11'; u32 1; u32 1; printf 'M\x01\x02'; u32 2; printf 'h\0'; } > "$corpus/model-without-zero"
