#!/usr/bin/env bash
# Compiles windows/quorivo-desktop.rc with the MinGW resource compiler and checks the values of
# its version block, icon group and manifest (they cannot be linked into an executable here).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
windres="${WINDRES:-x86_64-w64-mingw32-windres}"
command -v "$windres" >/dev/null || { echo "$windres not found (Debian: binutils-mingw-w64-x86-64)" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The plain C preprocessor: the MinGW compiler is not needed for a resource script.
compile() {
  local rc="$1" format="$2" out="$3"
  (cd "$(dirname "$rc")" && "$windres" --preprocessor=cpp --preprocessor-arg=-xc \
    --preprocessor-arg=-DRC_INVOKED -O "$format" -i "$(basename "$rc")" -o "$out")
}

rc="$root/windows/quorivo-desktop.rc"
compile "$rc" res "$tmp/quorivo-desktop.res"
# The object form is what a Windows link would take: it must hold a resource section.
compile "$rc" coff "$tmp/quorivo-desktop.o"
x86_64-w64-mingw32-objdump -h "$tmp/quorivo-desktop.o" | grep -q '\.rsrc' ||
  { echo "no .rsrc section in the compiled resources" >&2; exit 1; }

check() { node "$root/tools/check-windows-resources.mjs" "$1" "$root/icons" "$root/windows/quorivo-desktop.manifest"; }

# The checker must notice a wrong value: a script with another company name has to fail.
cp "$root/windows/quorivo-desktop.manifest" "$tmp/"
mkdir -p "$tmp/windows" && mv "$tmp/quorivo-desktop.manifest" "$tmp/windows/"
sed 's/"CompanyName", "quorivo"/"CompanyName", "someone else"/' "$rc" > "$tmp/windows/quorivo-desktop.rc"
ln -s "$root/icons" "$tmp/icons"
compile "$tmp/windows/quorivo-desktop.rc" res "$tmp/altered.res"
if check "$tmp/altered.res" > "$tmp/altered.log"; then
  echo "the resource checker accepted a wrong company name" >&2
  exit 1
fi
grep -q '^not ok - string table values' "$tmp/altered.log" ||
  { echo "the resource checker failed an altered script for the wrong reason" >&2; cat "$tmp/altered.log" >&2; exit 1; }

check "$tmp/quorivo-desktop.res"
