#!/usr/bin/env bash
# Mesa's llvmpipe can free a finished fence while one of its rasterizer threads still unlocks it, which
# corrupts the heap once in a long while: the player has it draw on the calling thread, with no
# rasterizer thread, unless LP_NUM_THREADS asks for some, which it keeps.
set -uo pipefail
player=$1 pack=$2
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# The pack's folder holds the log, which is written line by line.
cp "$pack" "$work/QelMain.kpk"
log="$work/QelClient.log"

# Starts the player with LP_NUM_THREADS set to $1 (unset when empty) and prints how many llvmpipe
# rasterizer threads it runs once its device is up, or "other" when it draws with another driver.
rasterizers() {
    local settings=(env -u LP_NUM_THREADS)
    [ -z "$1" ] || settings=(env LP_NUM_THREADS="$1")
    rm -f "$log"
    "${settings[@]}" "$player" --settings "$work/settings" --size 64x48 --frames 0 "$work/QelMain.kpk" >"$work/out" 2>&1 &
    pid=$!
    local waited=0
    until grep -q 'GPU Device : ' "$log" 2>/dev/null; do
        if ! kill -0 "$pid" 2>/dev/null || [ $waited -ge 600 ]; then echo "FAIL: the player named no device" >&2; cat "$work/out" >&2; exit 1; fi
        sleep 0.1; waited=$((waited + 1))
    done
    if grep -q 'GPU Device : llvmpipe' "$log"; then
        cat /proc/"$pid"/task/*/comm 2>/dev/null | grep -c '^llvmpipe-'
    else
        echo other
    fi
    kill -TERM "$pid"; wait "$pid"; pid=""
}

chosen=$(rasterizers 2)
if [ "$chosen" = other ]; then echo "the player draws with another driver than llvmpipe: nothing to check"; exit 0; fi
if [ "$chosen" -eq 0 ]; then echo "this llvmpipe names no rasterizer thread: nothing to check"; exit 0; fi
status=0
[ "$chosen" -eq 2 ] || { echo "FAIL: LP_NUM_THREADS=2 gave $chosen rasterizer threads"; status=1; }
default=$(rasterizers "")
[ "$default" = 0 ] || { echo "FAIL: the player runs $default llvmpipe rasterizer threads by default"; status=1; }
exit $status
