#!/usr/bin/env bash
# The second sample played headless: its user's script reads, at frame 60, what the scene's content
# holds (the comet's emitter with live particles and its trail, a walker standing on the navigation
# mesh with a path, the wall's occluder box), and the last frame shows the comet's magenta sparks and
# the HUD's texts in its texture and digit fonts.
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=160 height=120
source "$(dirname "$0")/SampleFrames.sh"

shoot 90
expect_line() { # text
    grep -qF "$1" <<< "$output" || { echo "FAIL: no line '$1'"; echo "$output" | grep -i showcase; exit 1; }
}
expect_line "Showcase: entering scene Main"
expect_line "Showcase: showing the HUD true"
expect_line "Showcase: the overhead camera draws into the render map Screen"
expect_line "Showcase: the comet has 1 emitter(s), true for live particles, and 1 trail(s)"
expect_line "Showcase: the walker stands on the navigation mesh: true, and has a path: true"
expect_line "Showcase: the wall's occluder spans 6 0 1 to 10 2 1"

# The sparks are added over the dark background above the horizon: magenta where one is drawn, white
# where several overlap; nothing else in the scene is magenta.
magenta=$(pixels "$work/90.bmp" | awk '{ b = $1; g = $2; r = $3; if (r > 200 && b > 200 && g < 180) m++ } END { print m + 0 }')
echo "frame 90: $magenta spark-magenta pixels"
if [ "$magenta" -eq 0 ]; then
    echo "FAIL: the comet's sparks do not show"
    exit 1
fi

# The HUD's title (texture font, left) and frame count (digit font, right): white glyphs in the top tenth
# of the view, where the scene shows only its dark background.
read -r title count < <(pixels "$work/90.bmp" | awk -v w=$width -v h=$height '
    { x = (NR - 1) % w; top = h - 1 - int((NR - 1) / w); b = $1; g = $2; r = $3
      if (top < h / 10 && r > 200 && g > 200 && b > 200) { if (x < w / 2) t++; else c++ } }
    END { print t + 0, c + 0 }')
echo "frame 90: $title white title pixels, $count white frame count pixels"
if [ "$title" -eq 0 ] || [ "$count" -eq 0 ]; then
    echo "FAIL: the HUD's texture font or digit font draws nothing"
    exit 1
fi

# The ridge (the scene's terrain): its script has the game hold its two height maps, loaded by name,
# and its chunks hold the peak's height from the same image. It rises, unlit and grey, between the
# ground's far edge and the comet: neutral grey at the view's left edge in its upper half, where the
# scene showed only its dark background before.
expect_line "Showcase: the game holds 2 height map(s), Ridge loaded: true, and the ridge's peak stands 3 high"
ridge=$(pixels "$work/90.bmp" | awk -v w=$width -v h=$height '
    { x = (NR - 1) % w; top = h - 1 - int((NR - 1) / w); b = $1; g = $2; r = $3
      if (x < w / 10 && top < h / 2 && r == g && g == b && r > 40 && r < 100) n++ }
    END { print n + 0 }')
echo "frame 90: $ridge grey ridge pixels at the left edge"
if [ "$ridge" -eq 0 ]; then
    echo "FAIL: the ridge does not show"
    exit 1
fi
