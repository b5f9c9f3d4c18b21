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
echo "qelmap: all commands behaved"
