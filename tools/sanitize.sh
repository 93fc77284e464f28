#!/usr/bin/env bash
# Builds the unit tests in the sanitizer build (tools/sanitizer-build.sh: AddressSanitizer,
# UndefinedBehaviorSanitizer, LeakSanitizer) and runs them under CTest. Any report fails the run;
# leaks inside GTK, WebKit, GLib and fontconfig (their one-time allocations) are suppressed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}
# Configure first so the list of test targets is known, then build only those.
FUZZ_BUILD_DIR=$build "$root/tools/sanitizer-build.sh" quorivo-assetgen
mapfile -t targets < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(quorivo_[a-z_]*_tests\)$/\1/p' | sort -u)
((${#targets[@]} > 0)) || { echo "sanitize: no test targets found" >&2; exit 1; }
FUZZ_BUILD_DIR=$build "$root/tools/sanitizer-build.sh" "${targets[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Readable stacks in reports, when a symbolizer is installed.
symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
if [[ -n $symbolizer ]]; then export ASAN_SYMBOLIZER_PATH=$symbolizer; fi
"$root/tools/with-display.sh" ctest --test-dir "$build" --output-on-failure -j "$jobs" -L unit --timeout 300
