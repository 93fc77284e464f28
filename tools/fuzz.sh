#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed number of inputs (never a time
# limit), seeded from its corpus folder when there is one. Longer runs: FUZZ_RUNS=0 tools/fuzz.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
runs=${FUZZ_RUNS:-20000}
mapfile -t targets < <(cd "$root" && find src -name '*_fuzz.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
FUZZ_BUILD_DIR=$build "$root/tools/sanitizer-build.sh" "${targets[@]}"
failed=0
for t in "${targets[@]}"; do
  bin=$(find "$build" -type f -name "$t" -perm -u+x | head -n 1)
  # Seeds live beside the target: <folder>/fuzz_corpus/<name without _fuzz>/.
  src=$(cd "$root" && find src -name "$t.cpp" | head -n 1)
  corpus="$root/$(dirname "$src")/fuzz_corpus/${t%_fuzz}"
  [[ -d $corpus ]] || corpus=""
  work=$(mktemp -d)
  args=(-runs="$runs" -max_len=4096 -seed=1 "$work")
  [[ -n $corpus ]] && args+=("$corpus")
  echo "fuzz: $t (${runs} inputs)"
  if ! (cd "$work" && "$bin" "${args[@]}" >"$work/log" 2>&1); then
    tail -n 40 "$work/log"
    failed=1
  else
    grep -E '^(#[0-9]+\s+DONE|Done)' "$work/log" | tail -n 1 || true
  fi
  rm -rf "$work"
done
exit "$failed"
