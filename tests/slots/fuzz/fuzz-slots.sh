#!/usr/bin/env bash
# Builds the slot record decoders with libFuzzer and the address and
# undefined-behaviour sanitizers, then runs each target for a bounded time.
# Usage: tests/slots/fuzz/fuzz-slots.sh [seconds per target, default 60]
set -euo pipefail
SECONDS_PER_TARGET=${1:-60}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
OUT=${CARDELA_FUZZ_DIR:-$ROOT/build/fuzz-slots}
CXX=${CXX_FUZZ:-clang++-14}
mkdir -p "$OUT"

FLAGS=(-std=c++17 -g -O1 -fPIC -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT/slots" $(pkg-config --cflags Qt5Core))
LIBS=($(pkg-config --libs Qt5Core))

# The slots library has no moc-generated code, so its sources build directly.
objs=()
for src in "$ROOT"/slots/*.cpp; do
    obj="$OUT/$(basename "${src%.cpp}").o"
    if [ ! -e "$obj" ] || [ "$src" -nt "$obj" ]; then
        "$CXX" "${FLAGS[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -c "$src" -o "$obj"
    fi
    objs+=("$obj")
done

status=0
for target in presetdata groupsmetadata outputsmetadata machinemetadata; do
    bin="$OUT/fuzz_$target"
    "$CXX" "${FLAGS[@]}" "$HERE/fuzz_$target.cpp" "${objs[@]}" "${LIBS[@]}" -o "$bin"
    corpus="$OUT/corpus_$target"
    mkdir -p "$corpus"
    if [ "$target" = presetdata ]; then
        # Valid records to start from, so mutations get past the checksum:
        # input 1 gain and mute with a checksum, and output 1 name without one.
        printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x00\x01\x00\x02\x00\xfd\xa8\x02\x00\x01\xad' \
            > "$corpus/seed-gain-mute"
        printf '\x00\x01\x00\x02Vossa\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x80\x00\x01\x13\x01\x00\x00\x09Top\x00\x00\x00\x00\x00\x00\x00' \
            > "$corpus/seed-output-name"
    fi
    echo "== fuzz_$target for ${SECONDS_PER_TARGET}s"
    if ! (cd "$OUT" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "$bin" -max_total_time="$SECONDS_PER_TARGET" -max_len=4096 -print_final_stats=1 "$corpus" \
            > "$OUT/fuzz_$target.log" 2>&1); then
        echo "fuzz_$target FAILED, see $OUT/fuzz_$target.log"
        status=1
    fi
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$OUT/fuzz_$target.log" || true
done
exit $status
