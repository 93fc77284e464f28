#!/usr/bin/env bash
# Renders the artwork in art/ into the committed pictures: the front end's logos and onboarding
# pictures, and the application icons (PNG, ICO, ICNS). Needs rsvg-convert (librsvg2-bin),
# ImageMagick and node; builds need none of them, since the results are committed.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
art="$root/art"
convert="${CONVERT:-/usr/bin/convert}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# render SVG WIDTH HEIGHT OUT [rgb]: exact pixel size, no ancillary chunks (so output is
# reproducible), best zlib level; opaque pictures are stored without alpha.
render() {
  local svg="$1" width="$2" height="$3" out="$4" kind="${5:-rgba}"
  rsvg-convert -w "$width" -h "$height" "$art/$svg" -o "$tmp/render.png"
  local format=PNG32
  [[ "$kind" == rgb ]] && format=PNG24
  "$convert" "$tmp/render.png" -define png:exclude-chunk=all -define png:compression-level=9 \
    "$format:$out"
  local size
  size="$("$convert" "$out" -format '%wx%h' info:)"
  [[ "$size" == "${width}x${height}" ]] || { echo "$out is $size, not ${width}x${height}" >&2; exit 1; }
}

images="$root/frontend/public/images"
onboarding="$root/frontend/public/onboarding"
icons="$root/icons"
mkdir -p "$images" "$onboarding" "$icons"

render mark.svg 1024 1024 "$images/icon.png"
render logo-horizontal.svg 2000 1024 "$images/quorivo-horizontal.png"
for name in sessions modes review; do
  render "onboarding-$name.svg" 3500 3000 "$onboarding/$name.png" rgb
done
for name in progress updates start; do
  render "onboarding-$name.svg" 2000 3000 "$onboarding/$name.png" rgb
done

# Up to 32 pixels the simplified mark reads better than the full one.
for size in 16 24 32; do render mark-small.svg "$size" "$size" "$tmp/$size.png"; done
for size in 48 64 128 256 512 1024; do render mark.svg "$size" "$size" "$tmp/$size.png"; done
cp "$tmp/32.png" "$icons/32x32.png"
cp "$tmp/128.png" "$icons/128x128.png"
cp "$tmp/256.png" "$icons/128x128@2x.png"
# The Windows icon group: 32 first, as the window icon is that same picture.
node "$root/tools/icons/pack-icons.mjs" ico "$icons/icon.ico" \
  "$tmp/32.png" "$tmp/16.png" "$tmp/24.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png"
node "$root/tools/icons/pack-icons.mjs" icns "$icons/icon.icns" \
  "icp4=$tmp/16.png" "icp5=$tmp/32.png" "ic07=$tmp/128.png" "ic08=$tmp/256.png" \
  "ic09=$tmp/512.png" "ic10=$tmp/1024.png"
echo "artwork written to $images, $onboarding and $icons"
