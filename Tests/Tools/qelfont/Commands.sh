#!/usr/bin/env bash
# qelfont writes dynamic fonts of the machine's families from options inline or in an option file; a
# bad request ends with status 2, a file that cannot be written with status 1.
set -euo pipefail
qelfont=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf -- '# the family\n--system DejaVu Sans\n' > "$work/sans.txt"
"$qelfont" "$work/sans.fnt" @"$work/sans.txt" --page 4096 --scale 0.75
# The tagged header at the newest version, then the family's name.
head -c 8 "$work/sans.fnt" | tail -c 1 | od -An -tu1 | grep -q 4
grep -q "DejaVu Sans" "$work/sans.fnt"
"$qelfont" "$work/small.fnt" --system Mono --page 16

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelfont"
expect_status 1 "$qelfont" "$work/none.fnt" --page 256
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --page 8
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --page 8192
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --page 100
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --scale 0
expect_status 2 "$qelfont" "$work/bad.fnt" --system ""
expect_status 1 "$qelfont" "$work/missing/folder/bad.fnt" --system Sans
echo "qelfont: all commands behaved"
