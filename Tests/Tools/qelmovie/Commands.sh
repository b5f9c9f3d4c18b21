#!/usr/bin/env bash
# qelmovie writes Ogg Theora movies with an optional tone; each argument out of its range is refused
# with what is wrong.
# usage: Commands.sh <qelmovie>
set -euo pipefail
qelmovie=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$qelmovie" "$work/a.ogg" colours 32 16 10 3
"$qelmovie" "$work/b.ogg" bar 48 32 25 2 440 22050 2
head -c 4 "$work/a.ogg" | grep -q OggS && head -c 4 "$work/b.ogg" | grep -q OggS

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelmovie" "$work/c.ogg" colours 32 16 10
grep -q "^usage" "$work/stderr"
expect_argument_refusals qelmovie "$qelmovie" "$work/c.ogg" <<'ROWS'
stripes 32 16 10 3|'stripes' is no pattern: colours or bar
colours 1 16 10 3|'1' is not a whole number from 2 to 1920
colours 1921 16 10 3|'1921' is not a whole number from 2 to 1920
colours 32 1089 10 3|'1089' is not a whole number from 2 to 1088
colours 32 16 0 3|'0' is not a whole number from 1 to 120
colours 32 16 10 10001|'10001' is not a whole number from 1 to 10000
colours 32 16 10 3 0 22050 1|'0' is not a tone above 0 Hz
colours 32 16 10 3 nan 22050 1|'nan' is not a finite number
colours 32 16 10 3 440 7999 1|'7999' is not a whole number from 8000 to 192000
colours 32 16 10 3 440 22050 3|'3' is not a whole number from 1 to 2
colours 32 16 10 3 11025 22050 1|'11025' is not a tone below half the rate (11025 Hz)
colours 32 16 10 3 30000 44100 2|'30000' is not a tone below half the rate (22050 Hz)
ROWS
test ! -e "$work/c.ogg"
expect_status 1 "$qelmovie" "$work/none/c.ogg" colours 32 16 10 3
grep -qF "'$work/none/c.ogg': No such file or directory" "$work/stderr"
echo "qelmovie: all commands behaved"
