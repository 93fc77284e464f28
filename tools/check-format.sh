#!/usr/bin/env bash
# Checks every C++ file of the repository against .clang-format (clang-format-19 reads C++23);
# `tools/check-format.sh --fix` rewrites them instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${CLANG_FORMAT:-clang-format-19}
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc')
if [[ ${1:-} == --fix ]]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
if ! "$tool" --dry-run --Werror "${files[@]}"; then
  echo "format: run tools/check-format.sh --fix" >&2
  exit 1
fi
echo "format: ${#files[@]} C++ files match .clang-format"
