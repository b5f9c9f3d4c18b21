#!/usr/bin/env bash
# qelmesh --components: the subset added last keeps just the components named, so a mesh leaves out
# normals, coordinates or colours (smaller files); what no vertex layout holds, or a subset cannot
# take, is refused with the option, the value and why.
# usage: Components.sh <qelmesh>
set -euo pipefail
qelmesh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../ExpectStatus.sh"

"$qelmesh" "$work/full.msh" --box 1,1,1
"$qelmesh" "$work/colored.msh" --box 1,1,1 --components position+color
"$qelmesh" "$work/mapped.msh" --box 1,1,1 --components position+uv
"$qelmesh" "$work/both.msh" --box 1,1,1 --colors FF0000FF --components position+color+uv --box 2,2,2 --components position+uv
# Fewer components, smaller files (the engine's reading back is the mesh tools' tests').
full=$(stat -c %s "$work/full.msh") colored=$(stat -c %s "$work/colored.msh") mapped=$(stat -c %s "$work/mapped.msh")
[ "$colored" -lt "$mapped" ] && [ "$mapped" -lt "$full" ] || { echo "sizes $colored, $mapped, $full do not drop components"; exit 1; }
test -s "$work/both.msh"

while IFS='|' read -r value reason; do
    expect_status 2 "$qelmesh" "$work/bad.msh" --box 1,1,1 --components "$value"
    line=$(grep -F "qelmesh: bad option '--components $value': " "$work/stderr") && grep -qF "$reason" <<< "$line" ||
        { echo "no line for --components $value"; cat "$work/stderr"; exit 1; }
done <<'TABLE'
normal+color|no position: a subset without positions draws nothing
position+normal|no vertex layout holds exactly these components
position+tangent|'tangent' is none of: position, normal, uv, uv1, uv2, color
color|no position: a subset without positions draws nothing
uv|no position: a subset without positions draws nothing
|'' is none of
position+|'' is none of
TABLE
expect_status 2 "$qelmesh" "$work/bad.msh" --components position+color
grep -qF "qelmesh: bad option '--components position+color': no subset to apply it to" "$work/stderr"
echo "qelmesh: all component commands behaved"
