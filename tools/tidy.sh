#!/usr/bin/env bash
# Runs clang-tidy-19 with the checked-in .clang-tidy over the repository's own C++ sources, using
# the compile database of a configured build (tools/tidy.sh [build-dir], default build/), JOBS files
# at a time. Generated sources (under the build folder) and system headers are left out; any finding
# fails the run. Files this build does not compile (the fuzz targets outside the fuzz build) are
# skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=${CLANG_TIDY:-clang-tidy-19}
jobs=${JOBS:-$(nproc)}
db=$build/compile_commands.json
[[ -f $db ]] || { echo "tidy: no $db (configure the build first: make host)" >&2; exit 1; }
cd "$root"

# The sources the build compiles, among the repository's own (tracked or new, not ignored).
declare -A compiled
while read -r f; do compiled[$f]=1; done < <(grep -o '"file": *"[^"]*"' "$db" | sed 's/^"file": *"\(.*\)"$/\1/')
files=()
while read -r f; do
  if [[ -n ${compiled[$root/$f]:-} ]]; then files+=("$f"); fi
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp')
((${#files[@]} > 0)) || { echo "tidy: no sources found in $db" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Headers count only when they are the project's own: the build folder also has a src/ below it.
export tool build out header_filter="^$root/(src|tools|bench)/"
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c '
  log="$out/$(echo "{}" | tr / _).log"
  "$tool" -p "$build" --quiet --header-filter="$header_filter" "{}" >"$log" 2>&1 || touch "$log.failed"'

failed=0
for f in "$out"/*.failed; do
  [[ -e $f ]] || continue
  failed=1
  # A run that failed without a finding (a crash, a broken command): show all it said.
  grep -qE ': (warning|error): ' "${f%.failed}" || cat "${f%.failed}" >&2
done
# A header included by many sources is reported once per source: print each finding once.
findings=$(cat "$out"/*.log | grep -E ': (warning|error): ' | sed "s|^$root/||" | sort -u || true)
if [[ -n $findings ]]; then
  printf '%s\n' "$findings" >&2
  echo "tidy: $(grep -c . <<<"$findings") finding(s) in ${#files[@]} files" >&2
  exit 1
fi
((failed == 0)) || { echo "tidy: clang-tidy failed" >&2; exit 1; }
echo "tidy: ${#files[@]} C++ files pass .clang-tidy"
