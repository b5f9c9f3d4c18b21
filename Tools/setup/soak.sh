#!/usr/bin/env bash
# Plays a churn game headless for a long time and checks that the player holds: it must not crash, and its
# memory, descriptors and threads must stay flat. Not part of the test command (it runs for 25 minutes).
# Usage: soak.sh [seconds=1500] [build folder=build/release, built here when it is the default]
# The game (Tests/Soak/Churn) makes and destroys a runtime object every frame (50 alive), each second replaces
# a HUD instance, plays two sounds and starts a particle emitter, every 5 s saves its environment and every
# 30 s switches scenes. What must hold, read every 10 s after the first 5 minutes (a fifth of a shorter run)
# against that mark (soak-check.sh): resident memory grows by at most 10 % and 16 MiB, descriptors and threads
# do not stay above it; every save succeeds; the player ends with status 0 on SIGTERM.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
secs=${1:-1500}
build=${2:-build/release}
if [ -z "${2:-}" ]; then
  bash Tools/setup/install-deps.sh
  bash Tools/setup/build-player.sh
fi
B=$(cd "$build" && pwd); T="$B/Tools"; S="$B/Samples"
W="$B/Soak"
rm -rf "$W"; mkdir -p "$W/src/Resources/Particles" "$W/src/Games" "$W/run"
cp -r "$S/Hello/Scenes" "$S/Hello/Models" "$S/Hello/Resources" "$W/src/"
cp "$S/Showcase/Game/Resources/Particles/Sparks.par" "$W/src/Resources/Particles/"
cp "$S/Showcase/Game/Resources/Textures/Spark.tga" "$W/src/Resources/Textures/"
"$T/qelmodel" model "$W/src/Models/Churn.mdo" --version 6 --shape mesh=Walker,material=WalkerRed --particles Sparks --sounds bank=Hello >/dev/null
"$T/qelscene" "$W/src/Scenes/Second.scn" --color BackgroundColor=302040FF --color AmbientColor=405060FF \
    --object 1 --type 4 --light 2:FFF4E0FF --rotation -40,-30,0 --object 2 --translation 0,-0.5,0 --shape mesh=Ground,material=Ground >/dev/null
"$T/qelai" "$W/src" "$root/Tests/Soak/Churn" >/dev/null
"$T/qelgame" "$W/src/Games/Churn.gam" --version 18 --identifier 78 --ai-model Churn --option 12=0 --scene Main --scene Second \
    --model Hello --model Churn --user-camera Camera --resource 10:Hello --resource 14:Sparks --resource 18:Hello >/dev/null
"$T/qelpack" build "$W/src" "$W/run/QelMain.kpk" >/dev/null

unset DISPLAY WAYLAND_DISPLAY
export EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true
# A crash leaves its core beside the game (where the system's core pattern allows), for a debugger.
ulimit -c unlimited 2>/dev/null || true
(cd "$W/run" && exec "$B/Platform/QelPlayer" --frames 0 --data . --settings settings QelMain.kpk >out.txt 2>&1) &
player=$!
sample() { # what the player holds now: resident KiB, descriptors, threads; fails once it has ended
  local rss fds threads
  rss=$(awk '/^VmRSS/ { print $2 }' /proc/$player/status 2>/dev/null) && [ -n "$rss" ] || return 1
  fds=$(ls /proc/$player/fd 2>/dev/null | wc -l); threads=$(ls /proc/$player/task 2>/dev/null | wc -l)
  echo "$rss $fds $threads"
}
markat=$((secs / 5 < 300 ? secs / 5 : 300))
samples="$W/samples.txt"; : > "$samples"
start=$SECONDS; fault=""
while [ $((SECONDS - start)) -lt "$secs" ] && kill -0 $player 2>/dev/null; do
  sleep 10
  now=$(sample) || break
  echo "$((SECONDS - start)) s: $now (resident KiB, descriptors, threads)" >> "$samples"
done
status=0
if kill -0 $player 2>/dev/null; then
  kill -TERM $player; wait $player || status=$?
else
  wait $player || status=$?
  fault="the player ended by itself after $((SECONDS - start)) s, with status $status"
fi
if ! held=$(bash Tools/setup/soak-check.sh "$samples" "$markat"); then fault=${fault:-${held:-"its samples could not be checked"}}; fi
mark=$(awk -v at="$markat" '$1 >= at { print $3, $4, $5; exit }' "$samples")
last=$(awk -v at="$markat" '$1 >= at { last = $3 " " $4 " " $5 } END { print last }' "$samples")
echo "soak: $((SECONDS - start)) s, status $status; at $markat s ${mark:-(not reached)}, at the end ${last:-(not reached)} (resident KiB, descriptors, threads)"
grep "SOAK frame" "$W/run/out.txt" | tail -n 1 || true
[ "$status" -eq 0 ] || fault=${fault:-"the player ended with status $status"}
if grep -q "SOAK save refused" "$W/run/out.txt"; then fault=${fault:-"a save was refused"}; fi
if [ -n "$fault" ]; then
  echo "soak FAILED: $fault (the player's output: $W/run/out.txt)"
  exit 1
fi
echo "soak passed"
