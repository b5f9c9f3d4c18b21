#!/usr/bin/env bash
# qelnav grid: a grid with blocked cells, heights, a second floor, an origin and the settings, the same
# bytes each time; a bridge joined to the ground by ramps (the engine's reading of them is the scene tests'); each value the section cannot hold,
# the build would drop or floats cannot place is refused with the option, the value and why.
# usage: Grid.sh <qelnav>
set -euo pipefail
qelnav=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../ExpectStatus.sh"

printf 'P3\n2 1\n255\n0 0 0 255 255 255\n' > "$work/ramp.ppm"
options=(--size 6:5 --spacing 2 --origin 1,0.5,-3 --blocked 0,0:1,1 --height-map "$work/ramp.ppm" --height 4 --floor 4:3,0:5,4
         --minimum-cluster 3 --setting-a 0.5 --setting-b 2)
"$qelnav" grid "$work/a.nav" "${options[@]}"
"$qelnav" grid "$work/b.nav" "${options[@]}"
cmp "$work/a.nav" "$work/b.nav"
"$qelnav" grid "$work/flat.nav" --size 6:5 --spacing 2
# A version 8 section: version, spacing, node count (6 x 5 less 4 blocked, plus 15 upstairs).
[ "$(od -An -tu4 -j 5 -N 4 "$work/a.nav" | tr -d ' ')" -eq $((30 - 4 + 15)) ] || { echo "bad node count"; exit 1; }
[ "$(od -An -tu4 -j 5 -N 4 "$work/flat.nav" | tr -d ' ')" -eq 30 ] || { echo "bad flat node count"; exit 1; }

while IFS='|' read -r status options line; do
    # shellcheck disable=SC2086
    expect_status "$status" "$qelnav" grid "$work/c.nav" ${options//WORK/$work}
    grep -qF "qelnav: $line" "$work/stderr" || { echo "no line for $options"; cat "$work/stderr"; exit 1; }
done <<'TABLE'
2|--size 4|bad option '--size 4': takes W:D
2|--size 4097:1|bad option '--size 4097:1': '4097' is not a whole number from 1 to 4096
2|--version 9|bad option '--version 9': '9' is not a whole number from 0 to 8
2|--size 4:3 --floor 2 --size 5:3|bad option '--size 5:3': --size is given already, as '4:3': the file holds one, and the last would win
2|--size 4:3 --spacing 2 --blocked 0,0 --spacing 1|bad option '--spacing 1': --spacing is given already, as '2'
1|--size 6:3 --level-floor 3:5,0:5,2 --blocked 2,0 --ramp 0:0,0:1:5,0|bad option '--ramp 0:0,0:1:5,0': it passes cell 2,0, which is blocked on every floor: its node there would open the cell
2|--spacing -1|bad option '--spacing -1': '-1' is not a number from 1e-06 to 1e+06
2|--spacing 1e7|bad option '--spacing 1e7': '1e7' is not a number from 1e-06 to 1e+06
2|--blocked 4096,0|bad option '--blocked 4096,0': '4096' is not a whole number from 0 to 4095
2|--height-area 0,0,-1,1|bad option '--height-area 0,0,-1,1': the area runs from its least x and z to its most
2|--floor 3:1,1|bad option '--floor 3:1,1': takes HEIGHT[:X,Z:X,Z]
2|--blocked-on 0|bad option '--blocked-on 0': takes FLOOR:X,Z[:X,Z]
2|--blocked-on 0:1|bad option '--blocked-on 0:1': a cell is X,Z
2|--level-floor 2:1,1|bad option '--level-floor 2:1,1': takes HEIGHT[:X,Z:X,Z]
2|--ramp 0:1,1:1|bad option '--ramp 0:1,1:1': takes FLOOR:X,Z:FLOOR:X,Z
2|--ramp 0:1,1:-1:2,2|bad option '--ramp 0:1,1:-1:2,2': '-1' is not a whole number from 0 to 2147483647
2|--slope 1|unknown option '--slope'
1|--spacing 1|--size W:D is required
1|--size 2:2 --floor 1.5|bad option '--floor 1.5': less than 1.6 spacings above the grid
1|--size 2:2 --version 6 --setting-a 1|bad option '--setting-a 1': sections before version 7 store no setting A
1|--size 2:2 --version 7 --setting-b 1|bad option '--setting-b 1': sections before version 8 store no setting B
1|--size 2:2 --version 2 --spacing 2|bad option '--spacing 2': sections before version 3 store no spacing: the engine reads 1
1|--size 4:3 --height-area 0,0,8,6|bad option '--height-area 0,0,8,6': there is no --height-map for it to shape
1|--size 4:3 --height 2|bad option '--height 2': there is no --height-map for it to shape
1|--size 4:3 --blocked 1,1:4,1|bad option '--blocked 1,1:4,1': outside the 4 x 3 grid
1|--size 4:3 --blocked 0,3|bad option '--blocked 0,3:0,3': outside the 4 x 3 grid
1|--size 4:3 --floor 2:0,0:0,3|bad option '--floor 2:0,0:0,3': outside the 4 x 3 grid
1|--size 4:3 --floor 2:0,0:1,1 --floor 3.5:1,1:2,2|bad option '--floor 3.5:1,1:2,2': less than 1.6 spacings from the floor '2:0,0:1,1' over the same cells
1|--size 4:3 --floor 2 --floor 2|bad option '--floor 2': less than 1.6 spacings from the floor '2' over the same cells
1|--size 4096:4096 --floor 2:0,0:0,0|bad option '--floor 2:0,0:0,0': the grid and its floors would hold 16777217 nodes, more than the 16777216 a section may
1|--size 4:3 --origin 262142,0,0|bad option '--origin 262142,0,0': nodes would stand more than 262144 spacings from 0
1|--size 4:3 --spacing 0.001 --origin 0,0,300|bad option '--origin 0,0,300': nodes would stand more than 262144 spacings from 0
1|--size 4:3 --blocked-on 1:0,0|bad option '--blocked-on 1:0,0': there is no floor 1: the ground is 0 and the grid has 0 floor(s) above it
1|--size 4:3 --blocked-on 0:0,3|bad option '--blocked-on 0:0,3': outside the 4 x 3 grid
1|--size 4:3 --floor 2:0,0:1,1 --blocked-on 1:2,2:3,2|bad option '--blocked-on 1:2,2:3,2': floor 1 covers none of those cells
1|--size 4:3 --level-floor 1.5|bad option '--level-floor 1.5': less than 1.6 spacings from the ground at cell 0,0, the build would drop one of them
1|--size 4:3 --floor 2 --level-floor 3:1,1:1,1|bad option '--level-floor 3:1,1:1,1': less than 1.6 spacings from the floor '2' at cell 1,1
1|--size 4:3 --level-floor 3e6|bad option '--level-floor 3e6': nodes would stand more than 262144 spacings from 0
1|--size 4:3 --ramp 0:0,0:0:4,0|bad option '--ramp 0:0,0:0:4,0': outside the 4 x 3 grid
1|--size 4:3 --ramp 0:0,0:1:3,0|bad option '--ramp 0:0,0:1:3,0': there is no floor 1: the ground is 0 and the grid has 0 floor(s) above it
1|--size 4:3 --ramp 0:0,0:0:0,0|bad option '--ramp 0:0,0:0:0,0': both ends are one cell
1|--size 4:3 --ramp 0:0,0:0:3,1|bad option '--ramp 0:0,0:0:3,1': it runs along neither a row, a column nor a diagonal of the grid
1|--size 4:3 --level-floor 3:3,0:3,2 --ramp 0:0,0:1:3,0|bad option '--ramp 0:0,0:1:3,0': it steps 1 from cell 0,0 to cell 1,0, not less than the spacing 1: the engine would not link them
1|--size 4:3 --level-floor 2:3,0:3,2 --blocked-on 1:3,0 --ramp 0:0,0:1:3,0|bad option '--ramp 0:0,0:1:3,0': floor 1 has no node at cell 3,0 to end on
1|--size 4:3 --blocked 0,0 --level-floor 2:3,0:3,2 --ramp 0:0,0:1:3,0|bad option '--ramp 0:0,0:1:3,0': the ground has no node at cell 0,0 to end on
1|--size 6:3 --level-floor 2.5:0,0:1,2 --ramp 1:1,1:0:4,1|bad option '--ramp 1:1,1:0:4,1': the engine would link its node at cell 3,1 to the node at height 0 of cell 2,1 instead
1|--size 6:3 --level-floor 2:4,0:5,2 --ramp 0:1,1:1:4,1 --ramp 0:2,0:0:2,2|bad option '--ramp 0:1,1:1:4,1': another ramp takes its place at cell 2,1
1|--size 4:3 --height-map WORK/ramp.ppm --height 1e6|bad option '--height 1000000.000000': nodes would stand more than 262144 spacings from 0
TABLE
# A build that drops small clusters says so.
"$qelnav" grid "$work/d.nav" --size 2:2 2> "$work/stderr"
grep -qF "qelnav: The build removed 4 node(s), in clusters of fewer than 5" "$work/stderr"
# At the limits: floors 1.6 spacings apart over the same cells, the farthest origin. (The most nodes
# make a section of about 900 MB: only the count past them is tried.)
expect_status 0 "$qelnav" grid "$work/e.nav" --size 4:3 --floor 2 --floor 3.6 --origin -262141,0,262142
# A level floor 1.6 spacings over the ground, and one 1.6 under it; a ramp whose steps are just under a spacing.
expect_status 0 "$qelnav" grid "$work/f.nav" --size 4:1 --level-floor 1.6:2,0:3,0 --level-floor -1.6 --minimum-cluster 1
expect_status 0 "$qelnav" grid "$work/g.nav" --size 4:1 --level-floor 2.9:3,0:3,0 --ramp 0:0,0:1:3,0 --minimum-cluster 1
# A bridge over a pond blocked on the ground only, joined to the ground by ramps: the pond's 6 ground
# cells go, the bridge's 12 nodes come, the ramps take the ground's place on the 4 cells between.
"$qelnav" grid "$work/h.nav" --size 12:3 --level-floor 2:4,0:7,2 --blocked-on 0:5,0:6,2 --ramp 0:1,1:1:4,1 --ramp 1:7,1:0:10,1
[ "$(od -An -tu4 -j 5 -N 4 "$work/h.nav" | tr -d ' ')" -eq $((36 - 6 + 12)) ] || { echo "bad bridge node count"; exit 1; }
echo "qelnav: all grid commands behaved"
