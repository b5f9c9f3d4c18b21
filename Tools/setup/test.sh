#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite under the address and undefined-behaviour sanitizers,
# then the threaded tests under the thread sanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

bash Tools/setup/install-deps.sh
jobs=$(nproc)
# Graphics without a display: OpenGL ES through EGL's surfaceless platform on Mesa's software renderer.
unset DISPLAY WAYLAND_DISPLAY
export EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true

configure() { # folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure build/asan -DQUORIN_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 600

# Test suites that exercise threads end their names in "Threads"; only those run here.
configure build/tsan -DQUORIN_SANITIZE=thread -DQUORIN_BENCH=OFF
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -j "$jobs" -R '^[A-Za-z0-9_]*Threads[.]' --output-on-failure --timeout 600
