#!/usr/bin/env bash
# On a machine with no sound card and no sound server, the player plays to its silent output and says
# so once in its log; the audio libraries it goes through print nothing on the terminal.
set -uo pipefail
player=$1 pack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -e /dev/snd ] || [ -e /dev/dsp ] || [ -n "${PULSE_SERVER:-}${PIPEWIRE_REMOTE:-}${ALSOFT_DRIVERS:-}" ] ||
    [ -e "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] || [ -e "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ] || [ -e /run/pulse/native ]; then
    echo "this machine has a sound output: nothing to check"
    exit 0
fi
timeout 120 "$player" --settings "$work/settings" --size 64x48 --frames 3 "$pack" >"$work/out" 2>"$work/err"
code=$?
status=0
if [ $code -ne 0 ]; then echo "FAIL: the player stopped with $code"; status=1; fi
if [ "$(grep -c 'SND Output : no audio device, sound plays to a silent output' "$work/out")" -ne 1 ]; then
    echo "FAIL: the silent output was not announced once"; status=1
fi
if grep -E '^(ALSA lib|AL lib)' "$work/out" "$work/err"; then
    echo "FAIL: the audio libraries printed on the terminal"; status=1
fi
exit $status
