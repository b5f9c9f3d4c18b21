#!/usr/bin/env bash
# The sample's scene has a terrain: a hill behind the arena, drawn unlit in its material's ambient
# colour, the terrain tool's default 0x808080, times the scene's ambient 0x406080, doubled by the
# terrain's combine mode: (64, 96, 128). The player's frame 60 is read back: the hill covers a good patch of the upper half of the
# picture in that colour (nothing else in the sample has it), and none of the lower half.
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=384 height=288
source "$(dirname "$0")/SampleFrames.sh"

shoot 60
if ! grep -qF "Terrain loaded (1 chunks, 1 nodes, 1 levels)" <<< "$output"; then
    echo "FAIL: the sample's scene did not load its terrain"
    exit 1
fi

pixels "$work/60.bmp" | awk -v w=$width -v h=$height '
    function near(a, b) { return a - b <= 3 && b - a <= 3 }
    {
        p = NR - 1; row = h - 1 - int(p / w)
        if (near($3, 64) && near($2, 96) && near($1, 128)) { if (row < h / 2) upper++; else lower++ }
    }
    END {
        printf "%d pixels of the hill in the upper half, %d in the lower half\n", upper, lower
        exit !(upper >= 500 && lower == 0)
    }' || { echo "FAIL: the hill is not drawn behind the arena"; exit 1; }
