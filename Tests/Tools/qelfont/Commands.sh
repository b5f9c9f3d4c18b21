#!/usr/bin/env bash
# qelfont writes dynamic fonts of the machine's families from options inline or in an option file; a
# bad request ends with status 2, a file that cannot be written with status 1.
set -euo pipefail
qelfont=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf -- '# the family\n--system DejaVu Sans\n' > "$work/sans.txt"
"$qelfont" "$work/sans.fnt" @"$work/sans.txt" --page 4096 --scale 0.75
# The tagged header at the newest version, then the family's name.
head -c 8 "$work/sans.fnt" | tail -c 1 | od -An -tu1 | grep -q 4
grep -q "DejaVu Sans" "$work/sans.fnt"
"$qelfont" "$work/small.fnt" --system Mono --page 16

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qelfont"
expect_status 1 "$qelfont" "$work/none.fnt" --page 256
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --page 8
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --page 8192
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --page 100
expect_status 2 "$qelfont" "$work/bad.fnt" --system Sans --scale 0
expect_status 2 "$qelfont" "$work/bad.fnt" --system ""
expect_status 1 "$qelfont" "$work/missing/folder/bad.fnt" --system Sans
# A font file carried, and a texture font drawn from it.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
"$qelfont" "$work/carried.fnt" --embed "$font" --scale 16
"$qelfont" "$work/drawn.fnt" --type texture --texture Glyphs --draw "$font" --texture-file "$work/glyphs.tga" --scale 0.01
test -s "$work/carried.fnt" && test -s "$work/glyphs.tga"
# Every refusal names the option, the value and what is wrong with it.
head -c 4096 /dev/urandom > "$work/noise.ttf"
expect_refusals "$qelfont" "$work/bad.fnt" <<'ROWS'
2|bad option '--scale 1e30': '1e30' is not a number from 0.01 to 16|--system Sans --scale 1e30
2|'16.5' is not a number from 0.01 to 16|--system Sans --scale 16.5
2|'0.009' is not a number from 0.01 to 16|--system Sans --scale 0.009
2|'nan' is not a number from 0.01 to 16|--system Sans --scale nan
2|bad option '--embed /dev/zero': '/dev/zero' is not a regular file|--embed /dev/zero
2|is not a regular file|--embed WORK
2|cannot read 'WORK/missing.ttf'|--embed WORK/missing.ttf
2|FreeType cannot open it as a font file|--embed WORK/noise.ttf
2|100 is not a power of two|--system Sans --page 100
2|'8192' is not a whole number from 16 to 4096|--system Sans --page 8192
2|'serif' is none of: dynamic, texture, digits|--type serif
2|'../Glyphs' leads out of its folder|--type texture --texture ../Glyphs
2|3 is no code page: 0, 2, 5, 6, 7, 9 or 15|--type texture --texture Glyphs --code-page 3
2|'256' is not a whole number from 0 to 255|--type texture --texture Glyphs --width 256:10
2|100 is not a power of two|--type texture --texture Glyphs --texture-side 100
2|'32' is not a whole number from 64 to 4096|--type texture --texture Glyphs --texture-side 32
2|unknown option '--slant'|--slant 3
2|bad option '--system Sans,,Mono': a family name cannot be empty|--system Sans,,Mono
2|a family name cannot be empty|--system 'Sans, '
2|bad option '--width 65:90': glyph 65's width is given twice|--type texture --texture Glyphs --width 65:100 --width 65:90
2|bad option '--scale 2': --scale is given already, as '1': the file holds one, and the last would win|--system Sans --scale 1 --scale 2
2|--type is given already, as 'texture'|--type texture --texture Glyphs --type digits
2|'x' is not a whole number from 0 to 255|--type texture --texture Glyphs --width x:10
2|has no ':'|--type texture --texture Glyphs --width 65
1|bad option '--width 18:40': a digit font reads the widths of glyphs 0 to 17|--type digits --texture Glyphs --width 18:40
1|--draw takes every glyph's width from the font file: --width would be dropped|--type texture --texture Glyphs --width 65:10 --draw /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --texture-file WORK/glyphs.tga
ROWS
# At their limits: a digit font's last glyph, a width of 0, a texture font's last glyph.
"$qelfont" "$work/digits.fnt" --type digits --texture Glyphs --width 17:0 --width 0:255
"$qelfont" "$work/last.fnt" --type texture --texture Glyphs --width 255:1
# Options the font's type does not read are refused, not dropped, whichever order they come in.
for row in "--type texture --texture Glyphs --embed $font|--embed is not for a texture font" \
  "--embed $font --type digits --texture Glyphs|--embed is not for a digit font" \
  "--system Sans --texture Glyphs|--texture is not for a dynamic font" \
  "--type digits --texture Glyphs --code-page 2|--code-page is not for a digit font"; do
  # shellcheck disable=SC2086
  expect_status 1 "$qelfont" "$work/bad.fnt" ${row%%|*}
  grep -qF "qelfont: ${row#*|}" "$work/stderr" || { echo "no '${row#*|}'"; cat "$work/stderr"; exit 1; }
done
test ! -e "$work/bad.fnt"
# A pipe given as a file, read at once or from @file, is refused rather than waited on.
mkfifo "$work/pipe"
expect_status 2 timeout 60 "$qelfont" "$work/bad.fnt" --embed "$work/pipe"
grep -qF "qelfont: bad option '--embed $work/pipe': '$work/pipe' is not a regular file" "$work/stderr"
expect_status 1 timeout 60 "$qelfont" "$work/bad.fnt" "@$work/pipe"
grep -qF "qelfont: '$work/pipe' is not a regular file" "$work/stderr"
expect_status 1 timeout 60 "$qelfont" "$work/bad.fnt" --type texture --texture Glyphs --draw "$work/pipe" --texture-file "$work/glyphs.tga"
grep -qF "qelfont: '$work/pipe' is not a regular file" "$work/stderr"
# In an @file a line is one option and its value: an option with only blanks after it has an empty value,
# and a refusal names the file and the line.
printf -- '--system \n--scale 0.5\n' > "$work/blank.txt"
expect_status 2 "$qelfont" "$work/bad.fnt" "@$work/blank.txt"
grep -qF "qelfont: $work/blank.txt:1: bad option '--system ': a family name cannot be empty" "$work/stderr" || { cat "$work/stderr"; exit 1; }
# The glyph texture not written (its name too long for the disk) fails the command.
expect_status 1 "$qelfont" "$work/bad.fnt" --type texture --texture Glyphs --draw "$font" --texture-file "$work/$(printf 'g%.0s' {1..300}).tga"
grep -qF "File name too long" "$work/stderr"
echo "qelfont: all commands behaved"
