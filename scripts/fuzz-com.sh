#!/usr/bin/env bash
# Fuzzes the discovery announce decoder with libFuzzer (clang, address and
# undefined-behaviour sanitizers) for a bounded time. Not part of ctest.
#
#   scripts/fuzz-com.sh [SECONDS]    default 60
set -euo pipefail
ROOT_DIR=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
OUT=${CARDELA_FUZZ_DIR:-$ROOT_DIR/build-fuzz}
mkdir -p "$OUT/corpus-nddp"

for tool in clang++ pkg-config; do
    command -v "$tool" >/dev/null || { echo "fuzz-com: $tool is missing (apt-get install clang libclang-rt-dev pkg-config)" >&2; exit 2; }
done

# Seeds: a complete announce, a request and a set-offline request.
printf '$DDPIAH\x07\x08\x0a\x4d\x00\x02\xc0\xa8\x01\x01\x00\x00\x34\x12\x05Stage\x02t2\x00\x02t3\x05SkuaL\x01\x00\x03\x01\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00' \
    > "$OUT/corpus-nddp/announce"
printf '$DDPWUC\0\0\0\0\0\0\0\0' > "$OUT/corpus-nddp/request"
printf '$DDPSETOFFLINE!' > "$OUT/corpus-nddp/offline"

# shellcheck disable=SC2046
clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ROOT_DIR/com" $(pkg-config --cflags Qt5Core Qt5Network) \
    "$ROOT_DIR/tests/com/fuzz/fuzz_nddpmessage.cpp" "$ROOT_DIR/com/nddpmessage.cpp" \
    $(pkg-config --libs Qt5Core Qt5Network) -o "$OUT/fuzz_nddpmessage"

cd "$OUT"
exec ./fuzz_nddpmessage -max_total_time="$SECONDS_TO_RUN" -max_len=1024 -print_final_stats=1 corpus-nddp
