#!/usr/bin/env bash
# qelmat writes material files from a description given inline or in an option file; a bad request
# ends with status 2, a file that cannot be written with status 1.
set -euo pipefail
qelmat=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf -- '--diffuse\nFF0000FF\n# maps\n--effect-map0\ntexture:Wood\n' > "$work/red.txt"
"$qelmat" "$work/red.mat" @"$work/red.txt" --flag two-sided --scroll0 0.5,0
"$qelmat" "$work/plain.mat"
test -s "$work/red.mat" || { echo "missing red.mat"; exit 1; }
# The tagged header at the newest version, and the map's name in the file.
head -c 8 "$work/plain.mat" | tail -c 1 | od -An -tu1 | grep -q 23
grep -q Wood "$work/red.mat"
[ "$(stat -c %s "$work/red.mat")" -gt "$(stat -c %s "$work/plain.mat")" ]

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelmat"
expect_status 2 "$qelmat" "$work/bad.mat" --diffuse red
expect_status 2 "$qelmat" "$work/bad.mat" --normal-map movie:Film
expect_status 2 "$qelmat" "$work/bad.mat" --flag
expect_status 1 "$qelmat" "$work/missing/folder/bad.mat" --opacity 10
"$qelmat" "$work/limits.mat" --combine 11 --blending 7
"$qelmat" "$work/limits.mat" --effect-intensity 0 --flag effect-map0-without-resource --effect-map1 texture:Wood
# Combine mode 3 mixes the two effect maps by the vertices' alpha: with one of them it is written with a warning.
"$qelmat" "$work/mixed.mat" --combine 3 --effect-map0 texture:Wood 2> "$work/stderr"
grep -qF "qelmat: --combine 3 mixes effect map 1 over effect map 0 by the vertices' alpha: without both" "$work/stderr" || { cat "$work/stderr"; exit 1; }
"$qelmat" "$work/mixed.mat" --combine 3 --effect-map0 texture:Wood --effect-map1 texture:Moss 2> "$work/stderr"
[ ! -s "$work/stderr" ] || { echo "a warning with both maps"; cat "$work/stderr"; exit 1; }
# Every refusal names the option, the value and what is wrong with it.
expect_refusals "$qelmat" "$work/bad.mat" <<'ROWS'
2|bad option '--combine 12': '12' is not a whole number from 0 to 11|--combine 12
2|'8' is not a whole number from 0 to 7|--blending 8
2|'256' is not a whole number from 0 to 255|--opacity 256
2|'red' is not a colour RRGGBBAA|--diffuse red
2|'../Wood' leads out of its folder|--effect-map0 texture:../Wood
2|a name cannot be empty|--effect-map0 texture:
2|'picture' is none of: texture, clip, render-map, pixel-map, movie|--effect-map0 picture:Wood
2|this map cannot be a movie|--normal-map movie:Film
2|'glossy' is none of: dynamic-lighting|--flag glossy
2|'0:1:0' is not 4 numbers separated by ':'|--wave0 offset-u=sine:0:1:0
2|'tilt' is none of: offset-u|--wave0 tilt=sine:0:1:0:1
2|'bounce' is none of: constant|--wave0 offset-u=bounce:0:1:0:1
2|'0.5' has no ','|--scroll0 0.5
2|'9' is not a whole number from 0 to 8|--generation0 9
2|'4' is not a whole number from 0 to 3|--alpha-mode 4
2|bad option '--effect-intensity 1.5': '1.5' is not a number from 0 to 1|--effect-intensity 1.5
2|'-0.1' is not a number from 0 to 1|--effect-intensity -0.1
2|bad option '--opacity 128': --opacity is given already, as '64': the file holds one, and the last would win|--opacity 64 --flag two-sided --opacity 128
2|--effect-map0 is given already, as 'texture:Wood'|--effect-map0 texture:Wood --effect-map0 texture:Stone
2|bad option '--flag effect-map0-without-resource': effect map 0 names 'Wood', which a map without a resource drops|--effect-map0 clip:Wood --flag effect-map0-without-resource
2|bad option '--effect-map0 texture:Wood': effect map 0 was given as one without a resource|--flag effect-map0-without-resource --effect-map0 texture:Wood
ROWS
echo "qelmat: all commands behaved"
