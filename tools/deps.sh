#!/usr/bin/env bash
# Installs the Debian packages the build and tests need; does nothing for those already present.
set -euo pipefail
missing=()
for p in "$@"; do
  # Node and npm may come from elsewhere on the machine; only install them when absent.
  if [[ $p == nodejs ]] && command -v node >/dev/null; then continue; fi
  if [[ $p == npm ]] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "deps: all Debian packages present"
  exit 0
fi
echo "deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) != 0 ]]; then SUDO="sudo"; fi
if [[ -z $(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial -e auxfiles) ]]; then
  $SUDO apt-get update
fi
if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
