#!/usr/bin/env bash
# Writes seed files for MeshFileFuzz into a folder: meshes from an OBJ file and from every generated
# shape, a mesh that names a skeleton, and that skeleton, made by qelmesh.
# usage: MeshFileCorpus.sh <qelmesh> <corpus folder>
set -euo pipefail
qelmesh=$1
corpus=$2
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/quad.obj" <<'OBJ'
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0 0
vt 1 0
vt 1 1
vt 0.5 1
vn 0 0 1
f 1/1/1 2/2/1 3/3/1 4/4/1
usemtl second
f 1 3 2
OBJ
"$qelmesh" "$corpus/obj.msh" --obj "$work/quad.obj"
"$qelmesh" "$corpus/box.msh" --box 1,2,3
"$qelmesh" "$corpus/sphere.msh" --sphere 1,6
"$qelmesh" "$corpus/plane.msh" --plane 2,2,3
"$qelmesh" "$corpus/rigged.msh" --box 1,1,1 --skeleton Fuzz --skeleton-file "$corpus/skeleton.ske" \
  --joint hip::0,1,0 --joint knee:hip:0,-0.5,0 --joint foot:knee:0,-0.5,0.1
