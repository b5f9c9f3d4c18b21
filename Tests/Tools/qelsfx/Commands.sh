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
echo "qelsfx: all commands behaved"
