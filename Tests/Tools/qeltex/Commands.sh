#!/usr/bin/env bash
# qeltex turns a PNG (and the TGA and JPEG files it writes itself) into each texture kind; the files
# start as their kind does and hold the image's pixels where the kind keeps them raw. Bad options end
# with the usage status, unreadable images with a failure.
set -euo pipefail
qeltex=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 4 by 4 RGBA PNG, top two rows blue and bottom two red, its rows filtered Sub, Up, None and Up.
printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x04\x08\x06\x00\x00\x00\xa9\xf1\x9e\x7e\x00\x00\x00\x1a\x49\x44\x41\x54\x78\x9c\x63\x64\x60\xf8\xff\x9f\x01\x09\x30\x31\xa0\x83\xff\x10\x25\x70\x8c\xa1\x02\x00\x4c\xd2\x09\xfc\xb8\x5c\x09\x0e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' > "$work/in.png"

bytes_at() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }
size() { wc -c < "$1"; }
expect() { [ "$2" = "$3" ] || { echo "$1: '$2', not '$3'"; exit 1; }; }

# Raw TGA: the bottom row first, red as B,G,R,A; the last row blue.
"$qeltex" "$work/in.png" "$work/out.tga"
expect "tga size" "$(size "$work/out.tga")" 82
expect "tga first pixel" "$(bytes_at "$work/out.tga" 18 4)" 0000ffff
expect "tga last pixel" "$(bytes_at "$work/out.tga" 78 4)" ff0000ff
"$qeltex" "$work/in.png" "$work/strip.tga" --bits 24 --rle 1 --frames 2
expect "strip tag" "$(tail -c 33 "$work/strip.tga" | head -c 4)" QelX

# The TGA read back as the source of the other kinds.
"$qeltex" "$work/out.tga" "$work/out.dds" --layout bgra --mips 3
expect "dds magic" "$(head -c 4 "$work/out.dds")" "DDS "
expect "dds size" "$(size "$work/out.dds")" $((128 + 64 + 16 + 4))
expect "dds first pixel" "$(bytes_at "$work/out.dds" 128 4)" 0000ffff
"$qeltex" "$work/in.png" "$work/out.dds" --layout dxt5
expect "dxt5 size" "$(size "$work/out.dds")" $((128 + 16))
expect "dxt5 fourCC" "$(bytes_at "$work/out.dds" 84 4)" 44585435
"$qeltex" "$work/in.png" "$work/out.ddz" --layout dxt1
expect "ddz magic" "$(head -c 4 "$work/out.ddz")" "DDZ "
"$qeltex" "$work/in.png" "$work/out.pvr" --header legacy --mips 2
expect "pvr magic" "$(bytes_at "$work/out.pvr" 44 4)" 50565221
# Plain texels in a version 3 header: the opaque image's pixel format names r, g and b with 8 bits
# each; the texels of both levels follow the header and its 8 bytes of metadata, three bytes each.
"$qeltex" "$work/in.png" "$work/plain.pvr" --plain 1 --mips 2
expect "plain pvr pixel format" "$(bytes_at "$work/plain.pvr" 8 8)" 7267620008080800
expect "plain pvr size" "$(size "$work/plain.pvr")" $((52 + 8 + 3 * 16 + 3 * 4))
"$qeltex" "$work/in.png" "$work/out.etc" --header v3-swapped
expect "etc version, the other byte order" "$(bytes_at "$work/out.etc" 0 4)" 03525650
# ATC in a KTX container: its identifier, the GL internal format (RGB, or explicit alpha), and one
# level of one 4 by 4 block, 8 or 16 bytes; the alpha block's rows are of full alpha.
"$qeltex" "$work/in.png" "$work/out.atc"
expect "atc identifier" "$(bytes_at "$work/out.atc" 0 4)" ab4b5458
expect "atc format" "$(bytes_at "$work/out.atc" 28 4)" 928c0000
expect "atc size" "$(size "$work/out.atc")" $((64 + 4 + 8))
"$qeltex" "$work/in.png" "$work/alpha.atc" --explicit-alpha 1
expect "atc explicit alpha format" "$(bytes_at "$work/alpha.atc" 28 4)" 938c0000
expect "atc explicit alpha block" "$(bytes_at "$work/alpha.atc" 68 8)" ffffffffffffffff
"$qeltex" "$work/in.png" "$work/out.jpg" --quality 80
expect "jpg marker" "$(bytes_at "$work/out.jpg" 0 2)" ffd8
# A pixel map file keeps the image's size alone: the file word 0, then width and height.
"$qeltex" "$work/in.png" "$work/out.pmp"
expect "pmp size and word" "$(tail -c 8 "$work/out.pmp" | od -An -tx1 | tr -d ' \n')" 0000000004000400
"$qeltex" "$work/out.jpg" "$work/again.tga" --bits 24
expect "jpg read back" "$(size "$work/again.tga")" $((18 + 48))

# A plain PPM, top row first, levels out of 15 scaled to 255: the TGA keeps the bottom row first.
printf 'P3\n# two by two\n2 2\n15\n15 0 0  0 15 0\n0 0 15  15 15 15 # white\n' > "$work/in.ppm"
"$qeltex" "$work/in.ppm" "$work/ppm.tga"
expect "ppm size" "$(size "$work/ppm.tga")" $((18 + 16))
expect "ppm bottom row (blue, white) as B,G,R,A" "$(bytes_at "$work/ppm.tga" 18 8)" ff0000ffffffffff
expect "ppm top row (red, green)" "$(bytes_at "$work/ppm.tga" 26 8)" 0000ffff00ff00ff

# PNG images of every kind, written here, read to the same RGBA. Each row: the PNG's bit depth, colour
# type and interlace method, its palette (RGB, one colour after another) and transparency when it has
# them, the TGA's pixels (B,G,R,A, bottom row first) and the PNG's rows as hexadecimal bytes, top first
# (an interlaced image's rows pass by pass). Most are a 2 by 2 picture, red and green on top, blue and
# white below.
write_png() { # file depth type interlace palette transparency rows...
    python3 - "$@" <<'PY'
import struct, sys, zlib
path, depth, kind, interlace, palette, transparency, *rows = sys.argv[1:]
chunk = lambda tag, data: struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
data = b"".join(b"\0" + bytes.fromhex(row) for row in rows)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, int(depth), int(kind), 0, 0, int(interlace)))
png += chunk(b"PLTE", bytes.fromhex(palette)) if palette != "-" else b""
png += chunk(b"tRNS", bytes.fromhex(transparency)) if transparency != "-" else b""
open(path, "wb").write(png + chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))
PY
}
while IFS='|' read -r name depth kind interlace palette transparency pixels rows; do
    read -ra rows <<< "$rows"
    write_png "$work/$name.png" "$depth" "$kind" "$interlace" "$palette" "$transparency" "${rows[@]}"
    "$qeltex" "$work/$name.png" "$work/$name.tga" --bits 32
    expect "$name pixels" "$(bytes_at "$work/$name.tga" 18 16)" "$pixels"
done <<'ROWS'
palette-8|8|3|0|ff000000ff000000ffffffff|-|ff0000ffffffffff0000ffff00ff00ff|0001 0203
palette-2-transparent|2|3|0|ff000000ff000000ffffffff|ffff00|ff000000ffffffff0000ffff00ff00ff|10 b0
palette-1, red and red over white and red|1|3|0|ff0000ffffff|-|ffffffff0000ffff0000ffff0000ffff|00 80
palette-8-interlaced|8|3|1|ff000000ff000000ffffffff|-|ff0000ffffffffff0000ffff00ff00ff|00 01 0203
grey-1, white and black over black and white|1|0|0|-|-|000000ffffffffffffffffff000000ff|80 40
rgb-16|16|2|0|-|-|ff0000ffffffffff0000ffff00ff00ff|ffff000000000000ffff0000 00000000ffffffffffffffff
ROWS

. "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qeltex" "$work/in.png" "$work/out.bmp"
expect_status 2 "$qeltex" "$work/in.png" "$work/out.dds" --layout dxt2
expect_status 2 "$qeltex" "$work/in.png" "$work/out.tga" --bits 16
expect_status 2 "$qeltex" "$work/in.png" "$work/out.pvr" --header v2
expect_status 2 "$qeltex" "$work/in.png" "$work/out.atc" --explicit-alpha 2
expect_status 1 "$qeltex" "$work/missing.png" "$work/out.tga"
head -c 40 "$work/in.png" > "$work/cut.png"
expect_status 1 "$qeltex" "$work/cut.png" "$work/out.tga"
printf 'not an image at all' > "$work/text.tga"
expect_status 1 "$qeltex" "$work/text.tga" "$work/out.dds"
# Plain PPMs that stop short, exceed their levels, or promise more pixels than their text holds.
for bad in 'P3 2 2 255 1 2 3' 'P3 1 1 15 16 0 0' 'P3 60000 60000 255 0 0 0' 'P3 1 1 0 0 0 0' 'P3 1 1 255 1 2 x'; do
    printf '%s\n' "$bad" > "$work/bad.ppm"
    expect_status 1 "$qeltex" "$work/bad.ppm" "$work/out.tga"
done
# Every refusal names the option, the value and what is wrong with it.
expect_refusals "$qeltex" "$work/in.png" "$work/out.tga" <<'ROWS'
2|bad option '--kind bmp': 'bmp' is none of: dds, ddz, tga, jpg, pvr, etc, atc, pmp|--kind bmp
2|'16' is not a whole number from 24 to 32|--bits 16
2|25 is not 24 or 32|--bits 25
2|'2' is not a whole number from 0 to 1|--rle 2
2|'0' is not a whole number from 1 to 65535|--frames 0
2|'101' is not a whole number from 1 to 100|--kind jpg --quality 101
2|'17' is not a whole number from 1 to 16|--kind dds --mips 17
2|'dxt2' is none of: dxt1, dxt3|--kind dds --layout dxt2
2|'v2' is none of: legacy, v3, v3-swapped|--kind pvr --header v2
2|--quality is not for kind tga|--quality 80
2|--bits is not for kind dds|--kind dds --bits 24
2|--mips is not for kind jpg|--kind jpg --mips 2
2|--two-bit is not for kind etc|--kind etc --two-bit 1
2|--plain is not for kind etc|--kind etc --plain 1
2|bad option '--plain 1': plain texels go in a v3 header, of 8 bits a channel (not with --header legacy)|--kind pvr --plain 1 --header legacy
2|bad option '--plain 1': plain texels go in a v3 header, of 8 bits a channel (not with --two-bit 1)|--kind pvr --plain 1 --two-bit 1
2|--explicit-alpha is not for kind pvr|--kind pvr --explicit-alpha 1
2|--layout is not for kind tga|--kind tga --layout dxt5
2|bad option '--mips 4': a 4 by 4 image has 3 levels at most|--kind dds --mips 4
2|bad option '--mips 4': a 4 by 4 image has 3 levels at most|--kind atc --mips 4
2|bad option '--frames 3': the frame count must be a power of two that divides the image's 4 rows|--frames 3
2|bad option '--frames 8': the frame count must be a power of two that divides the image's 4 rows|--frames 8
2|bad option '--kind dds': --kind is given already, as 'tga': the file holds one, and the last would win|--kind tga --kind dds
2|--mips is given already, as '2'|--kind dds --mips 2 --mips 3
ROWS
# Six rows split into three frames evenly, but the reader cuts the height rounded up to eight.
printf 'P3 1 6 255 %s\n' "$(printf '1 2 3 %.0s' 1 2 3 4 5 6)" > "$work/six.ppm"
expect_refusals "$qeltex" "$work/six.ppm" "$work/out.tga" <<'ROWS'
2|bad option '--frames 3': the frame count must be a power of two that divides the image's 6 rows|--frames 3
ROWS
"$qeltex" "$work/six.ppm" "$work/six.tga" --frames 2
# The image is read only from a regular file.
expect_status 1 "$qeltex" /dev/zero "$work/out.tga"
grep -q "'/dev/zero' is not a regular file" "$work/stderr"
# Nor from a pipe, which is refused at once rather than waited on.
mkfifo "$work/pipe.png"
expect_status 1 timeout 60 "$qeltex" "$work/pipe.png" "$work/out.tga"
grep -qF "'$work/pipe.png' is not a regular file" "$work/stderr"
# A file that cannot be written whole (its name too long for the disk) fails with the reason.
expect_status 1 "$qeltex" "$work/in.png" "$work/$(printf 'n%.0s' {1..300}).tga"
grep -qF "File name too long" "$work/stderr"
echo "qeltex: all commands behaved"
