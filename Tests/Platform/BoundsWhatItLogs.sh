#!/usr/bin/env bash
# What a game logs costs bounded room: a line longer than the log file's line is cut there, in the file
# and on the player's standard output alike, says so and ends with its break, so the next line stands on
# its own, even after a line longer than a whole output's bound; and a game that logs or prints different
# lines without end fills neither the log file nor the player's standard output past the log's bound
# (32 MiB): the log file turns over there (the full one kept as QelClient.log.1, ending with a line that
# says so, the latest lines in a new QelClient.log), the output stops for the hour with a line that says
# so. The player's own last line still comes.
set -uo pipefail
player=$1 tools=$2
source "$(dirname "$0")/UserGame.sh"

mkdir -p "$work/Logger"
write_handler "$work" Logger onInit <<'LUA'
    log.message ( string.rep ( "L", 9006 ) )
    log.message ( "After the long line" )
    log.message ( string.rep ( "M", 34000000 ) )
    log.message ( "After the longest line" )
LUA
# 20 MiB printed and 7 MB of different lines logged a frame.
write_handler "$work" Logger onEnterFrame <<'LUA'
    for i = 1, 20 do
        print ( i, string.rep ( "p", 1048576 ) )
    end
    local sFiller = string.rep ( "x", 7000 )
    for i = 1, 1000 do
        log.message ( i .. sFiller )
    end
LUA
make_user_game "$tools" "$work" Logger || exit 1

timeout 300 "$player" --settings "$work/settings" --size 64x48 --frames 8 "$work/Logger.kpk" > "$work/out" 2> "$work/err"
code=$?
status=0
fail() { echo "FAIL: $1"; status=1; }
[ $code -eq 0 ] || { fail "the player stopped with $code"; tail -5 "$work/err"; }
bound=33554432
log="$work/QelClient.log"

# The start of the log, the long lines among it, is in the file kept at the turn over.
kept="$log.1"
long=$(grep -a "LLLL" "$kept")
[ "$(grep -ac "LLLL" "$kept")" -eq 1 ] || fail "the long line is not one line of the file"
[[ "$long" == *"L [line cut]" ]] || fail "the long line does not say it was cut: '...${long: -40}'"
grep -aq "^\[[0-9/: ]*\] \.\.\. After the long line$" "$kept" || fail "the line after the long one does not stand on its own"
for output in "$kept" "$work/out"; do
    name=$(basename "$output")
    for letter in L M; do
        line=$(grep -a "$letter$letter$letter$letter" "$output")
        [ "$(grep -ac "$letter$letter$letter$letter" "$output")" -eq 1 ] || fail "the long $letter line is not one line of $name"
        [[ "$line" == *"$letter [line cut]" ]] || fail "the long $letter line does not say it was cut in $name: '...${line: -40}'"
        [ ${#line} -le 8224 ] || fail "the long $letter line takes ${#line} bytes of $name"
    done
    grep -aq "After the longest line$" "$output" || fail "$name stopped at the line longer than its bound"
    grep -aq "^\(\[[0-9/: ]*\] \.\.\. \)\?1	ppp*p \[line cut\]$" "$output" || fail "$name does not hold the printed line, cut"
done

for output in "$kept" "$work/out"; do
    size=$(stat -c %s "$output")
    # The player's own lines come after the bound's.
    [ "$size" -le $((bound + 4096)) ] || fail "$(basename "$output") holds $size bytes"
    [ "$size" -ge $((bound - 65536)) ] || fail "$(basename "$output") stopped early, at $size bytes"
done
# 8 frames of 7 MB: the new file holds the rest, up to the last frame's last line.
size=$(stat -c %s "$log")
[ "$size" -le $bound ] && [ "$size" -ge 1000000 ] || fail "the new log file holds $size bytes"
# The last frames' last lines, the latest of all, are there.
[ "$(grep -ac "\.\.\. 1000xxx*x$" "$log")" -ge 3 ] || fail "the new log file does not hold the latest lines"
tail -1 "$kept" | grep -aq "!!! Log file size limit reached ($bound bytes): the log goes on in a new QelClient.log, this one is kept as QelClient.log.1$" ||
    fail "the kept log file does not end saying where the log goes on"
[ "$(grep -ac "^Warning: Output size limit reached ($bound bytes in 3600 s), lines are not printed until that time is out$" "$work/out")" -eq 1 ] ||
    fail "the standard output does not say once that it is full"
grep -aq "^QelPlayer: 8 frames" "$work/out" || fail "the player's last line is missing"
[ $status -eq 0 ] && echo "the game's lines stay within the log's bounds"
exit $status
