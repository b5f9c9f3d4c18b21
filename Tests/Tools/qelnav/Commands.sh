#!/usr/bin/env bash
# qelnav writes a grid's navigation section in any version; each argument out of its range is refused
# with what is wrong.
# usage: Commands.sh <qelnav>
set -euo pipefail
qelnav=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Version 8: the version byte, the spacing, the node count; each node 50 bytes, each column 12, the
# cluster list 4 a node, then the counts and the two settings.
"$qelnav" "$work/grid.nav" 8 17 17 0.5
[ "$(head -c 1 "$work/grid.nav" | od -An -tu1 | tr -d ' ')" = 8 ] || { echo "bad version"; exit 1; }
[ "$(stat -c %s "$work/grid.nav")" -eq $((1 + 4 + 4 + 289 * 50 + 4 + 17 * 12 + 4 + 4 + 289 * 4 + 8 + 4)) ] || { echo "bad size"; exit 1; }
# Too few nodes for a cluster: the engine would remove them all, which the tool says.
"$qelnav" "$work/small.nav" 8 2 2 2> "$work/stderr"
grep -qF "qelnav: The build removed 4 node(s), in clusters of fewer than 5" "$work/stderr"
[ "$(stat -c %s "$work/small.nav")" -eq $((1 + 4 + 4 + 4 + 4 + 8 + 4)) ] || { echo "bad small grid"; exit 1; }

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelnav" "$work/bad.nav" 8 2
grep -q "^usage" "$work/stderr"
# Without arguments, the usage shows the grid's shaping options too.
expect_status 2 "$qelnav"
grep -q -- "--ramp FLOOR:X,Z:FLOOR:X,Z" "$work/stderr" && grep -q -- "--blocked-on" "$work/stderr" || { echo "no grid options in the usage"; cat "$work/stderr"; exit 1; }
expect_argument_refusals qelnav "$qelnav" "$work/bad.nav" <<'ROWS'
9 2 2|'9' is not a whole number from 0 to 8
8 4097 2|'4097' is not a whole number from 0 to 4096
8 2 4097|'4097' is not a whole number from 0 to 4096
8 -1 2|'-1' is not a whole number from 0 to 4096
8 2 2 0|'0' is not a number from 1e-06 to 1e+06
8 2 2 -1|'-1' is not a number from 1e-06 to 1e+06
8 2 2 nan|'nan' is not a number from 1e-06 to 1e+06
2 2 2 2|'2': sections before version 3 store no spacing, the engine reads 1
ROWS
expect_status 0 "$qelnav" "$work/old.nav" 2 2 2 1
expect_status 0 "$qelnav" "$work/spaced.nav" 3 2 2 2
test ! -e "$work/bad.nav"
echo "qelnav: all commands behaved"
