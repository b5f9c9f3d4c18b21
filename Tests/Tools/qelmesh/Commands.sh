#!/usr/bin/env bash
# qelmesh writes mesh files from OBJ files and generated shapes, and the skeleton a mesh names; an OBJ
# that does not read ends with status 1, a bad request with status 2.
set -euo pipefail
qelmesh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/quad.obj" <<'OBJ'
# a quad as two triangles
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 2/2 3/3 4/4
OBJ
printf 'v 0 0 0\nf 1 2 3\n' > "$work/broken.obj"
printf -- '--box\n1,2,3\n# a comment\n--sphere\n2,12\n' > "$work/shapes.txt"

"$qelmesh" "$work/quad.msh" --obj "$work/quad.obj"
"$qelmesh" "$work/shapes.msh" @"$work/shapes.txt" --plane 4,4,8
"$qelmesh" "$work/rigged.msh" --box 1,1,1 --skeleton rig --skeleton-file "$work/rig.ske" --joint hip::0,1,0 --joint knee:hip:0,-0.5,0
# Two boxes, the second drawn with "Crates/Wood"; the instance block names the mesh by the file's stem.
"$qelmesh" "$work/crate.msh" --box 1,1,1 --box 2,2,2 --material 1:Crates/Wood --instance-file "$work/crate.msi"
grep -q "Crates/Wood" "$work/crate.msi"
grep -q "crate" "$work/crate.msi"
for file in quad.msh shapes.msh rigged.msh rig.ske crate.msh crate.msi; do
  test -s "$work/$file" || { echo "missing $file"; exit 1; }
done
# The mesh names its skeleton at the end of the file.
tail -c 3 "$work/rigged.msh" | grep -q rig

# It says what it wrote: each subset's vertices in their layout, its indices and primitive kind.
"$qelmesh" "$work/said.msh" --obj "$work/quad.obj" --box 1,1,1 --colors FF0000FF/00FF00FF --plane 1,1,1 --components position+color \
  --primitive strip --lod 0.5:0,1,2 > "$work/said.txt"
diff - "$work/said.txt" <<EOF
qelmesh: wrote $work/said.msh: 3 subsets
  subset 0: 4 vertices in layout 1 (position+normal+uv), 6 indices, primitive list
  subset 1: 24 vertices in layout 15 (position+normal+uv+color), 36 indices, primitive list
  subset 2: 4 vertices in layout 5 (position+color), 9 indices, primitive strip, 1 level of detail
EOF

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 1 "$qelmesh" "$work/bad.msh" --obj "$work/broken.obj"
grep -q "line 2" "$work/stderr"
expect_status 1 "$qelmesh" "$work/bad.msh" --obj "$work/missing.obj"
expect_status 2 "$qelmesh" "$work/bad.msh"
expect_status 2 "$qelmesh" "$work/bad.msh" --sphere 1,2
expect_status 2 "$qelmesh" "$work/bad.msh" --joint a::0,0,0
expect_status 2 "$qelmesh" "$work/bad.msh" --box 1,2
expect_status 2 "$qelmesh" "$work/bad.msh" --box 1,1,1 --material 0:
expect_status 1 "$qelmesh" "$work/bad.msh" --box 1,1,1 --material 3:Wood --instance-file "$work/bad.msi"
# Skinned meshes: weights from the OBJ's vw lines or from the joints nearest each vertex, in any weighted
# vertex format; weights without their skeleton's joints are not written.
cat > "$work/strip.obj" <<'OBJ'
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vw 1 hip 1
vw 2 hip 1
vw 3 hip 1 spine 3
vw 4 hip 1 spine 3
f 1 2 3 4
OBJ
"$qelmesh" "$work/strip.msh" --obj "$work/strip.obj" --skeleton rig --skeleton-file "$work/rig.ske" --joint hip::0,0,0 \
  --joint spine:hip:0,1,0 --skin-format 14
"$qelmesh" "$work/bent.msh" --sphere 1,8 --skeleton rig --skeleton-file "$work/rig.ske" --joint hip::0,-1,0 \
  --joint spine:hip:0,2,0 --skin-nearest 2
test -s "$work/strip.msh" && test -s "$work/bent.msh"
expect_status 1 "$qelmesh" "$work/bad.msh" --obj "$work/strip.obj"
grep -q "names no skeleton" "$work/stderr"
expect_status 1 "$qelmesh" "$work/bad.msh" --obj "$work/strip.obj" --skeleton rig --skeleton-file "$work/bad.ske" --joint hip::0,0,0
expect_status 1 "$qelmesh" "$work/bad.msh" --box 1,1,1 --skin-nearest 1
grep -q "needs a skeleton" "$work/stderr"
for bad in "--skin-format 3" "--skin-format 0" "--skin-format 15" "--skin-nearest 0" "--skin-nearest 5"; do
  # shellcheck disable=SC2086
  expect_status 2 "$qelmesh" "$work/bad.msh" --box 1,1,1 $bad
done
# Vertex colours, coordinate sets, tangents, primitive kinds and levels of detail change the subset
# added last; a request the subset cannot take is refused with its reason.
"$qelmesh" "$work/extras.msh" --box 1,1,1 --tangents on --colors FF0000FF/00FF00FF --uv-set 1:0.5,0.5,0,0 --uv-set 2 \
  --disc 1,3 --primitive fan --lod 0.5:0,1,2 --disc 1,8 --primitive strip --box 2,2,2 --primitive lines
test -s "$work/extras.msh"
expect_status 2 "$qelmesh" "$work/bad.msh" --colors FF0000FF
grep -q "no subset" "$work/stderr"
expect_status 2 "$qelmesh" "$work/bad.msh" --box 1,1,1 --primitive fan
grep -q "common first corner" "$work/stderr"
expect_status 2 "$qelmesh" "$work/bad.msh" --box 1,1,1 --uv-set 3
expect_status 2 "$qelmesh" "$work/bad.msh" --box 1,1,1 --colors FF0000
expect_status 2 "$qelmesh" "$work/bad.msh" --disc 1,2
expect_status 2 "$qelmesh" "$work/bad.msh" --disc 1,4 --lod 0.5:0,5
expect_status 2 "$qelmesh" "$work/bad.msh" --disc 1,4 --primitive strip --tangents on
# Every refusal names the option, the value and what is wrong with it.
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nvw 1 a 1 b 1 c 1 d 1 e 1\nf 1 2 3\n' > "$work/five.obj"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nvw 1 a nan\nf 1 2 3\n' > "$work/nan.obj"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nvw 1 a 1\nvw 1 b 1\nf 1 2 3\n' > "$work/twice.obj"
# Files that are no OBJ file (empty, an image) and one without faces hold nothing to draw.
: > "$work/empty.obj"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01' > "$work/image.obj"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\n' > "$work/points.obj"
# A position past the farthest the engine's bounds and physics work at.
printf 'v 0 0 0\nv 1.00001e8 0 0\nv 0 1 0\nf 1 2 3\n' > "$work/far.obj"
for row in "broken|line 2: vertex index 2 is not one of the 1" "five|line 4: more than 4 joints for one vertex" \
  "nan|line 4: joint 'a' has no weight of 0 or more" "twice|line 5: vertex 1 has weights already" \
  "empty|no face (an \"f\" line): the mesh would draw nothing" "image|no face" "points|no face" \
  "far|line 2: a position farther than 1e+08 from 0, past which the engine's bounds and physics fail"; do
  expect_status 1 "$qelmesh" "$work/bad.msh" --obj "$work/${row%%|*}.obj"
  grep -qF "bad option '--obj $work/${row%%|*}.obj': ${row#*|}" "$work/stderr" || { cat "$work/stderr"; exit 1; }
done
expect_refusals "$qelmesh" "$work/bad.msh" <<'ROWS'
2|'1,2' is not 3 numbers separated by ','|--box 1,2
2|0 is no size|--box 1,0,1
2|2 is not a whole count from 3 to 1024|--sphere 1,2
2|3.5 is not a whole count from 3 to 1024|--sphere 1,3.5
2|-1 is no size|--sphere -1,8
2|0 is not a whole count from 1 to 1024|--plane 4,4,0
2|1025 is not a whole count from 1 to 1024|--plane 4,4,1025
2|65536 is not a whole count from 3 to 65535|--disc 1,65536
2|'../rig' leads out of its folder|--skeleton ../rig
2|'/rig' leads out of its folder|--skeleton /rig
2|leads out of its folder|--name a/../../b
2|'../Wood' leads out of its folder|--box 1,1,1 --material 0:../Wood
2|'65535' is not a whole number from 0 to 65534|--box 1,1,1 --material 65535:Wood
2|a name cannot be empty|--box 1,1,1 --material 0:
2|'3' is not a weighted vertex format|--skin-format 3
2|'5' is not a whole number from 1 to 4|--skin-nearest 5
2|no skeleton yet: give --skeleton first|--joint a::0,0,0
2|a joint needs a name|--skeleton rig --joint :a:0,0,0
2|joint 'a' cannot be its own parent|--skeleton rig --joint a:a:0,0,0
2|the skeleton has a joint 'a' already|--skeleton rig --joint a::0,0,0 --joint a::1,0,0
2|colours are RRGGBBAA|--box 1,1,1 --colors FF0000
2|a threshold of 0 is never drawn|--disc 1,4 --lod 0:0,1,2
2|the threshold 0.5 is not below the last level's 0.5: the level would never be drawn|--disc 1,4 --lod 0.5:0,1,2 --lod 0.5:0,2,3
2|4 indices: a triangle list takes whole triangles (3 indices each)|--disc 1,4 --lod 0.5:0,1,2,3
2|2 indices: a fan takes 3 indices or more|--disc 1,4 --primitive fan --lod 0.5:0,1
2|3 indices: lines take whole lines (2 indices each)|--disc 1,4 --primitive lines --lod 0.5:0,1,2
2|the subset has levels of detail already: give --primitive before --lod|--disc 1,4 --lod 0.5:0,1,2 --primitive fan
2|bad option '--name Crate2': --name is given already, as 'Crate': the file holds one, and the last would win|--box 1,1,1 --name Crate --box 2,2,2 --name Crate2
2|bad option '--material 0:Metal': --material 0 is given already, as '0:Wood'|--box 1,1,1 --material 0:Wood --material 1:Wood --material 0:Metal
2|bad option '--primitive list': --primitive is given already, as 'fan': the subset holds one|--disc 1,4 --primitive fan --primitive list
2|--skin-nearest is given already, as '2'|--skin-nearest 2 --box 1,1,1 --skin-nearest 3
ROWS
# At the farthest position; a face whose corners are one point draws nothing, which the tool says.
printf 'v 0 0 0\nv 1e8 0 0\nv 0 -1e8 0\nf 1 2 3\n' > "$work/edge.obj"
expect_status 0 "$qelmesh" "$work/edge.msh" --obj "$work/edge.obj"
grep -q "draws nothing" "$work/stderr" && { echo "a warning for a face with an area"; cat "$work/stderr"; exit 1; }
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nf 2 2 2\n' > "$work/flat.obj"
expect_status 0 "$qelmesh" "$work/flat.msh" --obj "$work/flat.obj"
grep -qF "qelmesh: every face has its corners on one point or line: the mesh draws nothing" "$work/stderr" || { cat "$work/stderr"; exit 1; }
expect_status 0 "$qelmesh" "$work/lods.msh" --disc 1,4 --lod 0.5:0,1,2 --lod 0.25:0,2,3 --primitive list --disc 1,4 --primitive line-strip --lod 1:0,1
# A joint whose parent never comes would be read as a root: nothing is written.
expect_status 1 "$qelmesh" "$work/orphan.msh" --box 1,1,1 --skeleton rig --skeleton-file "$work/orphan.ske" --joint knee:thigh:0,1,0
grep -q "joint 'knee' names parent 'thigh', which is no joint of it" "$work/stderr"
test ! -e "$work/orphan.ske"
# Without --skeleton-file the skeleton goes to the game's skeleton folder beside its meshes folder; a mesh
# in no such folder needs the option.
mkdir -p "$work/Game/Resources/Meshes"
"$qelmesh" "$work/Game/Resources/Meshes/legs.msh" --box 1,1,1 --skeleton legs --joint hip::0,0,0
test -s "$work/Game/Resources/Skeletons/legs.ske"
expect_status 1 "$qelmesh" "$work/legs.msh" --box 1,1,1 --skeleton legs --joint hip::0,0,0
grep -q "name its file with --skeleton-file" "$work/stderr"
# Past the joints the GPU skins, the warning that the CPU will is printed once, whether the weights
# come before the skeleton or after it.
joints=()
for i in $(seq 1 24); do
  printf 'v %d 0 0\nvw %d j%d 1\n' "$i" "$i" "$i"
  joints+=(--joint "j$i::$i,0,0")
done > "$work/ring.obj"
for i in $(seq 1 3 24); do printf 'f %d %d %d\n' "$i" $((i + 1)) $((i + 2)); done >> "$work/ring.obj"
"$qelmesh" "$work/ring.msh" --obj "$work/ring.obj" --skeleton ring --skeleton-file "$work/ring.ske" "${joints[@]}" 2> "$work/stderr"
test "$(grep -c "skinning will be performed on the CPU" "$work/stderr")" -eq 1 || { cat "$work/stderr"; exit 1; }
echo "qelmesh: all commands behaved"
