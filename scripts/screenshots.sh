#!/usr/bin/env bash
# Regenerates the README's pictures: builds, then runs the real main window
# against the three simulated devices of ./run (in a private network
# namespace, under Xvfb) and saves docs/screenshot*.png.
set -euo pipefail
source "$(dirname "$0")/common.sh"

require_private_netns before-packages
ensure_packages
build_all >/dev/null

out="$ROOT_DIR/docs"
mkdir -p "$out"
runtime=$(mktemp -d /tmp/cardela-shots.XXXXXX)
trap 'rm -rf "$runtime"' EXIT
in_private_netns env HOME="$runtime" XDG_RUNTIME_DIR="$runtime" XDG_CACHE_HOME="$runtime/.cache" \
    xvfb-run -a -s "-screen 0 1600x900x24" \
    bash "$ROOT_DIR/scripts/demo.sh" "$BUILD_DIR/tests/ui/ui-screenshots" "$out"
# The tuning view and the mixer again at the 150 % interface size, with a
# settings store of their own.
scaled="$runtime/scaled"
mkdir -p "$scaled"
in_private_netns env HOME="$scaled" XDG_RUNTIME_DIR="$scaled" XDG_CACHE_HOME="$scaled/.cache" \
    QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 2400x1400x24" \
    bash "$ROOT_DIR/scripts/demo.sh" "$BUILD_DIR/tests/ui/ui-screenshots" "$out" --scaled -150
