#!/usr/bin/env bash
# qelscene writes a scene file from options and option files: the sample's description gives a file
# of the newest version, the same bytes each time; older versions; raw section content, given in
# pieces; unknown settings or sections, bad hexadecimal bytes, sensors in records too old for them and
# unreadable option files, numbers that do not read whole end with a non-zero status.
# usage: Commands.sh <qelscene> <sample scene description> <qelterrain>
set -euo pipefail
qelscene=$1
sample=$2
qelterrain=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$qelscene" "$work/a.scn" "@$sample"
"$qelscene" "$work/b.scn" "@$sample"
cmp "$work/a.scn" "$work/b.scn"
# The tag's length, "RwX", then the version byte 43.
[ "$(head -c 8 "$work/a.scn" | od -An -tx1 | tr -d ' \n')" = "03000000527758""2b" ] || { echo "bad header"; exit 1; }

"$qelscene" "$work/old.scn" --version 5 --record-version 20 --object 1 --type 2 --child 2
[ "$(head -c 8 "$work/old.scn" | od -An -tx1 | tr -d ' \n')" = "0300000052775805" ] || { echo "bad old header"; exit 1; }

# The sound section holds the three bytes, the lightmaps section an empty list (format 2, no
# entries), the sectors section its one byte; the terrain and end sections are empty.
"$qelscene" "$work/raw.scn" --raw-section sound=01 --raw-section "sound=02 03" --raw-section sectors=ab
[ "$(tail -c 29 "$work/raw.scn" | od -An -tx1 | tr -d ' \n')" = "03000000010203""050000000200000000""00000000""01000000ab""00000000" ] || { echo "bad raw section"; exit 1; }

# A textured terrain as qelterrain --stream 1 writes it is taken without a word: the tool loads no
# texture, so none has failed.
printf 'P3\n2 2\n255\n0 0 0 90 0 0\n90 0 0 0 0 0\n' > "$work/hills.ppm"
mkdir "$work/textures"
"$qelterrain" "$work/terrain.bin" --height-map "$work/hills.ppm" --stream 1 --chunks 2:2 --texture-image "$work/hills.ppm" \
    --texture-side 16 --texture-prefix Hills --texture-folder "$work/textures"
"$qelscene" "$work/terrain.scn" --raw-section-file terrain="$work/terrain.bin" 2> "$work/said"
[ ! -s "$work/said" ] || { echo "qelscene reports a terrain that plays:"; cat "$work/said"; exit 1; }

# The music list: the format byte, the count, then each name by position.
"$qelscene" "$work/music.scn" --music Theme --music Battle
od -An -v -tx1 "$work/music.scn" | tr -d ' \n' | grep -q "0102000000""05000000""$(printf Theme | od -An -tx1 | tr -d ' \n')""06000000""$(printf Battle | od -An -tx1 | tr -d ' \n')" ||
  { echo "bad music list"; exit 1; }

# A tree of the root and its two halves: 3 sector records of 45 bytes and the limits box more than
# the single sector the writer puts in by default.
"$qelscene" "$work/tree.scn" --sector-tree -8,-8,-8:8,8,8:1
"$qelscene" "$work/whole.scn"
[ $(( $(stat -c %s "$work/tree.scn") - $(stat -c %s "$work/whole.scn") )) -eq 90 ] || { echo "bad sector tree"; exit 1; }

# An object's AI model with initial values of its instance, a table's texts among them.
"$qelscene" "$work/ai.scn" --object 1 --ai-model Guard --ai-value "motto=string:hold the line" --ai-value 'path=table:1, {"deep, down", nil}' \
  --ai-value target=object
grep -q "hold the line" "$work/ai.scn" && grep -q "deep, down" "$work/ai.scn"

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelscene"
expect_status 2 "$qelscene" "$work/c.scn" --value NoSuchSetting=1
expect_status 2 "$qelscene" "$work/c.scn" --color AmbientColor=notahex
expect_status 2 "$qelscene" "$work/c.scn" --translation 1,2,3
expect_status 2 "$qelscene" "$work/c.scn" --raw-section music=01
expect_status 2 "$qelscene" "$work/c.scn" --raw-section sound=0g
expect_status 2 "$qelscene" "$work/c.scn" --music ""
expect_status 2 "$qelscene" "$work/c.scn" --raw-section sound=012
expect_status 2 "$qelscene" "$work/c.scn" --record-version 49 --object 1 --sensor 1:0,0,0:1
# A number that does not read whole is refused and named, wherever it stands in an option.
for ocean in 8:x:1 8:1:2.5q 8:1: x:1:1 -8:1:1; do
  expect_status 2 "$qelscene" "$work/c.scn" --ocean "$ocean"
  grep -qF "qelscene: bad option '--ocean $ocean'" "$work/stderr" || { echo "no line for --ocean $ocean"; cat "$work/stderr"; exit 1; }
done
"$qelscene" "$work/ocean.scn" --ocean 8:1.5:0.25
# Textures go in by name; a setting the file does not store by name is refused.
"$qelscene" "$work/sky.scn" --texture SkyBoxTopMap=Clouds --texture BackgroundTexture=Dawn --texture-uv scale=2,2
grep -q "Clouds" "$work/sky.scn" && grep -q "Dawn" "$work/sky.scn"
expect_status 2 "$qelscene" "$work/c.scn" --texture BackgroundPixelMap=Dawn
expect_status 2 "$qelscene" "$work/c.scn" --texture-uv scale=2
expect_status 1 "$qelscene" "$work/c.scn" "@$work/missing.txt"

# A type bit whose kind has an empty form gets it: sfx (no emitters, no trails), sensors (count 0),
# occluders (count 0), each a whole section.
"$qelscene" "$work/bare.scn" --object 1
"$qelscene" "$work/empty.scn" --object 1 --type 0x68
[ $(( $(stat -c %s "$work/empty.scn") - $(stat -c %s "$work/bare.scn") )) -eq $(( 4 + 2 + 4 + 4 + 4 + 4 )) ] || { echo "bad empty sections"; exit 1; }
# A child makes its parent a group.
"$qelscene" "$work/group.scn" --object 1 --child 2
"$qelscene" "$work/group2.scn" --object 1 --type 2 --child 2
cmp "$work/group.scn" "$work/group2.scn"
# 255 emitters fit an object's count byte; one more is refused.
emitters=()
for i in $(seq 255); do emitters+=(--particles Sparks); done
"$qelscene" "$work/many.scn" --object 1 "${emitters[@]}"
expect_status 2 "$qelscene" "$work/c.scn" --object 1 "${emitters[@]}" --particles Sparks
grep -qF "an object holds 255 emitters at most" "$work/stderr"

# Environment settings at their limits: the first version that stores each, the ends of its range.
"$qelscene" "$work/env.scn" --version 21 --byte FogFlags=7 --value ColorLevelsRed=2 --value BloomThreshold=0 --color FogColor=00000000
"$qelscene" "$work/env.scn" --version 41 --value AmbientOcclusionSampleCount=32 --value AmbientOcclusionNearRange=10000 --byte ShadowSwitch=1
"$qelscene" "$work/env.scn" --version 1 --value FogDensity=-0.5 --color FogColor=FFFFFFFF
# The largest object ID a scene keeps as given.
"$qelscene" "$work/last.scn" --object 1 --child 2147483647

# An empty navigation section of version 0: its version byte and no node.
printf '\0\0\0\0\0' > "$work/one"
printf 'no section at all' > "$work/words"
# A sound section: its format byte 1, one music, the name "A"; the same claiming two musics.
printf '\1\1\0\0\0\1\0\0\0A' > "$work/music"
printf '\1\2\0\0\0\1\0\0\0A' > "$work/cut"
# A sectors section of no sector as scenes from version 35 keep it: flags, depth, content count, the least
# sector size, the extra setting, the reserved 1, the camera region box and the count 0 (52 bytes).
{ head -c 22 /dev/zero; printf '\1\0'; head -c 28 /dev/zero; } > "$work/sectors"
"$qelscene" "$work/raw.scn" --raw-section-file sound="$work/music" --raw-section-file sectors="$work/sectors"
"$qelscene" "$work/raw35.scn" --version 35 --raw-section-file sectors="$work/sectors"
# Each object holds its own options once; a body bounces back at most as fast as it came, a body as large
# as the physics keeps working with, a composite body's geometry of some volume beside flat ones.
"$qelscene" "$work/two.scn" --object 1 --translation 1,2,3 --inherit none --object 2 --translation 1,2,3 --inherit translation+rotation+scale
"$qelscene" "$work/bounce.scn" --object 1 --body 1:1e8,0,0:1 --body-setting bounce=1 --object 2 --body-composite 1 --body-geometry 2:1,0,0 \
    --body-geometry 1:1,0,0
# A shape without a material draws with the default one, whatever the mesh's qelmesh --material named.
"$qelscene" "$work/bare.scn" --object 1 --shape mesh=Crate 2> "$work/stderr"
grep -qF "qelscene: Object 1: '--shape mesh=Crate' names no material: every subset of mesh 'Crate' draws with the engine's default material" "$work/stderr" ||
    { echo "no warning of a shape without a material"; cat "$work/stderr"; exit 1; }
"$qelscene" "$work/dressed.scn" --object 1 --shape mesh=Crate,material=Wood 2> "$work/stderr"
grep -q "names no material" "$work/stderr" && { echo "a warning for a shape with a material"; exit 1; }
# Values the engine would misread, clamp or drop: each refused with its reason.
expect_refusals "$qelscene" "$work/c.scn" <<'ROWS'
2|'44' is not a whole number from 1 to 43|--version 44
2|'RwQ' is none of: RwX, RwI, RwP|--tag RwQ
2|no object is current: give --object first|--translation 1,2,3
2|'-1' is not a number from 0 to|--object 1 --sensor 1:0,0,0:-1
2|the minimum corner 1,0,0 is beyond the maximum 0,1,1|--object 1 --sensor-box 1:1,0,0:0,1,1
2|'0' is not a number from 0.001 to 6.28319|--object 1 --projector fov=0
2|'-1' is not a number from 0.001 to 6.28319|--object 1 --projector fov=-1
2|'10' is not a number from 0.001 to 6.28319|--object 1 --projector fov=10
2|'-5' is not a number from 0.001 to|--object 1 --projector near=-5
2|'0' is not a number from 1.17549e-38 to|--object 1 --projector aspect=0
2|'-2' is not a number from 1.17549e-38 to|--object 1 --projector size=-2
2|'0' is not a whole number from 1 to 5|--object 1 --projector map=0:Spot
2|'9' is not a whole number from 1 to 5|--object 1 --projector map=9:Spot
2|'0' is not a whole number from 1 to 65535|--object 1 --projector clip-mask=0
2|the far distance 1 is not beyond the near one 2|--object 1 --projector near=2,far=1
2|'zoom' is not a setting it takes|--object 1 --projector zoom=2
2|records of version 37 hold no projector (from version 38)|--record-version 37 --object 1 --projector fov=1
2|records of version 24 hold no trail (from version 25)|--record-version 24 --object 1 --trail Ribbon
2|the current object has content already: give --record-version before it|--object 1 --particles Sparks --record-version 24
2|records of version 23 hold no extra values (from version 24)|--record-version 23 --object 1 --light 1:FFFFFFFF:0x25
2|the field of view 90 is not above 0 and below 90 degrees|--object 1 --camera 90,1,100
2|the near distance 0 is not above 0 or the far one 100 not beyond it|--object 1 --camera 45,0,100
2|'0' is not a whole number from 1 to 2|--object 1 --light 0:FFFFFFFF
2|'3' is not a whole number from 1 to 2|--object 1 --light 3:FFFFFFFF
2|is not KIND:RRGGBBAA|--object 1 --light 1
2|'../Crate' leads out of its folder|--object 1 --shape mesh=../Crate
2|'/Crate' leads out of its folder|--object 1 --shape mesh=/Crate
2|'Wood/../../x' leads out of its folder|--object 1 --shape mesh=Crate,material=Wood/../../x
2|a shape needs mesh=NAME|--object 1 --shape opacity=3
2|'../../Guard' leads out of its folder|--object 1 --ai-model ../../Guard
2|'..' leads out of its folder|--music ..
2|'../Foam' leads out of its folder|--ocean-foam ../Foam
2|'../Dawn' leads out of its folder|--texture BackgroundTexture=../Dawn
2|'zoom' is neither offset nor scale|--texture-uv zoom=2,2
2|the grid's side 6 is not a power of two from 2|--ocean 6:1:1
2|'0' is not a number from 1.17549e-38 to|--ocean 8:0:1
2|kind 7 has no resources|--resource-list 7:Thing
2|'25' is not a whole number from 1 to 24|--resource-list 25:Thing
2|'0' is not a whole number from 1 to 24|--object 1 --resource 0:Thing
2|object 1 has the tag 'Door' already|--object 1 --object-tag Door --object 2 --object-tag Door
2|a tag is not empty|--object 1 --object-tag ""
2|'music' is none of: sound, terrain, sectors, navigation|--raw-section music=01
2|'0g' is not pairs of hexadecimal digits|--raw-section sound=0g
2|'NoSuchSetting' is none of:|--value NoSuchSetting=1
2|'0x400' is not a whole number from 0 to 1023|--object 1 --type 0x400
2|'-1' is not a whole number from 0 to 4294967295|--object -1
2|'1' is not a whole number from 0 to 0|--object 1 --up 1
2|the object has no camera: give --camera first|--object 1 --camera-effects motion-blur=0.5
2|'2' is not a number from 0 to 1|--object 1 --camera 45,1,100 --camera-effects motion-blur=2
2|records of version 49 hold no sensor the tool writes (from version 50)|--record-version 49 --object 1 --sensor 1:0,0,0:1
2|the object has no AI model: give --ai-model first|--object 1 --ai-value hp=number:3
2|'hp' has an initial value already|--object 1 --ai-model Guard --ai-value hp=number:3 --ai-value hp=number:4
2|'12abc' is not a finite number|--object 1 --ai-model Guard --ai-value hp=number:12abc
2|a '{' is not closed|--object 1 --ai-model Guard --ai-value "path=table:1, {2"
2|'Orders' is no XML text|--object 1 --ai-model Guard --ai-value doc=xml:Orders
2|'spin' is not a setting it takes|--object 1 --sounds bank=Chimes,spin=1
2|'maybe' is neither on nor off|--object 1 --sounds bank=Chimes,doppler=maybe
2|it takes only 'on'|--object 1 --navigation off
2|the object has no animation controller: give --animation first|--object 1 --animation-setting flags=none
2|'0x100' holds bits beyond 0xff, the flags the engine reads|--object 1 --animation Hello --animation-setting flags=0x100
2|records before version 49 always play: add playback (0x4)|--record-version 48 --object 1 --animation Hello --animation-setting flags=none
2|'1.5' is not a number from 0 to 1|--object 1 --animation Hello --animation-setting far-size=1.5
2|'-1' is not a number from 0 to|--object 1 --animation Hello --animation-setting near-interval=-1
2|records before version 30 keep no object channel|--record-version 29 --object 1 --animation Hello:Root
2|'4' is not a whole number from 0 to 3|--object 1 --collider 4
2|not a body the engine makes|--object 1 --body 4:1,1,1:1
2|'--body 3:1,1,3:1': not a body the engine makes: capsule axis not 0, 1 or 2|--object 5 --shape mesh=Ball,material=M --body 3:1,1,3:1
2|'--body 3:1,1,-1:1': not a body the engine makes: size below 0|--object 1 --body 3:1,1,-1:1
2|'--body 1:0,0,0:1': not a body the engine makes: of no volume|--object 1 --body 1:0,0,0:1
2|'--body 1:-1,0,0:1': not a body the engine makes: size below 0|--object 1 --body 1:-1,0,0:1
2|'--body-setting auto-idle=0.1,0.1,-2': '0.1,0.1,-2' has a value below 0|--object 1 --body 1:1,0,0:1 --body-setting auto-idle=0.1,0.1,-2
2|'--inherit spin': 'spin' is none of|--object 1 --inherit spin
2|'--inherit rotation': records up to version 19 give translation-by-rotation with rotation|--record-version 19 --object 1 --inherit rotation
2|pixel type 7 is none of 0 RGB, 1 R5G6B5, 2 luminance|--lightmap 1:7:1x1:00
2|the minimum corner 1,1,1 is beyond the maximum 0,0,0|--sector-tree 1,1,1:0,0,0:1
2|'3' is not a whole number from 1 to 2|--lightmaps-version 3
2|no earlier --lightmap is object 2's|--lightmap-same 1:2
2|unknown option '--lightmap-pixel-size'|--lightmap 1:0:1x1:00 --lightmap-pixel-size 3
2|unknown option '--lightmap-count'|--lightmap-count 2
2|unknown option '--object-count'|--object 1 --object-count 2
2|unknown option '--child-count'|--object 1 --type 2 --child-count 2
2|'1,2' is not 3 numbers separated by ','|--object 1 --translation 1,2
2|bad option '--translation 0,100000008,0': '0,100000008,0' lies past 1e+08 from 0|--object 1 --translation 0,100000008,0
1|Object 1: type bit 0x4 is set without its content: give --light|--object 1 --type 4
1|Object 1: type bit 0x1 is set without its content: give --camera|--object 1 --type 1
1|Object 1: type bit 0x80 is set without its content: give --collider|--object 1 --type 0x80
1|Object 1: type bit 0x100 is set without its content: give --reflector|--object 1 --type 0x100
1|Object 1: type bit 0x200 is set without its content: give --projector|--object 1 --type 0x200
1|Object 2: type bit 0x4 is set without its content: give --light|--object 1 --child 2 --type 4
1|Object 1: its --light content is left out by its type bits 0x0|--object 1 --light 1:FFFFFFFF --type 0
1|Object 1: its --child content is left out by its type bits 0x0|--object 1 --child 2 --up 1 --type 0
1|Object 1: state bit 0x40 is set without its content: give --ai-model|--object 1 --state 0x41
1|Object 1: its --ai-model content is left out by its state bits 0x1|--object 1 --ai-model Guard --state 1
1|Object 1: --body-composite makes a body of no geometry, which the engine refuses: give --body-geometry after it|--object 1 --body-composite 1
1|Object 2: --body-composite makes a body of no geometry|--object 1 --child 2 --body-composite 1
1|Object 1: --animation-setting near-interval=1 with far-interval=0.5: the engine thins poses only when the far interval is above the near one|--object 1 --animation Hello --animation-setting near-interval=1 --animation-setting far-interval=0.5
1|Object ID 1 is given twice|--object 1 --object 1
1|Options --music and --raw-section sound both give the sound section|--music Theme --raw-section sound=00
1|Options --sector-tree and --raw-section sectors both give the sectors section|--sector-tree 0,0,0:1,1,1:1 --raw-section sectors=00
1|Option --raw-section terrain needs scene version 18 or later, not 17|--version 17 --raw-section terrain=00
1|Option --raw-section-file navigation needs scene version 8 or later, not 7|--version 7 --raw-section-file navigation=WORK/one
1|The lightmap of object 2 goes to no object of the scene with a mesh (--shape)|--object 1 --shape mesh=Box --lightmap 2:0:1x1:000000
1|The lightmap of object 1 goes to no object of the scene with a mesh (--shape)|--object 1 --type 0x10 --lightmap 1:0:1x1:000000
1|Object 1 is given two lightmaps|--object 1 --shape mesh=Box --lightmap 1:0:1x1:000000 --lightmap 1:0:1x1:ffffff
2|no earlier --lightmap has the content key 0xdeadbeef|--object 1 --shape mesh=Box --lightmap-ref 1:0xdeadbeef
2|a lightmap of 0x4 has no pixels for the bytes given|--lightmap 1:0:0x4:ff
1|Object ID 0 is not one a scene keeps (1 to 2147483647)|--object 0
1|Object ID 2147483648 is not one a scene keeps (1 to 2147483647)|--object 1 --child 0x80000000
2|records of version 33 hold no reflector flags (from version 34)|--record-version 33 --object 1 --reflector flags=1
1|Object ID 3 is given twice|--object 1 --type 2 --child 3 --up 1 --object 3
1|The active camera 5 is no camera object of the scene|--object 5 --active-camera 5
2|the scene file does not store PotentiallyOccludedObjectMaxSize|--value PotentiallyOccludedObjectMaxSize=5
2|the scene file does not store ColorGradingFadeTime|--value ColorGradingFadeTime=1
2|the scene file does not store BackgroundTextureFilteringMode|--byte BackgroundTextureFilteringMode=0
2|'3' is not a number from 0 to 2|--value ColorLevelsRed=3
2|'-0.5' is not a number from 0 to 1|--value BloomThreshold=-0.5
2|'-1.5' is not a number from -1 to 100|--value ColorContrast=-1.5
2|'10001' is not a number from 0 to 10000|--value AmbientOcclusionNearRange=10001
2|'nan' is not a finite number|--value FogDensity=nan
2|bad option '--value FogDensity=1e-46': '1e-46' is too small for a float, which holds nothing between 0 and 1.4013e-45 (give 0 for none)|--value FogDensity=1e-46
2|'19' would be kept as 16|--value AmbientOcclusionSampleCount=19
2|'8' is not a whole number from 0 to 7|--byte FogFlags=8
2|'2' is not a whole number from 0 to 1|--byte ShadowSwitch=2
2|'256' is not a whole number from 0 to 255|--byte BloomEffectParameter3=256
2|'SkyColor' is none of:|--color SkyColor=FFFFFFFF
2|bad option '--color FogColor=80808': '80808' is not a colour RRGGBBAA (eight hexadecimal digits)|--color FogColor=80808
2|'FFFFFF' is not a colour RRGGBBAA|--object 1 --light 1:FFFFFF
2|bad option '--value FogDensity=0.5': FogDensity is given already, as 'FogDensity=0.2': the file holds one, and the last would win|--value FogDensity=0.2 --value FogDensity=0.5
2|AmbientColor is given already, as 'AmbientColor=FFFFFFFF'|--color AmbientColor=FFFFFFFF --color AmbientColor=000000FF
2|FogFlags is given already|--byte FogFlags=1 --byte FogFlags=1
2|bad option '--version 41': --version is given already, as '40'|--version 40 --version 41
2|--ocean-foam is given already, as 'Foam'|--ocean 8:1:1 --ocean-foam Foam --ocean-foam Spray
2|bad option '--translation 4,5,6': --translation is given already, as '1,2,3': the object holds one, and the last would win|--object 1 --translation 1,2,3 --translation 4,5,6
2|bad option '--inherit none': --inherit is given already, as 'translation': the object holds one|--object 1 --child 2 --inherit translation --up 1 --child 3 --up 1 --object 4 --child 5 --inherit translation --inherit none
2|--translation is given already, as '1,2,3'|--object 1 --translation 1,2,3 --child 2 --translation 1,2,3 --up 1 --translation 0,0,0
2|bad option '--body-setting friction=2': --body-setting friction is given already, as 'friction=1': the object holds one|--object 1 --body 1:1,0,0:1 --body-setting friction=1 --body-setting bounce=0.5 --body-setting friction=2
2|--texture BackgroundTexture is given already, as 'BackgroundTexture=Dawn'|--texture BackgroundTexture=Dawn --texture SkyBoxTopMap=Sky --texture BackgroundTexture=Dusk
2|--sector-tree is given already|--sector-tree 0,0,0:1,1,1:1 --sector-tree 0,0,0:2,2,2:1
2|bad option '--inherit scale': the engine composes a parent's scale only with its translation and rotation: inherit none, translation, rotation, translation+rotation or translation+rotation+scale|--object 1 --child 2 --inherit scale
2|bad option '--inherit rotation+scale': the engine composes a parent's scale only with its translation and rotation|--object 1 --child 2 --inherit rotation+scale
2|bad option '--body-setting bounce=1.01': a bounce of 1.01 is above 1: each contact would send the body off faster than it came|--object 1 --body 1:1,0,0:1 --body-setting bounce=1.01
2|bad option '--body 1:1e30,0,0:1': '1:1e30,0,0:1' has a size past 1e+08 units, the farthest from 0 the physics keeps working at|--object 1 --body 1:1e30,0,0:1
2|'1,1.1e8,1' has a size past 1e+08 units|--object 1 --body-composite 1 --body-geometry 2:1,1.1e8,1
2|bad option '--raw-section-file terrain=WORK/one': 'WORK/one' is no terrain section (as qelterrain --stream 1 writes one)|--raw-section-file terrain=WORK/one
2|'WORK/words' is no navigation section (as qelnav writes one)|--raw-section-file navigation=WORK/words
2|bad option '--raw-section-file sound=WORK/one': 'WORK/one' is no sound section (its format byte 1, the music count and that many names)|--raw-section-file sound=WORK/one
2|'WORK/cut' is no sound section|--raw-section-file sound=WORK/cut
2|'WORK/words' is no sound section|--raw-section-file sound=WORK/words
1|Option '--raw-section-file sectors=WORK/one': 'WORK/one' is no sectors section of a version 43 scene|--raw-section-file sectors=WORK/one
1|'WORK/music' is no sectors section of a version 43 scene|--raw-section-file sectors=WORK/music
1|'WORK/sectors' is no sectors section of a version 34 scene|--version 34 --raw-section-file sectors=WORK/sectors
1|'WORK/sectors' is no sectors section of a version 30 scene|--raw-section-file sectors=WORK/sectors --version 30
2|bad option '--raw-section-file sound=WORK/music': the sound section has content already (an earlier --raw-section or --raw-section-file): a file gives the whole section|--raw-section-file sound=WORK/music --raw-section-file sound=WORK/music
2|the sound section has content already|--raw-section sound=01 --raw-section-file sound=WORK/music
2|bad option '--raw-section sectors=00': the sectors section is a whole file already (--raw-section-file): the engine would read no byte after it|--raw-section-file sectors=WORK/sectors --raw-section sectors=00
1|Object 1: the --body-geometry of its composite body have no volume|--object 1 --body-composite 1 --body-geometry 1:0,0,0 --body-geometry 2:1,1,0
1|Option '--ocean-foam Foam' is given without --ocean: the foam map is the ocean's|--ocean-foam Foam
1|Option --byte FogFlags needs scene version 21 or later, not 20|--version 20 --byte FogFlags=1
1|Option --value AmbientOcclusionIntensity needs scene version 41 or later, not 40|--version 40 --value AmbientOcclusionIntensity=1
1|Option --value BloomColoring needs scene version 15 or later, not 14|--value BloomColoring=1 --version 14
1|Option --byte ShadowSwitch needs scene version 34 or later, not 33|--version 33 --byte ShadowSwitch=1
1|Option --color SkyBoxColor needs scene version 19 or later, not 18|--version 18 --color SkyBoxColor=FFFFFFFF
1|Option --color AmbientColor needs scene version 2 or later, not 1|--version 1 --color AmbientColor=FFFFFFFF
1|Option --ocean needs scene version 31 or later, not 30|--version 30 --ocean 8:1:1
1|Option --texture needs scene version 11 or later, not 10|--version 10 --texture BackgroundTexture=Dawn
1|Option --object-tag needs scene version 12 or later, not 11|--version 11 --object 1 --object-tag Door
ROWS
echo "qelscene: all commands behaved"
