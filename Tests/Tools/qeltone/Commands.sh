#!/usr/bin/env bash
# qeltone writes sine tones as Ogg Vorbis or VAG files; each argument out of its range is refused with
# what is wrong.
# usage: Commands.sh <qeltone>
set -euo pipefail
qeltone=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$qeltone" "$work/a.ogg" 440 0.2 22050 2
# Just below half the rate.
"$qeltone" "$work/high.ogg" 11024.9 0.2 22050 1
"$qeltone" --format vag "$work/a.vag" 440 0.2 44100 1
test -s "$work/a.ogg" && test -s "$work/a.vag"
head -c 4 "$work/a.vag" | grep -q VAGp

source "$(dirname "$0")/../ExpectStatus.sh"
expect_status 2 "$qeltone" "$work/b.ogg" 440 0.2 22050
grep -q "^usage" "$work/stderr"
expect_argument_refusals qeltone "$qeltone" <<ROWS
$work/b.ogg 0 0.2 22050 1|'0' is not a frequency above 0
$work/b.ogg nan 0.2 22050 1|'nan' is not a finite number
$work/b.ogg 440 0 22050 1|'0' is not a length above 0 and at most 600 seconds
$work/b.ogg 440 601 22050 1|'601' is not a length above 0 and at most 600 seconds
$work/b.ogg 440 0.2 7999 1|'7999' is not a whole number from 8000 to 192000
$work/b.ogg 440 0.2 192001 1|'192001' is not a whole number from 8000 to 192000
$work/b.ogg 440 0.2 22050 0|'0' is not a whole number from 1 to 2
$work/b.ogg 440 0.2 22050 3|'3' is not a whole number from 1 to 2: the player plays mono or stereo
$work/b.ogg 440 0.2 22050 8|'8' is not a whole number from 1 to 2
$work/b.ogg 11025 0.2 22050 1|a tone of 11025 Hz is not below half the rate, 11025 Hz: it would sound as another
$work/b.ogg 30000 0.2 44100 2|a tone of 30000 Hz is not below half the rate, 22050 Hz
--format vag $work/b.vag 440 0.2 22050 1|a VAG sound plays at 44100 Hz, not 22050
--format vag $work/b.vag 440 0.2 48000 1|a VAG sound plays at 44100 Hz, not 48000
--format vag $work/b.vag 440 0.2 44100 2|a VAG sound has one channel, not 2
--format wav $work/b.ogg 440 0.2 22050 1|bad option '--format wav': 'wav' is none of: ogg, vag
--format ogg --format vag $work/b.vag 440 0.2 44100 1|bad option '--format vag': --format is given already, as 'ogg': the file holds one, and the last would win
--level 3 $work/b.ogg 440 0.2 22050 1|unknown option '--level'
ROWS
test ! -e "$work/b.ogg" && test ! -e "$work/b.vag"
expect_status 1 "$qeltone" "$work/none/b.ogg" 440 0.2 22050 1
grep -qF "'$work/none/b.ogg': No such file or directory" "$work/stderr"
echo "qeltone: all commands behaved"
