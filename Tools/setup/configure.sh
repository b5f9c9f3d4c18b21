#!/usr/bin/env bash
# Configures a test build as CI makes it: unity files, warnings as errors, and the sanitizers given
# ("address,undefined" or "thread"). Sanitizer builds optimise lightly with line tables only: the
# reports keep their file and line, and the compile takes a fraction of a full -O2 -g build's time.
# Usage: configure.sh <build folder> <sanitizers> [cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$1 sanitize=$2; shift 2
flags="-O1 -g1 -DNDEBUG"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIN_WERROR=ON -DQUORIN_UNITY=ON \
  -DQUORIN_SANITIZE="$sanitize" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" "$@" >/dev/null
