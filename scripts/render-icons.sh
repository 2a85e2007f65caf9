#!/usr/bin/env bash
# Renders the desktop icons (app/desktop/icons/*.svg) into the PNG sizes the
# package installs next to the SVGs (app/desktop/icons/<size>/). Run it after
# changing a drawing and commit the PNGs; it needs rsvg-convert (librsvg2-bin).
set -euo pipefail
dir=$(cd "$(dirname "$0")/../app/desktop/icons" && pwd)
command -v rsvg-convert >/dev/null || { echo "$0: rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$dir/$size"
    for svg in "$dir"/*.svg; do
        name=$(basename "$svg" .svg)
        rsvg-convert -w "$size" -h "$size" -o "$dir/$size/$name.png" "$svg"
    done
done
echo "wrote the icons into $dir/<size>/"
