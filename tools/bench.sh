#!/usr/bin/env bash
# `make bench`: every benchmark prints its figures; none of them pass or fail.
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
run() {
  echo
  echo "=== $*"
  "$@" || echo "(benchmark exited with $?)"
}
run "$build/bench/quorivo_assets_bench"
run "$build/bench/quorivo_proxy_bench"
run "$build/bench/quorivo_bridge_bench"
run npx tsx bench/practice.bench.ts
run npx tsx bench/db-persist.bench.ts
run npx tsx bench/progress-load.bench.ts
run npx tsx bench/startup.bench.ts "$build"
run tools/with-display.sh npx tsx bench/db-webview.bench.ts "$build"
run tools/with-display.sh npx tsx bench/practice-webview.bench.ts "$build"
run tools/with-display.sh npx tsx bench/progress-page.bench.ts "$build"
