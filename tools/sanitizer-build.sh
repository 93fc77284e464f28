#!/usr/bin/env bash
# Configures the clang build in which every module is compiled under AddressSanitizer and
# UndefinedBehaviorSanitizer (with libFuzzer coverage), and builds the targets given. The fuzz
# targets (tools/fuzz.sh) and the sanitized unit tests (tools/sanitize.sh) share this one build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cc=${FUZZ_CC:-clang-19}
cxx=${FUZZ_CXX:-clang++-19}
jobs=${JOBS:-$(nproc)}
# Building runs each test executable once to list its tests: no leak report may fail that.
export ASAN_OPTIONS=detect_leaks=0
# -O1: the sanitizers still see everything, and the build stays quick.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" -DQUORIVO_FUZZ=ON -DQUORIVO_TESTS=ON \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "$jobs" --target "$@"
