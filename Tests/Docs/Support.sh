# Sourced by the tests that run the docs as a reader does.

# The blocks a reader runs, fenced with exactly "```sh" (or "```sh TAG" when a tag is given), from
# standard input.
sh_blocks() { # [tag]
    awk -v fence="\`\`\`sh${1:+ $1}" '$0 == fence { inside = 1; next } /^```/ { inside = 0; next } inside { print }'
}

# "r g b" of pixel (x, y) of a 24- or 32-bit BMP, y from the top (the file's rows run bottom up).
bmp_pixel() { # file x y
    local width height offset row bpp
    width=$(od -An -tu4 -j18 -N4 "$1" | tr -d ' ')
    height=$(od -An -tu4 -j22 -N4 "$1" | tr -d ' ')
    bpp=$(od -An -tu2 -j28 -N2 "$1" | tr -d ' ')
    offset=$(od -An -tu4 -j10 -N4 "$1" | tr -d ' ')
    row=$(( (width * bpp / 8 + 3) / 4 * 4 ))
    read -r b g r <<< "$(od -An -tu1 -j $(( offset + (height - 1 - $3) * row + $2 * bpp / 8 )) -N3 "$1")"
    echo "$r $g $b"
}

# Runs the guide's "sh" blocks (or "sh TAG" blocks) from an empty folder with this build's tools and player on the path;
# fails the test with the end of its output when a command stops.
run_guide() { # guide tools platform work [tag]
    sh_blocks "${5:-}" < "$1" > "$4/guide.sh"
    if [ ! -s "$4/guide.sh" ]; then
        echo "FAIL: no commands found in $1"
        exit 1
    fi
    cd "$4"
    export PATH="$2:$3:$PATH"
    local output
    if ! output=$(bash -e "$4/guide.sh" 2>&1); then
        echo "FAIL: the guide's commands stopped"
        echo "$output" | tail -30
        exit 1
    fi
}
