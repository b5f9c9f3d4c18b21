#!/usr/bin/env bash
# qelpack builds a pack from a folder in every format and extracts it back identical; damaged packs
# and bad requests end with a non-zero status.
set -euo pipefail
set -f
qelpack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src=$work/source
mkdir -p "$src/Games" "$src/Resources/Sounds" "$src/Resources/Scripts/Deep Folder"
printf 'game\n' > "$src/Games/Main.gam"
: > "$src/Resources/empty.txt"
seq 1 30000 > "$src/Resources/numbers.txt"
head -c 100000 /dev/urandom > "$src/Resources/Sounds/music.ogg"
head -c 3000 /dev/urandom > "$src/Resources/Sounds/click.ogg"
printf 'print("x")' > "$src/Resources/Scripts/Deep Folder/name with spaces.lua"

for options in "" "--compression lzma" "--compression nrv2b" "--version 0" "--version 3 --compression lzma" \
               "--version 4 --store *.ogg" "--version 15 --compression lzma --store *.ogg --long-header"; do
  echo "== build $options"
  "$qelpack" build "$src" "$work/pack.kpk" $options
  "$qelpack" list "$work/pack.kpk" > "$work/list.txt"
  grep -q "Resources/numbers.txt" "$work/list.txt"
  "$qelpack" verify "$work/pack.kpk"
  rm -rf "$work/out"
  "$qelpack" extract "$work/pack.kpk" "$work/out"
  diff -r "$src" "$work/out"
done

fails() { if "$@" 2>/dev/null >/dev/null; then echo "expected a failure: $*"; exit 1; fi; }
fails "$qelpack"
fails "$qelpack" frobnicate
fails "$qelpack" build "$src" "$work/bad.kpk" --version 3 --compression nrv2b
fails "$qelpack" build "$src" "$work/bad.kpk" --version 3 --store *.ogg
fails "$qelpack" build "$work/missing" "$work/bad.kpk"
fails "$qelpack" verify "$work/missing.kpk"

# Single streams: each codec writes one from a file, and a missing file or codec is refused.
for codec in zlib lzma nrv2b; do
  "$qelpack" compress "$codec" "$src/Resources/numbers.txt" "$work/numbers.$codec"
  [ -s "$work/numbers.$codec" ] && [ "$(stat -c %s "$work/numbers.$codec")" -lt "$(stat -c %s "$src/Resources/numbers.txt")" ]
done
fails "$qelpack" compress zlib "$work/missing" "$work/out.zlib"
fails "$qelpack" compress lz4 "$src/Resources/numbers.txt" "$work/out.lz4"

# A damaged entry fails verification and extraction; a truncated pack does not open.
"$qelpack" build "$src" "$work/pack.kpk"
size=$(stat -c %s "$work/pack.kpk")
cp "$work/pack.kpk" "$work/damaged.kpk"
# The byte is inverted, never overwritten with a fixed value: the entries hold random bytes.
byte=$(od -An -tu1 -j $((size - 10)) -N1 "$work/pack.kpk" | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" | dd of="$work/damaged.kpk" bs=1 seek=$((size - 10)) conv=notrunc status=none
fails "$qelpack" verify "$work/damaged.kpk"
fails "$qelpack" extract "$work/damaged.kpk" "$work/damaged"
head -c $((size - 1)) "$work/pack.kpk" > "$work/truncated.kpk"
fails "$qelpack" verify "$work/truncated.kpk"
fails "$qelpack" list "$work/truncated.kpk"

# The build's options say why they refuse.
source "$(dirname "$0")/../ExpectStatus.sh"
expect_refusals "$qelpack" build "$src" "$work/c.kpk" <<'ROWS'
2|qelpack: bad option '--version 16': '16' is not a whole number from 0 to 15|--version 16
2|qelpack: bad option '--compression lz4': 'lz4' is none of: zlib, lzma, nrv2b|--compression lz4
2|qelpack: bad option '--store ': a pattern is not empty|--store ""
2|qelpack: unknown option '--zap'|--zap 1
2|qelpack: option '--version' has no value|--version
2|qelpack: bad option '--compression lzma': --compression is given already, as 'zlib'|--compression zlib --compression lzma
2|qelpack: bad option '--version 5': --version is given already, as '6'|--version 6 --version 5
2|qelpack: bad option '--threads 257': '257' is not a whole number from 0 to 256|--threads 257
2|qelpack: bad option '--threads 2': --threads is given already, as '1'|--threads 1 --threads 2
ROWS
# At the most workers.
"$qelpack" build "$src" "$work/many.kpk" --threads 256 > /dev/null
# Two paths of one checksum: the reader files entries under it and would find only the first.
mkdir "$work/clash"
printf 'a' > "$work/clash/s5fa.txt"
printf 'b' > "$work/clash/s1a1f091.txt"
expect_refusals "$qelpack" build "$work/clash" "$work/clash.kpk" <<'ROWS'
1|qelpack : 's5fa.txt' has the path checksum 64c22f0f of 's1a1f091.txt': the pack's reader would find only the first|
ROWS
# Equal files: before version 6 the reader marks the second not present, so the player would not find it.
mkdir "$work/twins"
printf 'same' > "$work/twins/a.txt"
printf 'same' > "$work/twins/b.txt"
expect_refusals "$qelpack" build "$work/twins" "$work/twins.kpk" <<'ROWS'
1|qelpack : 'b.txt' has the data checksum |--version 5
1|of 'a.txt': packs before version 6 mark only the first of a data checksum present (build version 6 or above)|--version 0
ROWS
"$qelpack" build "$work/twins" "$work/twins.kpk" --version 6 > /dev/null
# A pack or stream that cannot be written says why; a pipe is not read as a file.
expect_status 1 "$qelpack" build "$work/twins" "$work/none/QelMain.kpk"
grep -qF "cannot write '$work/none/QelMain.kpk': No such file or directory" "$work/stderr"
expect_status 1 "$qelpack" compress zlib "$src/Resources/numbers.txt" "$work/none/numbers.zlib"
grep -qF "'$work/none/numbers.zlib': No such file or directory" "$work/stderr"
mkfifo "$work/pipe"
expect_status 1 timeout 60 "$qelpack" compress zlib "$work/pipe" "$work/out.zlib"
grep -qF "'$work/pipe' is not a regular file" "$work/stderr"
# Nor a pack: a pipe, a folder and a text file are named as no pack, with why.
expect_refusals timeout 60 "$qelpack" <<'ROWS'
1|qelpack: 'WORK/pipe' is not a pack it can read: cannot open the file: it is not a regular file (a pipe, a device or a folder)|list WORK/pipe
1|qelpack: 'WORK/pipe' is not a pack it can read: cannot open the file: it is not a regular file|verify WORK/pipe
1|qelpack: 'WORK/pipe' is not a pack it can read: cannot open the file: it is not a regular file|extract WORK/pipe WORK/from-pipe
1|qelpack: 'WORK' is not a pack it can read: cannot open the file: it is not a regular file|list WORK
1|qelpack: 'WORK/source/Resources/numbers.txt' is not a pack it can read: not a pack: |list WORK/source/Resources/numbers.txt
1|qelpack: 'WORK/source/Resources/numbers.txt' is not a pack it can read: not a pack: |verify WORK/source/Resources/numbers.txt
ROWS

# Entries of several compression pieces (1 MiB each) and a large stored one: the pack is the same
# bytes whatever the number of workers, and comes back whole.
big=$work/big
mkdir -p "$big/Data"
{ seq 1 200000; head -c 1500000 /dev/urandom; head -c 700000 /dev/zero; } > "$big/Data/mixed.bin"
head -c 2500000 /dev/urandom > "$big/Data/music.ogg"
head -c $((1024 * 1024)) /dev/urandom > "$big/Data/one-piece.bin"
for options in "" "--version 4 --store *.ogg" "--compression lzma"; do
  "$qelpack" build "$big" "$work/one.kpk" --threads 1 $options > /dev/null
  "$qelpack" build "$big" "$work/three.kpk" --threads 3 $options > /dev/null
  cmp "$work/one.kpk" "$work/three.kpk"
  "$qelpack" verify "$work/three.kpk" > /dev/null
  rm -rf "$work/big-out"
  "$qelpack" extract "$work/three.kpk" "$work/big-out"
  diff -r "$big" "$work/big-out"
done
# An LZMA entry too large to hold whole (with its output's room, past 64 MiB) is encoded as it is read,
# straight into the pack, between entries compressed whole: the same bytes whatever the workers.
large=$work/large
mkdir -p "$large/Data"
{ head -c 27000000 /dev/zero; head -c 300000 /dev/urandom; seq 1 100000; } > "$large/Data/large.bin"
printf 'small' > "$large/Data/a.txt"
head -c 3000000 /dev/urandom > "$large/Data/z.bin"
"$qelpack" build "$large" "$work/one.kpk" --compression lzma --threads 1 > /dev/null
"$qelpack" build "$large" "$work/three.kpk" --compression lzma --threads 3 > /dev/null
cmp "$work/one.kpk" "$work/three.kpk"
"$qelpack" verify "$work/three.kpk" > /dev/null
rm -rf "$work/large-out"
"$qelpack" extract "$work/three.kpk" "$work/large-out"
diff -r "$large" "$work/large-out"
rm -rf "$large" "$work/large-out"
# A damaged byte in the middle of a piece-compressed entry fails verification and extraction, and the
# file it would have written is not left behind.
"$qelpack" build "$big" "$work/big.kpk" > /dev/null
offset=$(( $(stat -c %s "$work/big.kpk") / 2 ))
byte=$(od -An -tu1 -j $offset -N1 "$work/big.kpk" | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" | dd of="$work/big.kpk" bs=1 seek=$offset conv=notrunc status=none
fails "$qelpack" verify "$work/big.kpk"
rm -rf "$work/big-out"
fails "$qelpack" extract "$work/big.kpk" "$work/big-out"
[ "$(find "$work/big-out" -type f | wc -l)" -lt 3 ]
echo "qelpack round trip: OK"
