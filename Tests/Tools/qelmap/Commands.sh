#!/usr/bin/env bash
# qelmap writes texture clips, cube textures and render maps from options given inline or in an option
# file; a bad request ends with status 2, a file that cannot be written with status 1.
set -euo pipefail
qelmap=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf -- '--frame\nPulse0\n# the second frame\n--frame\nPulse1\n' > "$work/pulse.txt"
"$qelmap" clip "$work/pulse.txc" @"$work/pulse.txt" --duration 0.5
"$qelmap" cube "$work/sky.tcm"
"$qelmap" render "$work/screen.rmp" --size 128x64
# Each kind's tagged header at its newest version; the frames' names in the clip; the render map's size.
head -c 8 "$work/pulse.txc" | tail -c 1 | od -An -tu1 | grep -q 2
head -c 8 "$work/sky.tcm" | tail -c 1 | od -An -tu1 | grep -q 1
grep -q Pulse1 "$work/pulse.txc"
[ "$(tail -c 4 "$work/screen.rmp" | od -An -tu2 | tr -s ' ')" = " 128 64" ] || { echo "bad render map size"; exit 1; }

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelmap"
expect_status 2 "$qelmap" movie "$work/bad.txc"
expect_status 2 "$qelmap" clip
expect_status 2 "$qelmap" clip "$work/bad.txc" --frame ""
expect_status 2 "$qelmap" render "$work/bad.rmp" --size 64
expect_status 2 "$qelmap" cube "$work/bad.tcm" --size 64x64
expect_status 1 "$qelmap" render "$work/missing/folder/bad.rmp"
# Every refusal names the option, the value and what is wrong, under the usage of the kind asked for.
expect_refusals "$qelmap" clip "$work/bad.txc" <<'ROWS'
2|bad option '--duration 0': '0' is not a number from 1e-06 to|--frame A --duration 0
2|'-1' is not a number from 1e-06 to|--frame A --duration -1
2|'nan' is not a number from 1e-06 to|--frame A --duration nan
2|'../A' leads out of its folder|--frame ../A
2|'/A' leads out of its folder|--frame /A
2|unknown option '--size'|--size 64x64
2|bad option '--duration 2': the duration is given twice|--frame A --duration 1 --duration 2
ROWS
grep -q "^usage: qelmap clip" "$work/stderr"
expect_refusals "$qelmap" render "$work/bad.rmp" <<'ROWS'
2|bad option '--size 16385x64': '16385' is not a whole number from 1 to 16384|--size 16385x64
2|'65535' is not a whole number from 1 to 16384|--size 65535x65535
2|'0' is not a whole number from 1 to 16384|--size 64x0
2|'64' has no 'x'|--size 64
2|unknown option '--frame'|--frame A
2|bad option '--size 300x200': 300 is not a power of two: the map would be drawn 256 wide or high|--size 300x200
2|bad option '--size 256x3': 3 is not a power of two: the map would be drawn 2 wide or high|--size 256x3
2|bad option '--size 64x64': the size is given twice|--size 128x128 --size 64x64
ROWS
grep -q "^usage: qelmap render" "$work/stderr"
! grep -q "qelmap clip" "$work/stderr"
"$qelmap" render "$work/large.rmp" --size 16384x16384
"$qelmap" render "$work/small.rmp" --size 1x2
# A clip with no frames shows nothing and is not written.
expect_status 1 "$qelmap" clip "$work/empty.txc" --duration 1
grep -q "a clip needs a frame" "$work/stderr"
test ! -e "$work/empty.txc"
echo "qelmap: all commands behaved"
