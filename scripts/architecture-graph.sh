#!/usr/bin/env bash
# Draws docs/architecture.svg, the picture in docs/ARCHITECTURE.md: the
# libraries and programs and the links between them as the build declares
# them (cmake --graphviz), drawn by graphviz's dot. Tests, benchmarks, Qt and
# the system libraries are left out, and so is a link another path already
# implies (tred), so the layers show. Run it after changing a
# target_link_libraries; it configures a build of its own and changes
# nothing else.
#
#   scripts/architecture-graph.sh [OUTPUT, default docs/architecture.svg]
set -euo pipefail
source "$(dirname "$0")/common.sh"
OUTPUT=${1:-$ROOT_DIR/docs/architecture.svg}

# Only for the picture: not something ./test needs.
ensure_packages graphviz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
cat > "$work/build/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_GRAPH_NAME "Vossa Cardela")
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
set(GRAPHVIZ_CUSTOM_TARGETS OFF)
OPTIONS
cmake -S "$ROOT_DIR" -B "$work/build" -DBUILD_TESTING=OFF -DCARDELA_BENCHMARKS=OFF \
    --graphviz="$work/cardela.dot" >"$work/cmake.log" 2>&1 || { tail -20 "$work/cmake.log"; exit 1; }

# The legend cmake adds is left out; the libraries read with their folder's
# name (cardela_machine: machine/).
sed -e '/subgraph clusterLegend/,/^}/d' \
    -e 's/label = "cardela_\([a-z]*\)"/label = "\1\/"/' \
    -e 's/^digraph "\(.*\)" {/digraph "\1" {\n    rankdir = TB; node [fontname = "Liberation Sans", fontsize = 11];/' \
    "$work/cardela.dot" >"$work/layers.dot"
tred "$work/layers.dot" | dot -T"${OUTPUT##*.}" -o "$OUTPUT"
echo "wrote $OUTPUT"
