#!/usr/bin/env bash
# Writes seed navigation sections for NavigationMeshFuzz into a folder: grids of every version, odd
# spacings and an empty mesh, made by qelnav.
# usage: NavigationMeshCorpus.sh <qelnav> <corpus folder>
set -euo pipefail
qelnav=$1
corpus=$2
mkdir -p "$corpus"

for version in 0 1 2 3 4 5 6 7 8; do
  "$qelnav" "$corpus/grid-v$version.nav" "$version" 5 4
done
"$qelnav" "$corpus/strip.nav" 8 12 1 0.5
"$qelnav" "$corpus/island.nav" 8 2 2
"$qelnav" "$corpus/empty.nav" 8 0 0
"$qelnav" "$corpus/wide-spacing.nav" 5 3 3 4
