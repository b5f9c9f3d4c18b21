#!/usr/bin/env bash
# Sets up, builds and runs the engine's player headless on the sample game.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

bash Tools/setup/install-deps.sh
# Graphics without a display: OpenGL ES through EGL's surfaceless platform on Mesa's software renderer.
unset DISPLAY WAYLAND_DISPLAY
export EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1
bash Tools/setup/build-player.sh
samples="$root/build/release/Samples"
# The last frame is written beside the packs, as Sample.bmp.
exec build/release/Platform/QelPlayer --frames 240 --data "$samples" --screenshot Sample.bmp --startup "$samples/QelStartup.kpk" "$samples/QelMain.kpk" "$@"
