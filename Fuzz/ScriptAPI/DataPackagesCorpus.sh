#!/usr/bin/env bash
# Writes seed programs for DataPackagesFuzz into a folder: nested tables and hash tables, values
# stored into themselves, handles kept past their element's removal, splitting and formatting.
# usage: DataPackagesCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"

# Function numbers: the table package's 21 rows, then the hashtable package's 13, then the string
# package's 27 and its 9 of Lua's own, in their row order.
T_GETAT=2 T_SETAT=5 T_ADD=7 T_REMOVEAT=8 T_INSERTAT=11 T_CONTAINS=12 T_SHUFFLE=13 T_GETRANGE=17 T_NEW=19 T_COPY=20
H_GET=23 H_SET=27 H_ADD=29 H_REMOVE=30 H_NEW=32 H_COPY=33
S_FORMAT=37 S_REPLACE=38 S_FINDMATCHING=41 S_EXPLODE=42 S_REVERSE=51 S_SUBSTRING=46 S_BASE64=57
L_REP=64 L_FIND=67 L_GFIND=68 L_GSUB=69

byte() { printf "\\x$(printf %02x "$1")"; }
# call <function> <result slot 1-8> [argument bytes...]: slots 1-8 are 0-7, numbers n are 64+n+8,
# texts i are 128+i, nil 192, true 224.
call() {
  local function=$1 slot=$2
  shift 2
  local arguments=("$@")
  byte "$function"
  byte $((($# << 5) | (slot - 1)))
  for i in 0 1 2 3; do byte "${arguments[$i]:-0}"; done
}
num() { echo $((64 + $1 + 8)); }
text() { echo $((128 + $1)); }

{ call $T_NEW 3; call $T_ADD 5 0 $(num 1); call $T_ADD 5 0 2; call $T_GETAT 4 0 $(num 1); call $T_ADD 5 3 $(num 7); call $T_REMOVEAT 5 0 $(num 1); call $T_ADD 5 3 $(num 8); } > "$corpus/nested"
{ call $T_ADD 5 0 0; call $T_SETAT 5 0 $(num 0) 0; call $T_INSERTAT 5 0 $(num 0) 0; call $T_COPY 5 0 0; call $T_CONTAINS 6 0 192; } > "$corpus/self"
{ call $H_NEW 3; call $H_ADD 5 1 $(text 1) 2; call $H_GET 4 1 $(text 1); call $H_REMOVE 5 1 $(text 1); call $H_SET 5 3 $(text 1) 3; call $H_COPY 5 1 2; } > "$corpus/hash"
{ call $S_EXPLODE 3 $(text 7) 0 $(text 9); call $T_GETRANGE 4 0 $(num 0) $(num 9); call $T_SHUFFLE 5 0; call $S_FORMAT 6 $(text 5) $(num 7) $(num 3) $(text 1); } > "$corpus/strings"
{ call $S_REPLACE 3 $(text 2) $(text 9) $(text 1); call $S_SUBSTRING 4 $(text 2) $(num -2) $(num 5); call $S_BASE64 5 $(text 3) 224; call $S_FORMAT 6 $(text 6) $(num 1); } > "$corpus/text"
# Long texts made by repeating, then searched, replaced and reversed.
{ call $L_REP 3 $(text 2) $(num 55); call $L_REP 4 2 $(num 55); call $L_GSUB 5 3 $(text 8) $(text 1); call $L_FIND 6 3 $(text 9) $(num 3);
  call $L_GFIND 7 3 $(text 8); call $S_REPLACE 5 3 $(text 9) 2; call $S_FINDMATCHING 6 3 $(text 8) $(num 0); call $S_REVERSE 8 3; } > "$corpus/long"
# A program longer than 4 KiB, of cheap calls.
for i in $(seq 1 50); do cat "$corpus/nested" "$corpus/hash" "$corpus/text"; done > "$corpus/longer"
