#!/usr/bin/env bash
# The player writes its last frame as a BMP, TGA or JPEG file named on its command line, and fails
# clearly for a format it does not write.
set -uo pipefail
player=$1 pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
# The first bytes of each file: "BM", a run-length TGA's image type 10 at offset 2, the JPEG start marker.
for expected in "bmp 0 2 424d" "tga 2 1 0a" "jpg 0 2 ffd8"; do
    read -r ext offset count magic <<< "$expected"
    file="$work/shot.$ext"
    output=$(timeout 60 "$player" --settings "$work/settings" --size 64x48 --frames 3 --screenshot "$file" "$pack" 2>&1)
    code=$?
    bytes=$(od -An -tx1 -j "$offset" -N "$count" "$file" 2>/dev/null | tr -d ' \n')
    if [ "$code" -ne 0 ] || [ "$bytes" != "$magic" ] || ! grep -qF "QelPlayer: screenshot written to '$file'" <<< "$output"; then
        echo "FAIL: $ext: status $code, first bytes '$bytes'"
        echo "$output" | tail -20
        status=1
    fi
done

output=$(timeout 60 "$player" --settings "$work/settings" --size 64x48 --frames 3 --screenshot "$work/shot.png" "$pack" 2>&1)
if [ $? -ne 1 ] || [ -e "$work/shot.png" ] || ! grep -qF "QelPlayer: cannot write the screenshot" <<< "$output"; then
    echo "FAIL: png was not refused"
    status=1
fi
exit $status
