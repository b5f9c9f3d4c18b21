#!/usr/bin/env bash
# qelmodel writes a projector's and a reflector's section in the form of the record version (a projector
# has none before 38, so one is refused there; the clip mask from 47); a projector setting it does not know ends with the usage status. AI models carry
# their instance's initial values. A body's section is the dynamics controller's (127 bytes), a
# navigation controller's is empty. A body keeps the state word given, a collider its flags.
set -euo pipefail
qelmodel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

spot=flags=1,near=0.5,far=20,aspect=2,fov=0.7,size=4,color=FF8000C0,mode=3,map=1:Decals/Spot
size() { wc -c < "$1"; }
for case in "52 51" "47 51" "46 49" "38 49"; do
  set -- $case
  mask=
  [ "$1" -ge 47 ] && mask=,clip-mask=0x30
  "$qelmodel" record "$work/bare" --record-version "$1" --id 1
  "$qelmodel" record "$work/spot" --record-version "$1" --id 1 --type 0x200 --projector "$spot$mask"
  added=$(( $(size "$work/spot") - $(size "$work/bare") ))
  [ "$added" -eq "$2" ] || { echo "version $1: the projector added $added bytes, not $2"; exit 1; }
done
"$qelmodel" record "$work/spot" --type 0x200 --projector "$spot"
grep -q "Decals/Spot" "$work/spot"

# A reflector's section: the refraction map from 28, its distance, colours and fog densities from 32,
# the flags and fog levels from 34; each given only to the versions that hold it.
mirror=reflection-far=300,refraction-far=200,reflection-clear=11223344,refraction-fog=405060FF,reflection-map=Maps/Mirror,refraction-map=Maps/Window,flags=3,refraction-fog-level=-1
for case in "52 78" "34 78" "33 66" "32 66" "31 38" "28 38" "27 23"; do
  set -- $case
  given=reflection-far=300,reflection-map=Maps/Mirror
  [ "$1" -ge 28 ] && given+=,refraction-map=Maps/Window
  [ "$1" -ge 32 ] && given+=,refraction-far=200,reflection-clear=11223344,refraction-fog=405060FF
  [ "$1" -ge 34 ] && given+=,flags=3,refraction-fog-level=-1
  "$qelmodel" record "$work/bare" --record-version "$1" --id 1
  "$qelmodel" record "$work/mirror" --record-version "$1" --id 1 --reflector "$given"
  added=$(( $(size "$work/mirror") - $(size "$work/bare") ))
  [ "$added" -eq "$2" ] || { echo "version $1: the reflector added $added bytes, not $2"; exit 1; }
done

# AI initial values follow their model in the AI controller's section; a value needs a model before it.
"$qelmodel" record "$work/plain" --ai-model Guard
"$qelmodel" record "$work/valued" --ai-model Guard --ai-value hp=number:7 --ai-value "motto=string:a:b=c" --ai-value alert=boolean:true
grep -q "Guard" "$work/valued"
grep -q "a:b=c" "$work/valued"
grep -q "motto" "$work/plain" && { echo "a record without values holds none"; exit 1; }

"$qelmodel" record "$work/bare" --id 1
"$qelmodel" record "$work/body" --id 1 --body 1:0.5,0,0:2
"$qelmodel" record "$work/walker" --id 1 --body 1:0.5,0,0:2 --navigation on
[ $(( $(size "$work/body") - $(size "$work/bare") )) -eq 131 ] || { echo "a body's section is not 127 bytes"; exit 1; }
[ $(( $(size "$work/walker") - $(size "$work/body") )) -eq 4 ] || { echo "a navigation controller's section is not empty"; exit 1; }
# A body's state word: unless given, the engine's own start (0x28, dynamics and collisions off).
"$qelmodel" record "$work/start" --id 1 --body 1:0.5,0,0:2:0x28
"$qelmodel" record "$work/falls" --id 1 --body 1:0.5,0,0:2:0x2E
cmp -s "$work/body" "$work/start" || { echo "a body without a state word does not start as 0x28"; exit 1; }
cmp -s "$work/body" "$work/falls" && { echo "a body's state word was not written"; exit 1; }
# A collider's section holds its flags (a section size and a word).
for flags in 0 1 2 3; do
    "$qelmodel" record "$work/ground$flags" --id 1 --collider $flags
    [ $(( $(size "$work/ground$flags") - $(size "$work/bare") )) -eq 8 ] || { echo "collider $flags: not an 8-byte section"; exit 1; }
done
cmp -s "$work/ground0" "$work/ground2" && { echo "a collider's flags were not written"; exit 1; }

# A camera's focus range at the most the engine loads as given.
"$qelmodel" record "$work/focus" --camera 45,1,100 --camera-effects focus-min=9999,focus-max=9999

. "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelmodel" record "$work/out" --body 1:0.5,0,0:2:0x200
expect_status 2 "$qelmodel" record "$work/out" --body 1:0.5,0,0:2:on
expect_status 2 "$qelmodel" record "$work/out" --collider 4
expect_status 2 "$qelmodel" record "$work/out" --collider yes
expect_status 2 "$qelmodel" record "$work/out" --body 4:1,1,1:1
expect_status 2 "$qelmodel" record "$work/out" --body 1:1,1,1:-3
expect_status 2 "$qelmodel" record "$work/out" --body 1:1,1:3
expect_status 2 "$qelmodel" record "$work/out" --navigation off
expect_status 2 "$qelmodel" record "$work/out" --ai-value hp=number:7
expect_status 2 "$qelmodel" record "$work/out" --ai-model Guard --ai-value hp=number:7x
expect_status 2 "$qelmodel" record "$work/out" --ai-model Guard --ai-value hp=vector:1
expect_status 2 "$qelmodel" record "$work/out" --ai-model Guard --ai-value alert=boolean:yes
expect_status 2 "$qelmodel" record "$work/out" --ai-model Guard --ai-value hp
expect_status 2 "$qelmodel" record "$work/out" --projector zoom=2
expect_status 2 "$qelmodel" record "$work/out" --projector color=red
expect_status 2 "$qelmodel" record "$work/out" --projector mode=256
expect_status 2 "$qelmodel" record "$work/out" --projector map=Decals
expect_status 2 "$qelmodel" record "$work/out" --projector fov
expect_status 2 "$qelmodel" record "$work/out" --reflector zoom=1
expect_status 2 "$qelmodel" record "$work/out" --reflector reflection-clear=red
expect_status 2 "$qelmodel" record "$work/out" --reflector reflection-far=
# Values the engine would misread or drop: each refused with its reason.
expect_refusals "$qelmodel" record "$work/out" <<'ROWS'
2|records of version 37 hold no projector (from version 38)|--record-version 37 --projector "$spot"
2|'7' is not a whole number from 1 to 6|--version 7
2|'53' is not a whole number from 0 to 52|--record-version 53
2|'RwQ' is none of: RwX, RwI, RwP|--tag RwQ
2|the current object has content already: give --record-version before it|--reflector "$mirror" --record-version 30
2|'../Guard' leads out of its folder|--ai-model ../Guard
2|records before version 51 keep no object channel flags (0x8 to 0x80)|--record-version 50 --animation Hello:Root --animation-setting flags=playback+channel-incremental
2|records before version 37 keep no controller settings|--record-version 36 --animation Hello --animation-setting near-size=0.5
2|'../Chimes' leads out of its folder|--sounds bank=../Chimes
2|'Models/../../Crate' leads out of its folder|--object-model Models/../../Crate
2|unknown option '--child-count'|--type 2 --child-count 2
2|records of version 46 hold no projector clip-mask (from version 47)|--record-version 46 --projector clip-mask=2
2|'0x20' holds bits beyond 0x1f, the flags the engine reads|--projector flags=0x20
2|'0x1000' holds bits beyond 0xbff, the flags the engine reads|--light 1:FFFFFFFF:0x1000
2|a dynamic light (flag 0x1) keeps no extra values (flag 0x20)|--light 1:FFFFFFFF:dynamic+active+extra-values
2|a clip mask of 0 lights nothing|--light 1:FFFFFFFF:5:0
2|records of version 44 hold no clip mask (from version 45)|--record-version 44 --light 1:FFFFFFFF:5:2
2|records of version 17 load every light active: give flag 0x4 (active), or a version from 18|--record-version 17 --type 2 --child 2 --type 5 --light 1:FFFFFFFF:1
2|records of version 27 hold no reflector refraction-map (from version 28)|--record-version 27 --reflector refraction-map=Window
2|records of version 31 hold no reflector refraction-fog (from version 32)|--record-version 31 --reflector refraction-fog=FFFFFFFF
2|records of version 33 hold no reflector flags (from version 34)|--record-version 33 --reflector flags=1
2|'16' is not a whole number from 0 to 15|--reflector flags=16
2|records of version 41 hold no sound setting rolloff (from version 42)|--record-version 41 --sounds bank=Chimes,rolloff=2
2|records of version 41 hold no sound setting doppler (from version 42)|--record-version 41 --sounds bank=Chimes,doppler=on
2|'-1' is not a number from 0 to|--sounds bank=Chimes,rolloff=-1
2|'-0.5' is not a number from 0 to|--sounds bank=Chimes,reference=-0.5
1|Object 0: type bit 0x4 is set without its content: give --light|--type 4
2|bad option '--scale 2,2,2': --scale is given already, as '1,1,1': the object holds one, and the last would win|--scale 1,1,1 --scale 2,2,2
2|--animation-setting near-size is given already, as 'near-size=0.5'|--animation Hello --animation-setting near-size=0.5 --animation-setting far-size=0.6 --animation-setting near-size=0.4
2|bad option '--inherit scale': the engine composes a parent's scale only with its translation and rotation|--child 2 --inherit scale
2|bad option '--inherit rotation+scale': the engine composes a parent's scale only with its translation and rotation|--child 2 --inherit rotation+scale
2|bad option '--projector fov=1,near=1,fov=2': fov is given already, as 'fov=1': the list holds one, and the last would win|--projector fov=1,near=1,fov=2
2|bank is given already, as 'bank=Chimes'|--sounds bank=Chimes,bank=Bells
1|Object 2: its --body content is left out by its state bits 0x1|--child 2 --body 1:0.5,0,0:2 --state 1
2|bad option '--translation 0,100000008,0': '0,100000008,0' lies past 1e+08 from 0, the farthest the engine's floats and physics keep working at|--translation 0,100000008,0
2|bad option '--translation -100000008,0,0': '-100000008,0,0' lies past 1e+08 from 0|--translation -100000008,0,0
2|bad option '--translation 0,0,3e38': '0,0,3e38' lies past 1e+08 from 0|--translation 0,0,3e38
ROWS
# A translation at the world's edge is written.
"$qelmodel" record "$work/edge" --translation -1e8,1e8,1e8
expect_refusals "$qelmodel" model "$work/out.mdo" <<'ROWS'
2|'7' is not a whole number from 1 to 6|--version 7
2|'0' is not a whole number from 1 to 6|--version 0
2|bad option '--version 5': --version is given already, as '6': the file holds one|--version 6 --version 5
2|--flags is given already, as '1'|--flags 1 --flags 0
2|'10000' is not a number from 0 to 9999|--camera 45,1,100 --camera-effects focus-max=10000
ROWS
echo "qelmodel: all commands behaved"
