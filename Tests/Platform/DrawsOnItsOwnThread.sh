#!/usr/bin/env bash
# Mesa's llvmpipe can free a finished fence while one of its rasterizer threads still unlocks it, which
# corrupts the heap once in a long while: the player has it draw on the calling thread, with no
# rasterizer thread, unless LP_NUM_THREADS asks for some, which it keeps; headless and in a window (the
# offscreen video driver: no display).
set -uo pipefail
player=$1 pack=$2
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# The pack's folder holds the log, which is written line by line.
cp "$pack" "$work/QelMain.kpk"
log="$work/QelClient.log"

# Starts the player (with the options after $1) with LP_NUM_THREADS set to $1 (unset when empty) and sets
# `count` to how many llvmpipe rasterizer threads it runs once its device is up, or to "other" when it draws
# with another driver.
rasterizers() {
    local settings=(env -u LP_NUM_THREADS)
    [ -z "$1" ] || settings=(env LP_NUM_THREADS="$1")
    rm -f "$log"
    SDL_VIDEODRIVER=offscreen "${settings[@]}" "$player" "${@:2}" --settings "$work/settings" --size 64x48 --frames 0 "$work/QelMain.kpk" >"$work/out" 2>&1 &
    pid=$!
    local waited=0
    until grep -q 'GPU Device : ' "$log" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null || [ $waited -ge 600 ]; then echo "FAIL: the player named no device"; cat "$work/out"; exit 1; fi
        sleep 0.1; waited=$((waited + 1))
    done
    if grep -q 'GPU Device : llvmpipe' "$log"; then
        count=$(cat /proc/"$pid"/task/*/comm 2>/dev/null | grep -c '^llvmpipe-')
    else
        count=other
    fi
    kill -TERM "$pid"; wait "$pid"; pid=""
}

status=0
for host in headless window; do
    options=(); [ $host = headless ] || options=(--window)
    rasterizers 2 "${options[@]}"; chosen=$count
    if [ "$chosen" = other ]; then echo "$host: the player draws with another driver than llvmpipe: nothing to check"; continue; fi
    # llvmpipe names its threads "llvmpipe-N": a count the user chose is kept.
    [ "$chosen" -eq 2 ] || { echo "FAIL: $host: LP_NUM_THREADS=2 gave $chosen rasterizer threads"; status=1; }
    rasterizers "" "${options[@]}"
    [ "$count" = 0 ] || { echo "FAIL: $host: the player runs $count llvmpipe rasterizer threads by default"; status=1; }
done
exit $status
