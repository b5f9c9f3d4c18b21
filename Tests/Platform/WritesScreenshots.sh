#!/usr/bin/env bash
# The player writes its last frame as a BMP, TGA or JPEG file named on its command line: a relative
# name beside the packs (never outside their folder), an absolute path where the user says. It fails
# clearly for a format it does not write, and a write that fails leaves the old file.
set -uo pipefail
player=$1 source_pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/packs" "$work/elsewhere"
pack="$work/packs/QelMain.kpk"
cp "$source_pack" "$pack"

status=0
fail() {
    echo "FAIL: $1"
    echo "$output" | tail -20
    status=1
}
play() { # screenshot name, then anything the player's run needs around it
    output=$(cd "$work/elsewhere" && timeout 60 "$player" --settings "$work/settings" --size 64x48 --frames 3 --screenshot "$1" "$pack" 2>&1)
}

# The first bytes of each file: "BM", a run-length TGA's image type 10 at offset 2, the JPEG start marker.
for expected in "bmp 0 2 424d" "tga 2 1 0a" "jpg 0 2 ffd8"; do
    read -r ext offset count magic <<< "$expected"
    file="$work/shot.$ext"
    play "$file"
    code=$?
    bytes=$(od -An -tx1 -j "$offset" -N "$count" "$file" 2>/dev/null | tr -d ' \n')
    if [ "$code" -ne 0 ] || [ "$bytes" != "$magic" ] || ! grep -qxF "Screenshot written to $file" <<< "$output"; then
        fail "$ext: status $code, first bytes '$bytes'"
    fi
done

# The picture is what the screen showed: opaque, whatever alpha the drawing left in the frame (BMP's
# bits per pixel at offset 28, TGA's at offset 16).
for expected in "bmp 28 2 24" "tga 16 1 24"; do
    read -r ext offset count bits <<< "$expected"
    found=$(od -An -tu$count -j "$offset" -N "$count" "$work/shot.$ext" 2>/dev/null | tr -d ' ')
    if [ "$found" != "$bits" ]; then
        fail "$ext: $found bits per pixel, not an opaque $bits"
    fi
done

# A relative name is placed in the pack's folder, not the current one; its folders are made.
play "shots/last.bmp"
if [ $? -ne 0 ] || [ ! -s "$work/packs/shots/last.bmp" ] || [ -e "$work/elsewhere/shots" ] ||
    ! grep -qxF "Screenshot written to $work/packs/shots/last.bmp" <<< "$output"; then
    fail "the relative name was not placed beside the pack"
fi

# A relative name may not climb out of the pack's folder: refused before the game runs.
for name in "../escaped.bmp" "shots/../../escaped.bmp"; do
    play "$name"
    if [ $? -ne 2 ] || [ -e "$work/escaped.bmp" ] || ! grep -qF "must be a file name inside the packs' folder" <<< "$output"; then
        fail "'$name' was not refused"
    fi
done

play "$work/shot.png"
if [ $? -ne 1 ] || [ -e "$work/shot.png" ] || ! grep -qF "QelPlayer: cannot write the screenshot" <<< "$output"; then
    fail "png was not refused"
fi

# A write cut short (the file size limit, its signal ignored) fails and leaves the old picture whole,
# with no part-written file beside it.
echo "old picture" > "$work/packs/kept.bmp"
output=$(cd "$work/elsewhere" && trap '' XFSZ && ulimit -f 4 &&
    timeout 60 "$player" --settings "$work/settings" --size 64x48 --frames 3 --screenshot kept.bmp "$pack" 2>&1)
if [ $? -ne 1 ] || [ "$(cat "$work/packs/kept.bmp")" != "old picture" ] || ! grep -qF "QelPlayer: cannot write the screenshot" <<< "$output" ||
    ls "$work/packs" | grep -q '^kept\.bmp\.'; then
    fail "a failed write did not keep the old file"
fi
exit $status
