#!/usr/bin/env bash
# Checks the release build (make build PROFILE=release): no automation support and no test hooks,
# the usual ELF hardening, no debug information, and that it starts far enough to run the page.
# Usage: tools/check-release.sh [build folder] [front-end folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
dist=${2:-$root/dist-release}
bin=$build/quorivo-desktop
failed=0
fail() {
  echo "release check: $*" >&2
  failed=1
}

[[ -x $bin ]] || { echo "release check: $bin is missing (make build PROFILE=release)" >&2; exit 1; }

dynsyms=$(nm -D "$bin")
if grep -qi automation <<<"$dynsyms"; then
  fail "automation among the dynamic symbols: $(grep -i automation <<<"$dynsyms" | tr -s ' ' | paste -sd, -)"
fi
for hook in QUORIVO_E2E_ --automation; do
  if grep -qaF -- "$hook" "$bin"; then fail "the executable still holds the test hook text '$hook'"; fi
done
if grep -rqF __quorivoAutomation "$dist"; then fail "the front end in $dist still holds the automation hook"; fi
if [[ -d $build/generated ]] && ! grep -q "automation_supported = false" "$build/generated/build_settings.hpp"; then
  fail "built with automation support"
fi
if find "$build" -name '*_tests' -type f -perm -u+x | grep -q .; then fail "test executables were built"; fi

dynamic=$(readelf -d "$bin")
grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "no BIND_NOW (full RELRO)"
readelf -lW "$bin" | grep -q GNU_RELRO || fail "no GNU_RELRO segment"
grep -q ' __stack_chk_fail' <<<"$dynsyms" || fail "no stack protector (__stack_chk_fail)"
grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$dynsyms" || fail "no fortified calls (*_chk)"
if readelf -SW "$bin" | grep -Eq '\.(z?debug_|gdb_index)'; then fail "debug information present"; fi

# It starts: the host's start-up line, then the page's first line through the bridge. The hosted
# sign-in service is out of reach here, so nothing further is expected.
data=$(mktemp -d)
log_file="$data/com.quorivo.veska-desktop/logs/Quorivo VESKA.log"
XDG_DATA_HOME=$data "$bin" >"$data/stdout" 2>"$data/stderr" &
pid=$!
started=0
for _ in $(seq 1 600); do
  if [[ -f $log_file ]] && grep -q 'Quorivo startup complete$' "$log_file" &&
    grep -q '\[App\] Bootstrap started$' "$log_file"; then
    started=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if ((started == 0)); then
  fail "did not log 'Quorivo startup complete' and '[App] Bootstrap started' within 60 s"
  cat "$data/stdout" "$data/stderr" "$log_file" 2>/dev/null | tail -n 30 >&2 || true
fi
rm -rf "$data"

if ((failed)); then exit 1; fi
echo "release check: no automation or test hooks, hardened (BIND_NOW, GNU_RELRO, stack protector, fortified), no debug info, starts"
