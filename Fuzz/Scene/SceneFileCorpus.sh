#!/usr/bin/env bash
# Writes seed scene files for SceneFileFuzz into a folder, made by qelscene: every version gate,
# environment settings, objects with groups, lights, cameras, models and AI models named inside,
# tags, an active camera, lightmaps (compressed and raw, shared, referenced, of every pixel type, and
# damaged), raw content for the sound, terrain and sectors sections, oceans of
# every layout, a reflector, sector trees with and without visible sets in every layout of their section,
# and damaged counts, patched over the bytes of files qelscene wrote.
# usage: SceneFileCorpus.sh <qelscene> <corpus folder>
set -euo pipefail
qelscene=$1
corpus=$2
mkdir -p "$corpus"

others=(--object 2 --type 2 --translation 1,2,3 --ai-model Fuzz --child 3 --type 4 --light 1:FFE0C0FF:1 --up 1
        --object 4 --object-model Fuzz --resource 10:Crate --object 5 --ai-model Mover --ai-model Fuzz)
objects=(--object 1 --camera 30,0.1,100 --object-tag Eye "${others[@]}" --object-tag Twin --active-camera 1)
# Scenes before version 12 hold no tags, and records before version 39 no camera qelscene writes.
untagged_objects=(--object 1 --camera 30,0.1,100 "${others[@]}" --active-camera 1)
old_objects=(--object 1 "${others[@]}")
# A music list, a terrain stream of empty sections and an empty sector tree.
raw=(--raw-section "sound=01 01000000 05000000 4d75736963"
     --raw-section "terrain=27 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
     --raw-section "sectors=00000000 0400 0800 0000803f 0000803f 0000803f 00000000")
for version in 1 2 3 4 5 6 7 8 9 10 12 13 14 16 17 18 19 20 21 22 23 24 25 26 27 28 29 31 32 34 37 38 41 42 43; do
  listed=()
  [ "$version" -ge 24 ] && listed=(--resource-list 1:Sky)
  # Settings from the versions that store them.
  settings=(--value FogDensity=0.25)
  [ "$version" -ge 2 ] && settings+=(--color AmbientColor=10203040)
  [ "$version" -ge 13 ] && settings+=(--value BloomIntensity=2)
  [ "$version" -ge 34 ] && settings+=(--byte ShadowSwitch=1)
  [ "$version" -ge 41 ] && settings+=(--value AmbientOcclusionSampleCount=24)
  if [ "$version" -lt 7 ]; then
    "$qelscene" "$corpus/scene-v$version.scn" --version "$version" --record-version 20 "${settings[@]}" "${listed[@]}" "${old_objects[@]}"
  elif [ "$version" -lt 12 ]; then
    "$qelscene" "$corpus/scene-v$version.scn" --version "$version" --record-version 52 "${settings[@]}" "${listed[@]}" "${untagged_objects[@]}"
  else
    "$qelscene" "$corpus/scene-v$version.scn" --version "$version" --record-version 52 "${settings[@]}" "${listed[@]}" "${objects[@]}"
  fi
done
for version in 22 31 39 40 43; do
  "$qelscene" "$corpus/scene-raw-v$version.scn" --version "$version" "${raw[@]}" "${objects[@]}"
done
# Oceans in each layout of their section (the reflector bias from 33, the depth attenuation from 36,
# the flags from 40), with a foam map.
for version in 31 33 36 40 43; do
  "$qelscene" "$corpus/scene-ocean-v$version.scn" --version "$version" --ocean 8:1.5:4 --ocean-foam Foam "${objects[@]}"
done
# A mirror with both render maps beside the objects, and an ocean, whose reflector is made by the scene.
"$qelscene" "$corpus/scene-reflector.scn" --object 9 --type 0x100 --translation 0,1,0 --rotation 0,0,-90 \
  --reflector reflection-map=Mirror,refraction-map=Window,flags=1,reflection-fog-level=2 --ocean 8:1:4 "${objects[@]}"
# Sector trees: 3 sectors (no visible sets), 15 and 31 (a set each), in every layout of the section.
for version in 22 30 35 39 43; do
  "$qelscene" "$corpus/scene-sectors-v$version.scn" --version "$version" --sector-tree -64,-8,-64:64,8,64:1 "${objects[@]}"
  "$qelscene" "$corpus/scene-sectors-sets-v$version.scn" --version "$version" --sector-tree -64,-8,-64:64,8,64:3 "${objects[@]}"
done
"$qelscene" "$corpus/scene-sectors-deep.scn" --sector-tree -100,-100,-100:100,100,100:4 "${objects[@]}"
# A tree whose one sector names a child past the count, and one whose count runs past the section.
settings="00000000 0400 0800 0000803f 0000803f 0000803f 0800 0100 000080bf 000080bf 000080bf 0000803f 0000803f 0000803f"
box="000080bf 000080bf 000080bf 0000803f 0000803f 0000803f"
"$qelscene" "$corpus/scene-sectors-bad-child.scn" --raw-section "sectors=$settings 01000000 ffffffff 05000000 ffffffff 01 00000000 00000000 $box $box" "${objects[@]}"
"$qelscene" "$corpus/scene-sectors-huge-count.scn" --raw-section "sectors=$settings ffffff0f" "${objects[@]}"
# The forms qelscene refuses to write are patched over the bytes of a valid file, found after or
# before a run of bytes (hexadecimal) that stands once in it.
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
find_once() { # file, bytes, how far from where they start
  local at
  at=$(LC_ALL=C grep -obUaP "$(sed 's/../\\x&/g' <<< "$2")" "$1" | cut -d: -f1)
  [ "$(wc -w <<< "$at")" -eq 1 ] || { echo "the bytes $2 do not stand once in $1" >&2; exit 1; }
  echo $((at + $3))
}
# Lightmapped shapes: one lightmap shared by two boxes, one of each other pixel type, a reference to a
# key no entry defines (object 24's reference to 20's, patched to the key deadbeef) and an entry
# without pixels.
shapes=()
for id in 20 21 22 23 24 25; do
  shapes+=(--object "$id" --shape "mesh=Box,material=Baked,lightmap-uvs=0/0/1/0/1/1/0/1")
done
lightmaps=(--lightmap 20:0:4x4:ff8040102030 --lightmap-same 21:20 --lightmap 22:1:8x2:1f00e007
           --lightmap 23:2:3x5:80ff --lightmap-same 24:20 --lightmap 25:0:2x2:)
lightmapped() { # file, then further qelscene options
  local file=$1
  shift
  "$qelscene" "$file" "$@" "${shapes[@]}" "${lightmaps[@]}"
  # The key stands before the reference's zero word and entry 25 (ID, type 0, 2 x 2).
  patch "$file" "$(find_once "$file" 00000000190000000002000200 -4)" '\357\276\255\336'
}
for version in 16 43; do
  lightmapped "$corpus/scene-lightmaps-v$version.scn" --version "$version"
  lightmapped "$corpus/scene-lightmaps-raw-v$version.scn" --version "$version" --lightmaps-version 1
done

# Counts that disagree with their data, which qelscene refuses to write, patched over a valid file's.
# Lightmap entries: the count, then each entry's object ID, pixel type, sides and pixel size.
first_entry=140000000004000400
file=$corpus/scene-lightmaps-bad-count.scn
lightmapped "$file"
patch "$file" "$(find_once "$file" "06000000$first_entry" 0)" '\377\377\377\177'
file=$corpus/scene-lightmaps-bad-size.scn
"$qelscene" "$file" "${shapes[@]}" --lightmap 20:0:4x4:ff
patch "$file" "$(find_once "$file" "01000000${first_entry}30000000" 13)" '\57'
file=$corpus/scene-lightmaps-missing-entry.scn
"$qelscene" "$file" "${shapes[@]}" --lightmap 20:2:4x4:ff
patch "$file" "$(find_once "$file" "0100000014000000020400040010000000" 0)" '\2'
"$qelscene" "$corpus/scene-rwi.scn" --tag RwI "${objects[@]}"
"$qelscene" "$corpus/scene-rwp.scn" --tag RwP --object 7
"$qelscene" "$corpus/scene-bad-tag.scn"
# After the 4-byte length come the tag's three bytes: an unknown one, which qelscene refuses to write.
patch "$corpus/scene-bad-tag.scn" 6 'Z'
"$qelscene" "$corpus/scene-empty.scn"
# A count stands 16 bytes before the ID of the first record it counts (that record's section size, type
# bits, version and two zero fields between): counts of objects and of children past the file.
file=$corpus/scene-huge-count.scn
"$qelscene" "$file" --object 0x51515151
patch "$file" "$(find_once "$file" 51515151 -16)" '\377\377\377\377'
file=$corpus/scene-huge-children.scn
"$qelscene" "$file" --object 1 --child 0x52525252
patch "$file" "$(find_once "$file" 52525252 -16)" '\377\377\377\177'
