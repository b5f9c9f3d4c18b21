# Shared by the sample's picture checks (sourced): run the player on the sample and read its BMP frames.
# The caller sets `player`, `samples`, `work`, `width` and `height`.

# Runs the sample for `frames` and writes its last frame to "$work/<frames>.bmp"; the player's log is
# left in `output`.
shoot() { # frames
    output=$(timeout 120 "$player" --settings "$work/settings" --size ${width}x${height} --frames "$1" --data "$samples" \
        --screenshot "$work/$1.bmp" "$samples/QelMain.kpk" 2>&1)
    if [ $? -ne 0 ] || ! grep -qxF "Screenshot written to $work/$1.bmp" <<< "$output"; then
        echo "FAIL: the sample did not run $1 frames and write its picture"
        echo "$output" | tail -20
        exit 1
    fi
}

# A little-endian number of `count` bytes at `offset`.
number() { od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

# A picture's pixels, one a line in the order of the file's rows (bottom first): blue, green, red
# (and alpha), as decimal bytes.
pixels() { # file
    local data bytes
    data=$(number "$1" 10 4)
    bytes=$(( $(number "$1" 28 2) / 8 ))
    tail -c +$((data + 1)) "$1" | od -An -v -tu1 -w"$bytes"
}
