#!/usr/bin/env bash
# qelsoundbank writes a sound bank from options given inline or in an option file: its sounds by index
# and name (from version 2 on with their index); a bad request ends with status 2, a file that cannot be
# written with status 1.
set -euo pipefail
qelsoundbank=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf -- '# the steps\n--sound\n3:Step\n' > "$work/steps.txt"
"$qelsoundbank" "$work/two.snb" --sound 0:Click @"$work/steps.txt"
"$qelsoundbank" "$work/old.snb" --version 1 --sound 0:Click --sound 1:Step
"$qelsoundbank" "$work/empty.snb"
"$qelsoundbank" "$work/last.snb" --sound 4294967294:Click
grep -q Click "$work/two.snb" && grep -q Step "$work/two.snb"
# The old version leaves out the two indices, four bytes each.
[ $(( $(stat -c %s "$work/two.snb") - $(stat -c %s "$work/old.snb") )) -eq 8 ]
[ "$(stat -c %s "$work/two.snb")" -gt "$(stat -c %s "$work/empty.snb")" ]

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelsoundbank"
expect_status 2 "$qelsoundbank" "$work/bad.snb" --sound Click
expect_status 2 "$qelsoundbank" "$work/bad.snb" --sound x:Click
expect_status 2 "$qelsoundbank" "$work/bad.snb" --clip 0:Click
expect_status 2 "$qelsoundbank" "$work/bad.snb" --version 256
expect_status 1 "$qelsoundbank" "$work/missing/folder/bad.snb" --sound 0:Click
# Every refusal names the option, the value and what is wrong with it.
expect_refusals "$qelsoundbank" "$work/bad.snb" <<'ROWS'
2|bad option '--version 3': '3' is not a whole number from 0 to 2|--version 3
2|'RwZ' is none of: RwX, RwI, RwP|--tag RwZ
2|'../Click' leads out of its folder|--sound 0:../Click
2|a name cannot be empty|--sound 0:
2|index 0 is given already (to 'Click')|--sound 0:Click --sound 0:Step
2|bad option '--version 1': --version is given already, as '2': the file holds one, and the last would win|--version 2 --sound 0:Click --version 1
2|--tag is given already, as 'RwX'|--tag RwX --tag RwI
2|'-1' is not a whole number from 0 to 4294967295|--sound -1:Click
2|bad option '--sound 4294967295:Click': index 4294967295 leaves the bank no bound (one more than its largest index): indices go up to 4294967294|--sound 4294967295:Click
ROWS
# Versions 0 and 1 store no index: a sound whose index the reader would not give it is refused.
expect_status 1 "$qelsoundbank" "$work/bad.snb" --version 1 --sound 0:Click --sound 3:Step
grep -q "version 1 stores no index: its reader gives 'Step' index 1, not 3" "$work/stderr"
test ! -e "$work/bad.snb"
echo "qelsoundbank: all commands behaved"
