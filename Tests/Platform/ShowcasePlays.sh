#!/usr/bin/env bash
# The second sample played headless: its user's script reads, at frame 60, what the scene's content
# holds (the comet's emitter with live particles and its trail, a walker standing on the navigation
# mesh that has had a path by then, the wall's occluder box), and the last frame shows the comet's magenta sparks and
# the HUD's texts in its texture and digit fonts.
set -uo pipefail
player=$1 samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=160 height=120
source "$(dirname "$0")/SampleFrames.sh"

shoot 90
pixels "$work/90.bmp" > "$work/90.txt"
# Runs the awk program over frame 90's pixels, each with its x, top (its row counted from the top), r, g
# and b set, and the view's w and h.
scan90() { # awk program
    awk -v w=$width -v h=$height '{ x = (NR - 1) % w; top = h - 1 - int((NR - 1) / w); b = $1; g = $2; r = $3 }'"$1" "$work/90.txt"
}
expect_line() { # text
    grep -qF "$1" <<< "$output" || { echo "FAIL: no line '$1'"; echo "$output" | grep -i showcase; exit 1; }
}
expect_line "Showcase: entering scene Main"
expect_line "Showcase: showing the HUD true"
expect_line "Showcase: the overhead camera draws into the render map Screen"
expect_line "Showcase: the comet has 1 emitter(s), true for live particles, and 1 trail(s)"
expect_line "Showcase: the walker stands on the navigation mesh: true, and has had a path: true"
expect_line "Showcase: the wall's occluder spans 6 0 1 to 10 2 1"

# The sparks are added over the dark background above the horizon: magenta where one is drawn, white
# where several overlap; nothing else in the scene is magenta.
magenta=$(scan90 '{ if (r > 200 && b > 200 && g < 180) m++ } END { print m + 0 }')
echo "frame 90: $magenta spark-magenta pixels"
if [ "$magenta" -eq 0 ]; then
    echo "FAIL: the comet's sparks do not show"
    exit 1
fi

# The HUD's title (texture font, left) and frame count (digit font, right): white glyphs in the top tenth
# of the view, where the scene shows only its dark background.
read -r title count < <(scan90 '
    { if (top < h / 10 && r > 200 && g > 200 && b > 200) { if (x < w / 2) t++; else c++ } }
    END { print t + 0, c + 0 }')
echo "frame 90: $title white title pixels, $count white frame count pixels"
if [ "$title" -eq 0 ] || [ "$count" -eq 0 ]; then
    echo "FAIL: the HUD's texture font or digit font draws nothing"
    exit 1
fi

# The beacon (its flip-book red 255 64 64, then white, a pass a second on the device's clock) stands
# behind the fan's left edge. Frames are not paced, so what a frame shows depends on how long the run
# took: each picture shows one of the two, and pictures taken a fifth of a second of play apart (as
# many frames as the last run took for that: a fast machine needs many more than a slow one) catch
# both before long.
beacon() { # picture's pixel file
    awk -v w=$width -v h=$height '{ x = (NR - 1) % w; top = h - 1 - int((NR - 1) / w)
        if (x >= 42 && x <= 45 && top >= 54 && top <= 59) { if ($3 == 255 && $2 == 64 && $1 == 64) r++; else if ($3 > 250 && $2 > 250 && $1 > 250) wh++; else o++ } }
        END { printf "%s (%d red, %d white, %d other pixels)\n", r && wh ? "mixed" : (r ? "red" : (wh ? "white" : "hidden")), r, wh, o }' "$1"
}
seen=""
note_beacon() { # frames
    local shown
    shown=$(beacon "$work/$1.txt")
    echo "frame $1: the beacon is $shown"
    seen="$seen ${shown%% *}"
}
# The frames of a fifth of a second, at the last run's pace ("N frames in S s (M ms per frame ...").
fifth_of_a_second() {
    awk '/^QelPlayer: [0-9]+ frames in / { gsub(/\(/, "", $7); step = int(200 / $7) + 1 } END { print step ? step : 7 }' <<< "$output"
}
note_beacon 90
frames=90
for shot in 1 2 3 4 5 6 7 8 9 10; do
    [[ "$seen" == *red* && "$seen" == *white* ]] && break
    frames=$((frames + $(fifth_of_a_second)))
    shoot $frames
    pixels "$work/$frames.bmp" > "$work/$frames.txt"
    note_beacon $frames
done
if [[ "$seen" == *mixed* ]]; then
    echo "FAIL: the beacon shows two of its clip's frames at once:$seen"
    exit 1
fi
if [[ "$seen" != *red* || "$seen" != *white* ]]; then
    echo "FAIL: the beacon's clip does not flip between red and white:$seen"
    exit 1
fi

# The bender's skinning is live: its script turned the spine and the neck, and read where the neck
# joint went (0.39 units from its rest at frame 60, when the spine leans 28.5 degrees). On screen its
# cyan column (nothing else is cyan: the ambient-lit side is 0 84 84) curls: the top of it stands well
# to the side of its foot, where the unbent column would stand straight above it.
expect_line "Showcase: the bender's neck joint leans "
lean=$(grep -oP "Showcase: the bender's neck joint leans \K[0-9.]+" <<< "$output")
if ! awk -v lean="$lean" 'BEGIN { exit !(lean > 0.1) }'; then
    echo "FAIL: the bender's neck joint did not move ($lean)"
    exit 1
fi
read -r rows shift < <(scan90 '
    { if (r < 40 && g > 60 && g - b < 16 && b - g < 16) { n[top]++; sx[top] += x; if (!(lo != "") || top < lo) lo = top; if (top > hi) hi = top } }
    END { if (lo == "") { print 0, 0; exit }
          q = (hi - lo + 1) / 4
          for (t = lo; t <= hi; t++) { if (t < lo + q) { a += sx[t]; an += n[t] } else if (t > hi - q) { c += sx[t]; cn += n[t] } }
          print hi - lo + 1, (an && cn) ? c / cn - a / an : 0 }')
echo "frame 90: the bender's cyan column spans $rows rows, its top $shift pixels to the side of its foot"
if [ "$rows" -lt 10 ] || ! awk -v s="$shift" 'BEGIN { exit !(s > 4 || s < -4) }'; then
    echo "FAIL: the bender does not show bent"
    exit 1
fi

# The chime panel: its sound controller plays the VAG chime of its bank and the scene plays the first
# music of its list (on a machine without a sound card, to the silent output); the panel shows its
# texture's cyan (from its ATC file where the device takes ATC, else from the TGA beside it) in the
# left half of the view, where nothing else is cyan.
expect_line "Showcase: the panel's VAG chime is playing: true, at a progress within 0..1: true; the scene's music has begun: true"
cyan=$(scan90 '{ if (x < w / 2 && r < 80 && g > 180 && b > 180) c++ } END { print c + 0 }')
echo "frame 90: $cyan cyan chime panel pixels"
if [ "$cyan" -lt 100 ]; then
    echo "FAIL: the chime panel's texture does not show"
    exit 1
fi

# The fan (object 30): a disc drawn as a triangle fan whose instance colours it orange, a colour nothing
# else in the scene has; its script reads its levels of detail, second coordinate set and colours.
expect_line "Showcase: the fan has 2 index level(s), second coordinates 1 0.25 at its first rim vertex, and instance colour 128 64 0 255 at its centre"
orange=$(scan90 '{ if (r > 200 && g > 90 && g < 170 && b < 50) n++ } END { print n + 0 }')
echo "frame 90: $orange fan-orange pixels"
if [ "$orange" -lt 100 ]; then
    echo "FAIL: the fan does not show whole in its vertex colours"
    exit 1
fi

# The Extras model (objects 60 to 64): at frame 60 it reads its curve, its HUD's render-map component and
# the pointer it moved over it, the lamp's projector, the gate's box sensor and the blurred camera's
# effects, each as the tools wrote it.
expect_line "Showcase: the line keeper has 1 curve(s) of 4 points, the second at 6 1.8 15"
expect_line "Showcase: the HUD component extras.screen of kind 12 shows the render map Screen"
expect_line "Showcase: the HUD pointer is at 15 20, over the component extras.screen"
expect_line "Showcase: the lamp is a projector: true, its field of view 34 degrees, its opacity 1, clip mask bits 0 and 1: false true"
expect_line "Showcase: the gate has 1 sensor(s), a box (true) of 2 2 2, category bit 1 true, mask bit 0 true"
expect_line "Showcase: the blurred camera has motion blur 0.25, distortion 0.5 of amplitude 0.02"
expect_line "Showcase: the pillar's cube texture Sky is loaded: true"
# The lamp's clip (cyan, then azure) on the pillar at the right, which only it reaches; the curve, pure
# green at its start, over the ground (whose greens all carry red); the render-map component at the
# bottom left, the overhead camera's pale checker (the ground seen unlit) inside its white frame.
read -r glow curve map < <(scan90 '
    { if (x >= w / 2 && r < 60 && g > 100 && b > 200) glow++
      if (top < h * 0.65 && r < 80 && g > 200 && b < 80) curve++
      if (x < w * 0.3 && top > h * 0.65 && r > 240 && g > 240 && b > 150 && b < 235) map++ }
    END { print glow + 0, curve + 0, map + 0 }')
echo "frame 90: $glow projected glow pixels, $curve curve pixels, $map render-map component pixels"
if [ "$glow" -eq 0 ] || [ "$curve" -eq 0 ] || [ "$map" -eq 0 ]; then
    echo "FAIL: the projected clip, the curve or the HUD's render-map component does not show"
    exit 1
fi

# The ridge (the scene's terrain): its script has the game hold its two height maps, loaded by name,
# and its chunks hold the peak's height from the same image. It rises, unlit and grey, between the
# ground's far edge and the comet: neutral grey at the view's left edge in its upper half, where the
# scene showed only its dark background before, as bright as the scene's ambient light (the terrain's
# default ambient colour, doubled by its material).
expect_line "Showcase: the game holds 2 height map(s), Ridge loaded: true, and the ridge's peak stands 3 high"
ridge=$(scan90 '
    { if (x < w / 10 && top < h / 2 && r == g && g == b && r > 80 && r < 200) n++ }
    END { print n + 0 }')
echo "frame 90: $ridge grey ridge pixels at the left edge"
if [ "$ridge" -eq 0 ]; then
    echo "FAIL: the ridge does not show"
    exit 1
fi

# The ridge's textures (cut by qelterrain from one image): its watcher has the chunks shown as
# themselves, whose own textures have streamed in by frame 60; their yellow seam, in the scene's
# ambient light, shows over the right third, in the upper half where only the ridge is.
expect_line "Showcase: the ridge's textures have streamed in: 1"
seam=$(scan90 '
    { if (top < h / 2 && r < 200 && r > b + 50 && g > b + 40 && r >= g && r - g < 40) n++ }
    END { print n + 0 }')
echo "frame 90: $seam yellow seam pixels on the ridge"
if [ "$seam" -lt 50 ]; then
    echo "FAIL: the ridge's texture does not show"
    exit 1
fi

# The tile (object 31): a mesh whose vertices keep positions and colours alone (no normals, no texture
# coordinates), drawn violet by its instance's colours in the fan's baked lighting, above the ground on
# the left, where nothing else is violet.
tile=$(scan90 '{ if (x < w / 2 && r > 100 && r < 160 && g > 40 && g < 90 && b > 170) n++ } END { print n + 0 }')
echo "frame 90: $tile violet tile pixels"
if [ "$tile" -lt 50 ]; then
    echo "FAIL: the mesh without normals does not show"
    exit 1
fi

# The dumbbell (object 32): a composite body of three geometries with the settings its record keeps,
# each read back by the dynamics functions.
expect_line "Showcase: the dumbbell's body is of type 4, mass 3, friction 0.5, bounce 0.25, offset 0 0.5 0, category bit 15: true"

# The ridge's reeds: a vegetation layer of pink sprites scattered over its left end, at the view's left
# edge in its upper half, where only the ridge and the background are.
expect_line "Showcase: the ridge has 1 vegetation layer(s)"
reeds=$(scan90 '{ if (x < w / 10 && top < h / 2 && r > 200 && g > 110 && g < 190 && b > 140 && b < 230) n++ } END { print n + 0 }')
echo "frame 90: $reeds pink reed pixels"
if [ "$reeds" -lt 10 ]; then
    echo "FAIL: the ridge's reeds do not show"
    exit 1
fi

# The navigation mesh (qelnav grid): a probe over its second floor stands on a node of that floor, one
# on its blocked cell on a neighbour's node.
expect_line "Showcase: the probe at 1 2 1 stands on the node at 1 2 1"
expect_line "Showcase: the probe at 8 0 8 stands on the node at 8 0 7"

# The posers (objects 70 to 72): animation controllers with the settings their records keep (qelscene's
# --animation-setting). Moved to the top of the wave, the one that plays stands 0.5 up; the one whose
# flags leave playback off keeps its record's height, 3; the thinned one keeps its first pose, at 0. Each
# reads the key frame and the words from its wave table, an initial value with a quoted text and a
# nested table: the model's (qelai), or for the thinned one its own (qelscene's --ai-value).
for poser in "playing:0.5" "stopped:3"; do
    expect_line "Showcase: the ${poser%%:*} poser, at the top of the wave, its crest (key frame 15), stands ${poser#*:} high; its wave's last part holds 3 values"
done
expect_line "Showcase: the thinned poser, at its crest, held (key frame 15), stands 0 high; its wave's last part holds 4 values"
