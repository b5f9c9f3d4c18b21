#!/usr/bin/env bash
# qelsfx writes particle systems and trails from options given inline or in an option file; a bad
# request ends with status 2, a file that cannot be written with status 1.
set -euo pipefail
qelsfx=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf -- '--shape\ncone\n# a texture\n--texture\nSpark\n' > "$work/sparks.txt"
"$qelsfx" particles "$work/sparks.par" @"$work/sparks.txt" --limit 64 --flag additive
"$qelsfx" particles "$work/plain.par"
"$qelsfx" trail "$work/blade.tra" --colors FF0000FF,FF000080,FF000000 --texture Ribbon
# The tagged headers at each kind's newest version, and the textures' names in the files.
head -c 8 "$work/plain.par" | tail -c 1 | od -An -tu1 | grep -q 17
head -c 8 "$work/blade.tra" | tail -c 1 | od -An -tu1 | grep -q 1
grep -q Spark "$work/sparks.par"
grep -q Ribbon "$work/blade.tra"

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelsfx"
expect_status 2 "$qelsfx" smoke "$work/bad.par"
expect_status 2 "$qelsfx" particles
expect_status 2 "$qelsfx" particles "$work/bad.par" --shape cube
expect_status 2 "$qelsfx" trail "$work/bad.tra" --limit 3
expect_status 1 "$qelsfx" trail "$work/missing/folder/bad.tra" --points 8
# Every refusal names the option, the value and what is wrong with it.
expect_refusals "$qelsfx" particles "$work/bad.par" <<'ROWS'
2|bad option '--shape cube': 'cube' is none of: point, cone, disc, ring, sphere, line|--shape cube
2|'128' is not a whole number from -128 to 127|--gravity 128
2|'65536' is not a whole number from 0 to 65535|--limit 65536
2|'1,2,3' is not 4 numbers separated by ','|--sizes 1,2,3
2|'1,2' is not 3 numbers separated by ','|--draw-vector 1,2
2|has no ','|--colors FF0000FF,FF0000FF,FF0000FF
2|bits 0x80000000 are none of the flags|--flags 0x80000000
2|'glow' is none of: additive|--flag glow
2|'../Spark' leads out of its folder|--texture ../Spark
2|unknown option '--depth'|--limit 3 --depth 2
ROWS
expect_refusals "$qelsfx" trail "$work/bad.tra" <<'ROWS'
2|'0' is not a number from 1e-06 to|--interval 0
2|'-1' is not a number from 1e-06 to|--lifetime -1
2|'1' is not a whole number from 2 to 65535|--points 1
2|bits 0x8 are none of the flags (0x7)|--flags 8
2|'256' is not a whole number from 0 to 255|--middle 256
2|'/Ribbon' leads out of its folder|--texture /Ribbon
ROWS
echo "qelsfx: all commands behaved"
