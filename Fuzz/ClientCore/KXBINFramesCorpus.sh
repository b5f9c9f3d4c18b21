#!/usr/bin/env bash
# Writes seed peer streams for KXBINFramesFuzz into a folder: a first byte (even: this engine is a
# client, odd: it hosts) and frames: the greeting a client sends, joins, messages for one user, a
# scene and everybody, audio to relay and to hear, pings, the server's answers, and cut, oversized
# or foreign frames.
# usage: KXBINFramesCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

u32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
# frame <type> <user> <target> <payload file>: the 17-byte header, then the payload.
frame() { printf 'SMN3%s' "$1"; u32 "$(stat -c %s "$4")"; u32 "$2"; u32 "$3"; cat "$4"; }
payload() { printf "$@" > "$corpus/.payload"; echo "$corpus/.payload"; }
# record <kind> <target> <event>: an event for "UserAI" with its name and the number 1.
record() { local body; body=$( { printf "\\x$(printf %02x "$1")"; u32 "$2"; u32 7; printf 'UserAI\0\x02\x09'; u32 $((${#3} + 1)); printf '%s\0\x08\x00\x00\x80\x3f' "$3"; } | xxd -p | tr -d '\n'); printf "\\x$(printf %02x $((${#body} / 2)))\\x00"; echo -n "$body" | xxd -r -p; }

record 17 6 onHello > "$corpus/.user"
record 34 0 onScene > "$corpus/.scene"
{ printf '\x01'; frame T 1 4096 "$(payload '\x02\x00\x00\x00\x00')"; frame T 7 1 "$(payload '\x00\x00\x00\x00\x08\x00\x00\x00Default\x00')"; } > "$corpus/host-greeting"
{ printf '\x01'; frame T 7 1 "$(payload '\x00\x00\x00\x00\x08\x00\x00\x00Default\x00')"; frame M 7 6 "$corpus/.user"; frame B 7 0 "$corpus/.scene"; frame C 7 0 "$corpus/.scene"; } > "$corpus/host-messages"
{ printf '\x01'; frame T 7 16 "$(payload '\x05\x00\x00\x00')"; frame T 7 64 "$(payload '\x00\x00\x00\x00\x01\x00\x00\x00\x06\x00\x00\x00')"; frame N 7 0 "$(payload '\x02\x00\x00\x00\x22\x56\x01\x00ab')"; frame T 7 2 /dev/null; } > "$corpus/host-scene-audio-leave"
{ printf '\x01'; frame T 6 2 /dev/null; frame T 9 1 "$(payload '\x00\x00\x00\x00\x06\x00\x00\x00Other\x00')"; frame S 1 4 "$(payload '\x01\x02\x03\x04')"; } > "$corpus/host-foreign"
{ printf '\x00'; frame Y 0 4096 "$(payload '\x02U\x00\x00\x00\x00\x09\x00\x00\x00')"; frame Y 9 4 "$(payload '\x01\x00\x00\x00\x08\x00\x00\x00Default\x00\x02\x00\x00\x00')"; frame Y 6 1 "$(payload '\x00\x00\x00\x00\x08\x00\x00\x00Default\x00')"; frame M 6 9 "$corpus/.user"; } > "$corpus/client-welcome"
{ printf '\x00'; frame Y 0 4096 "$(payload '\x02U\x00\x00\x00\x00\x09\x00\x00\x00')"; frame Y 6 1 "$(payload '\x00\x00\x00\x00\x08\x00\x00\x00Default\x00')"; frame N 6 0 "$(payload '\x04\x00\x00\x00\x40\x1f\x01\x00U\x00\x00\x00')"; frame N 6 0 "$(payload '\x02\x00\x00\x00\x40\x1f\x03\x00ab')"; } > "$corpus/client-voice"
{ printf '\x00'; frame S 6 256 /dev/null; frame S 6 512 /dev/null; frame S 9 1024 /dev/null; } > "$corpus/client-ping-refused"
{ printf '\x00'; frame Y 6 16384 "$(payload '\x02U\x03\x00\x00\x00\x0a\x00\x00\x00')"; frame Y 6 64 "$(payload '\x00\x00\x00\x00\xff\xff\xff\xff')"; } > "$corpus/client-overlong-list"
{ printf '\x01'; printf 'SMN3S'; u32 $((0x7FFFFFFF)); u32 7; u32 256; } > "$corpus/oversized"
{ printf '\x00junk'; frame Q 1 0 "$(payload 'SMN3SMS3')"; head -c 20 "$corpus/client-ping-refused"; } > "$corpus/unknown-and-cut"
rm -f "$corpus/.payload" "$corpus/.user" "$corpus/.scene"
