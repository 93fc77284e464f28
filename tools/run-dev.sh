#!/usr/bin/env bash
# `make run`: starts the local development services, then the app; stops the services when the app ends.
set -euo pipefail
build_dir=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The services run as direct children (node, not an npx wrapper) so that stopping them reaches them.
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [[ -f devservices/auth/server.ts ]]; then
  node --import tsx devservices/auth/server.ts --cert-dir build/dev-ca &
  pids+=($!)
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/4431) 2>/dev/null; then break; fi
    sleep 0.1
  done
fi

# The local backend keeps its posts and notifications in build/dev-backend/backend.sqlite across runs
# (seeded when new; delete the file, or run the server with --reset, to start afresh).
if [[ -f devservices/backend/server.ts ]]; then
  node --import tsx devservices/backend/server.ts --cert-dir build/dev-ca --data build/dev-backend/backend.sqlite &
  pids+=($!)
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/4433) 2>/dev/null; then break; fi
    sleep 0.1
  done
fi

app=("$root/$build_dir/quorivo-desktop")
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no display found; running the app under Xvfb (a virtual display nobody sees)."
  xvfb-run -a -s "-screen 0 1920x1200x24" "${app[@]}"
else
  "${app[@]}"
fi
