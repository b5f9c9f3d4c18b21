#!/usr/bin/env bash
# qelmodel's body options: a composite body with its geometries (each a nested section of 31 bytes,
# its size among them, after the geometry count) and the settings its record keeps, which change no
# size; and each value the engine's controller would not keep as given refused with the option, the
# value and why.
# usage: Bodies.sh <qelmodel>
set -euo pipefail
qelmodel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../ExpectStatus.sh"
size() { wc -c < "$1"; }

"$qelmodel" record "$work/ball" --id 1 --body 1:0.5,0,0:2
"$qelmodel" record "$work/one" --id 1 --body-composite 2 --body-geometry 1:0.5,0,0
"$qelmodel" record "$work/three" --id 1 --body-composite 2:0x2E --body-geometry 1:0.5,0,0:-1,0,0 --body-geometry 2:1,1,1 \
    --body-geometry 3:0.1,2,0:0,1,0
[ $(( $(size "$work/one") - $(size "$work/ball") )) -eq $((2 + 31)) ] || { echo "a composite body of one geometry is not 33 bytes more"; exit 1; }
[ $(( $(size "$work/three") - $(size "$work/one") )) -eq $((2 * 31)) ] || { echo "each geometry is not 31 bytes"; exit 1; }
"$qelmodel" record "$work/set" --id 1 --body 1:0.5,0,0:2 --body-setting friction=0.5 --body-setting kinematic=on \
    --body-setting guard-box=-1,-1,-1/1,1,1 --body-setting auto-idle=0.1,0.1,2 --body-setting category=0x8001
# At the bounds: a bounce of 1 gives back every contact's speed, a size of 1e8 is the farthest kept.
"$qelmodel" record "$work/edge" --id 1 --body-composite 2 --body-geometry 1:1e8,0,0 --body-setting bounce=1
# A capsule's length is a size as its radius is: 1e8 long is kept, a float past it is not.
"$qelmodel" record "$work/long" --id 1 --body 3:0.1,1e8,0:1
"$qelmodel" record "$work/long" --id 1 --body-composite 2 --body-geometry 3:0.1,1e8,0
[ "$(size "$work/set")" -eq "$(size "$work/ball")" ] || { echo "settings change the record's size"; exit 1; }
cmp -s "$work/set" "$work/ball" && { echo "settings change nothing"; exit 1; }

while IFS='|' read -r options line; do
    # shellcheck disable=SC2086
    expect_status 2 "$qelmodel" record "$work/bad" --id 1 $options
    grep -qF "qelmodel: bad option $line" "$work/stderr" || { echo "no line for $options"; cat "$work/stderr"; exit 1; }
done <<'TABLE'
--body-setting friction=1|'--body-setting friction=1': the object has no body yet: give --body or --body-composite first
--body 1:1,0,0:1 --body-setting friction=-1|'--body-setting friction=-1': '-1' is below 0
--body 1:1,0,0:1 --body-setting bounce=x|'--body-setting bounce=x': 
--body 1:1,0,0:1 --body-setting bounce=1.5|'--body-setting bounce=1.5': a bounce of 1.5 is above 1
--body-composite 1 --body-geometry 1:2e8,0,0|'--body-geometry 1:2e8,0,0': '2e8,0,0' has a size past 1e+08 units
--body 3:0.1,100000008,0:1|'--body 3:0.1,100000008,0:1': '3:0.1,100000008,0:1' has a size past 1e+08 units
--body-composite 1 --body-geometry 3:0.1,100000008,0|'--body-geometry 3:0.1,100000008,0': '0.1,100000008,0' has a size past 1e+08 units
--body 1:1,0,0:1 --body-setting linear-damping=1,1|'--body-setting linear-damping=1,1': '1,1' is not X,Y,Z
--body 1:1,0,0:1 --body-setting guard-box=1,1,1/0,0,0|'--body-setting guard-box=1,1,1/0,0,0': the box is empty
--body 1:1,0,0:1 --body-setting mask=65536|'--body-setting mask=65536': '65536' is not a whole number from 0 to 65535
--body 1:1,0,0:1 --body-setting weight=1|'--body-setting weight=1': 'weight' is none of
--record-version 49 --body 1:1,0,0:1 --body-setting category=1|'--body-setting category=1': records before version 50 keep no collision bits
--body 1:1,0,0:1 --body-geometry 1:1,0,0|'--body-geometry 1:1,0,0': the object's body is not composite: give --body-composite first
--body-composite 1 --body-geometry 0:1,1,1|'--body-geometry 0:1,1,1': '0' is not a whole number from 1 to 3
--body-composite 1 --body-geometry 3:1,1,5|'--body-geometry 3:1,1,5': not a geometry the engine takes: capsule axis not 0, 1 or 2
--body-composite 1 --body-geometry 1:1,0,0:0,2e8,0|'--body-geometry 1:1,0,0:0,2e8,0': not a geometry the engine takes: offset out of the world
--body 3:1,1,3:1|'--body 3:1,1,3:1': not a body the engine makes: capsule axis not 0, 1 or 2
--body 3:1,1,-1:1|'--body 3:1,1,-1:1': not a body the engine makes: size below 0
--body 3:0,1,1:1|'--body 3:0,1,1:1': not a body the engine makes: of no volume
--body 1:0,0,0:1|'--body 1:0,0,0:1': not a body the engine makes: of no volume
--body 2:1,0,0:1|'--body 2:1,0,0:1': not a body the engine makes: of no volume
--body 1:-1,0,0:1|'--body 1:-1,0,0:1': not a body the engine makes: size below 0
--body 2:1,-1,1:1|'--body 2:1,-1,1:1': not a body the engine makes: size below 0
--body 1:1,0,0:0|'--body 1:1,0,0:0': not a body the engine makes: a mass above 0
--body 1:1,0,0:1 --body-setting auto-idle=-1,0.1,1|'--body-setting auto-idle=-1,0.1,1': '-1,0.1,1' has a value below 0
--body 1:1,0,0:1 --body-setting auto-idle=0.1,-0.1,1|'--body-setting auto-idle=0.1,-0.1,1': '0.1,-0.1,1' has a value below 0
--body-composite 1 --body-geometry 2:1,1|'--body-geometry 2:1,1': '1,1' is not X,Y,Z
--body-composite 0|'--body-composite 0': a mass the engine keeps
--body-composite 1:0x1|'--body-composite 1:0x1': a mass the engine keeps
TABLE
# The engine builds no body from a composite of no geometry.
expect_status 1 "$qelmodel" record "$work/bad" --id 1 --body-composite 1
grep -qF "Object 1: --body-composite makes a body of no geometry, which the engine refuses: give --body-geometry after it" "$work/stderr" ||
    { echo "no line for a composite of no geometry"; cat "$work/stderr"; exit 1; }
# One body per object: a second --body would replace the first without a word.
expect_status 2 "$qelmodel" record "$work/last" --id 1 --body 1:0.5,0,0:2 --body 2:1,1,1:3
grep -qF "bad option '--body 2:1,1,1:3': --body is given already, as '1:0.5,0,0:2': the object holds one" "$work/stderr" ||
    { echo "no refusal of a second --body"; cat "$work/stderr"; exit 1; }
"$qelmodel" record "$work/after" --id 1 --body-composite 2 --body-geometry 1:0.5,0,0 --body 1:0.5,0,0:2
cmp -s "$work/after" "$work/ball" || { echo "a --body after --body-composite is not the object's one"; exit 1; }
echo "qelmodel: all body commands behaved"
