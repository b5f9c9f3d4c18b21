#!/usr/bin/env bash
# The sample's sun casts the walkers' shadows onto the ground. The player's frame 240 is read back and
# each pixel's ray is followed on the processor: from the camera to the ground, then from the ground
# towards the sun past the two walkers' boxes (where their AI logs them at that frame). Ground the
# walkers shade shows its lit checker colour times the scene's shadow colour; ground in the light
# shows no such colour. The player's "ShadowLevel" (in its settings' "QelClient.cfg") bounds what the
# game's options turn on: at 1 no ground is darkened, though the game's option asks for shadows; 0 and
# any other value (2) leave them to the game.
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=384 height=288
source "$(dirname "$0")/SampleFrames.sh"

for level in 0 1 2; do
mkdir -p "$work/settings"
printf 'ShadowLevel=%s\n' $level > "$work/settings/QelClient.cfg"
cast=$([ $level -eq 1 ] && echo 0 || echo 1)
shoot 240
# The walkers' x at the drawn frame, as their model logs it (they stand at y 0.8, z 0).
walkers=$(grep -a -o "at frame 240: x = [-0-9.e]*" <<< "$output" | awk '{ printf "%s ", $NF }')
if [ "$(wc -w <<< "$walkers")" -ne 2 ]; then
    echo "FAIL: the walkers did not log their places at frame 240"
    exit 1
fi

pixels "$work/240.bmp" | awk -v w=$width -v h=$height -v walkers="$walkers" -v cast=$cast -v level=$level '
    function rad(d) { return d * 3.14159265358979 / 180 }
    # What pixel point (x, y) (from the top left) shows: 0 not the ground looked at, 1 ground in the
    # shadow, 2 ground in the light.
    function look(x, y,    nx, ny, dx, dy, dz, t, px, pz, i) {
        # The camera: (0, 7, 15), turned 25 degrees down about x, a vertical half-angle of 45 degrees.
        nx = (2 * x / w - 1) * w / h; ny = 1 - 2 * y / h
        dx = nx; dy = ny * cp + sp; dz = ny * sp - cp
        if (dy >= 0) return 0
        t = -7 / dy; px = dx * t; pz = 15 + dz * t
        # Only the arena, clear of the waver and its shadow behind it.
        if (px < -8 || px > 8 || pz < -2 || pz > 8) return 0
        for (i = 1; i <= n; i++) {
            # A walker standing in front of the ground point hides it.
            if (hit(0, 7, 15, dx, dy, dz, x0[i])) return 0
        }
        for (i = 1; i <= n; i++) if (hit(px, 0, pz, -lx, -ly, -lz, x0[i])) return 1
        return 2
    }
    # Whether the ray from (ox, oy, oz) along (dx, dy, dz) meets the walker box at x c: 1 wide and
    # deep, 1.6 high, on the ground.
    function hit(ox, oy, oz, dx, dy, dz, c) {
        slabs = 0
        if (!slab(ox, dx, c - 0.5, c + 0.5)) return 0
        if (!slab(oy, dy, 0, 1.6)) return 0
        if (!slab(oz, dz, -0.5, 0.5)) return 0
        return enter <= leave && leave > 1e-4
    }
    function slab(o, d, a, b,    t0, t1, s) {
        if (d == 0) return (o >= a && o <= b)
        t0 = (a - o) / d; t1 = (b - o) / d
        if (t0 > t1) { s = t0; t0 = t1; t1 = s }
        if (slabs == 0) { enter = t0; leave = t1 } else { if (t0 > enter) enter = t0; if (t1 < leave) leave = t1 }
        slabs++
        return 1
    }
    function near(a, b) { return a - b <= 3 && b - a <= 3 }
    BEGIN {
        cp = cos(rad(-25)); sp = sin(rad(-25))
        # The sun, turned -40 degrees and -60: its rays run down at 40 degrees, to the right and away.
        lx = cos(rad(40)) * sin(rad(60)); ly = -sin(rad(40)); lz = -cos(rad(40)) * cos(rad(60))
        n = split(walkers, x0, " ")
        # The shadow colour, 0x707888: what the receivers multiply the frame by.
        shade[0] = 112 / 255; shade[1] = 120 / 255; shade[2] = 136 / 255
    }
    { p = NR - 1; col = p % w; row = h - 1 - int(p / w); r[col, row] = $3; g[col, row] = $2; b[col, row] = $1 }
    END {
        for (row = 0; row < h; row++)
            for (col = 0; col < w; col++) {
                seen = look(col + 0.5, row + 0.5)
                # Whole pixels only, with a pixel of margin: the walkers logged their places rounded.
                for (dy = -1; dy <= 2 && seen; dy++)
                    for (dx = -1; dx <= 2; dx++) if (look(col + dx, row + dy) != seen) { seen = 0; break }
                kind[col, row] = seen
                if (seen == 2) lit[r[col, row] " " g[col, row] " " b[col, row]]++
            }
        # The two checker colours in the light.
        for (c in lit) if (lit[c] > best1) { best1 = lit[c]; c1 = c }
        for (c in lit) if (c != c1 && lit[c] > best2) { best2 = lit[c]; c2 = c }
        split(c1 " " c2, checker, " ")
        for (row = 0; row < h; row++)
            for (col = 0; col < w; col++) {
                if (!kind[col, row]) continue
                dark = 0
                for (k = 0; k < 2; k++)
                    dark = dark || (near(r[col, row], checker[3 * k + 1] * shade[0]) && near(g[col, row], checker[3 * k + 2] * shade[1]) &&
                                    near(b[col, row], checker[3 * k + 3] * shade[2]))
                if (kind[col, row] == 1) { shadowed++; if (dark) found++ }
                else { inlight++; if (dark) wrong++ }
            }
        printf "ShadowLevel %d: %d ground pixels in the walkers'\'' shadow, %d of them darkened; %d in the light, %d of them darkened\n", level, shadowed, found, inlight, wrong
        exit !(shadowed >= 12 && found == (cast ? shadowed : 0) && inlight >= 1000 && wrong == 0)
    }' || { echo "FAIL: the walkers' shadows are not as ShadowLevel $level says (cast: $cast)"; exit 1; }
done
