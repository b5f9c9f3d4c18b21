#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite under the address and undefined-behaviour sanitizers,
# then the threaded tests under the thread sanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# Each phase reports its wall time, so a slow CI run shows where the time went.
phase() { # name, command...
  local name=$1; shift
  local start=${EPOCHREALTIME/./}
  "$@"
  local took=$(( ${EPOCHREALTIME/./} - start ))
  printf '== %s: %d.%d s\n' "$name" $((took / 1000000)) $((took / 100000 % 10))
}

phase "install check" bash Tools/setup/install-deps.sh
jobs=$(nproc)
# Graphics without a display: OpenGL ES through EGL's surfaceless platform on Mesa's software renderer.
unset DISPLAY WAYLAND_DISPLAY
export EGL_PLATFORM=surfaceless LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true

# The cache must hold both builds of the whole project, or each run evicts what the next one needs.
# A larger (or unlimited) configured size is kept.
if command -v ccache >/dev/null; then
  megabytes=$(ccache -k max_size | awk '{ match($1, /^[0-9.]+/); n = $1 + 0; u = substr($1, RLENGTH + 1, 1)
    print int(n * (u == "T" ? 1e6 : u == "G" ? 1e3 : u == "k" ? 1e-3 : 1)) }')
  [ "$megabytes" -eq 0 ] || [ "$megabytes" -ge 8000 ] || export CCACHE_MAXSIZE=8G
fi

phase "configure asan" bash Tools/setup/configure.sh build/asan address,undefined -DQUORIN_BENCH=OFF
phase "build asan" cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# llvmpipe starts a rasterizer thread per core for each context, and the live tests draw at most 64
# pixels square: two threads drew their suites fastest on both two and six cores; none (drawing on the
# calling thread) took three times as long. The player draws without them unless this is set (a fence race
# in llvmpipe that shows in hours of play, not in a test's seconds: docs/Playing.md).
export LP_NUM_THREADS=2
# Most of a live test's or a player run's processor time went to llvmpipe compiling each program with
# LLVM's optimisation passes (again in every process: the shader cache stays off, as it would turn on
# the device's program binaries). Unoptimised, the programs compile in about half the time and draw the
# same pixels, which on targets this small take no longer.
export GALLIVM_PERF=nopt
phase "test asan" ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 600

# Test suites that exercise threads end their names in "Threads"; only those run here, so only the
# programs that hold them are built.
phase "configure tsan" bash Tools/setup/configure.sh build/tsan thread -DQUORIN_BENCH=OFF
phase "build tsan" cmake --build build/tsan -j "$jobs" --target QuorinThreadSuites
export TSAN_OPTIONS="halt_on_error=1 suppressions=$root/Tools/setup/tsan.supp"
phase "test tsan" ctest --test-dir build/tsan -j "$jobs" -L Threads --output-on-failure --timeout 600

# Every source compiled on its own (what compiles only inside a unity file is caught), the benchmarks and
# fuzz targets included: parsed, not built, from a per-file configure. clang parsed a sample of the tree in
# 15% less processor time than g++ and reads the same standard library headers, so a missing include
# fails alike; g++ stays the compiler of the builds. --fresh: a folder configured earlier with g++ would
# otherwise drop its cache on the compiler change, and these options with it.
configure_per_file() {
  cmake --fresh -S . -B build/perfile -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
    -DQUORIN_WERROR=ON -DQUORIN_TESTS=ON -DQUORIN_BENCH=ON >/dev/null
}
phase "configure per file" configure_per_file
phase "check per file" python3 Tools/setup/check-per-file.py build/perfile build/asan
