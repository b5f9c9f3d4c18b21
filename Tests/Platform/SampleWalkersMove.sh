#!/usr/bin/env bash
# The sample drawn headless after two frame counts: the walkers have moved along the arena between
# them, so the two pictures differ, and only in the band of rows where the walkers stand (the sky
# above and the ground in front of them stay the same).
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=96 height=72
source "$(dirname "$0")/SampleFrames.sh"

shoot 30
shoot 60
data=$(number "$work/30.bmp" 10 4)
[ "$(number "$work/30.bmp" 18 4)" -eq $width ] && [ "$(number "$work/30.bmp" 22 4)" -eq $height ] || { echo "FAIL: the picture is not ${width}x${height}"; exit 1; }
bytes=$(( $(number "$work/30.bmp" 28 2) / 8 ))
row_bytes=$(( (width * bytes + 3) / 4 * 4 ))

colours=$(tail -c +$((data + 1)) "$work/60.bmp" | od -An -v -tx1 -w"$bytes" | sort -u | wc -l)
# A lit, textured scene shows many colours; a cleared view shows one or two.
if [ "$colours" -le 4 ]; then
    echo "FAIL: the sample's picture holds $colours colours: no scene was drawn"
    exit 1
fi

# The rows (from the top) of the bytes that differ: BMP rows run bottom first.
read -r changed first last < <(cmp -l "$work/30.bmp" "$work/60.bmp" | awk -v data="$data" -v row="$row_bytes" -v h="$height" '
    { top = h - 1 - int(($1 - 1 - data) / row); n++; if (n == 1 || top < first) first = top; if (top > last) last = top }
    END { print n + 0, first + 0, last + 0 }')
echo "$changed bytes differ, in rows $first to $last of $height ($colours colours in the later picture)"
# The walkers stand in the middle of the view: the top fifth (sky) and the bottom fifth (near ground) keep their pixels.
if [ "$changed" -eq 0 ] || [ "$first" -lt $((height / 5)) ] || [ "$last" -ge $((height - height / 5)) ]; then
    echo "FAIL: the pictures do not differ where the walkers move"
    exit 1
fi

# The README's picture (frame 240): the walkers stand apart, three units either side of the middle,
# so the red one shows, wholly left of the middle column, and the blue one on the right, clear of the
# waver behind the middle.
shoot 240
read -r red_left red_right blue_right < <(tail -c +$((data + 1)) "$work/240.bmp" | od -An -v -tu1 -w"$bytes" | awk -v w=$width -v row="$row_bytes" -v bytes="$bytes" '
    { x = (NR - 1) % w; b = $1; g = $2; r = $3
      if (r > g + 60 && r > b + 60) { if (x < w / 2) rl++; else rr++ }
      if (r < 110 && b > g + 50 && x > w / 2 + w / 16) br++ }
    END { print rl + 0, rr + 0, br + 0 }')
echo "frame 240: $red_left red pixels left of the middle, $red_right right of it; $blue_right walker-blue pixels right of it"
if [ "$red_left" -eq 0 ] || [ "$red_right" -ne 0 ] || [ "$blue_right" -eq 0 ]; then
    echo "FAIL: the picture at frame 240 does not show the red walker left and the blue one right"
    exit 1
fi
