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
echo "qelmat: all commands behaved"
