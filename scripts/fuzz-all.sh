#!/usr/bin/env bash
# Builds a libFuzzer target per parser with clang (address and
# undefined-behaviour sanitizers) in build-fuzz/ and runs each for a bounded
# time, printing its execution count. Not part of ctest. Nothing is networked,
# but a target that builds the whole system would start its network: every
# target runs inside a private network namespace (loopback only).
#
#   scripts/fuzz-all.sh [SECONDS per target, default 60] [target...]
# A crash leaves its input as build-fuzz/<target>/crash-*; the status is 1.
set -euo pipefail
source "$(dirname "$0")/common.sh"
SECONDS_PER_TARGET=${1:-60}
shift || true
OUT=${CARDELA_FUZZ_DIR:-$ROOT_DIR/build-fuzz}
TARGETS=(fuzz_frames fuzz_nddpmessage fuzz_presetdata fuzz_groupsmetadata fuzz_outputsmetadata
         fuzz_machinemetadata fuzz_jsonfile fuzz_sessionentries fuzz_configfile fuzz_versionjson
         fuzz_eqfile fuzz_presetbank fuzz_firmwareimage fuzz_oscrequest)
[ $# -gt 0 ] && TARGETS=("$@")

CARDELA_PACKAGES+=(clang libclang-rt-14-dev)
ensure_packages
require_private_netns

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$ROOT_DIR" -B "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCARDELA_BENCHMARKS=OFF -DCARDELA_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$OUT" -j "$(nproc)" --target "${TARGETS[@]}"

# Seeds, so mutations start from well-formed input.
seed() { mkdir -p "$OUT/$1/corpus"; printf "$3" > "$OUT/$1/corpus/$2"; }
seed fuzz_nddpmessage announce '$DDPIAH\x07\x08\x0a\x4d\x00\x02\xc0\xa8\x01\x01\x00\x00\x34\x12\x05Stage\x02t2\x00\x02t3\x05SkuaL\x01\x00\x03\x01\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00'
seed fuzz_nddpmessage offline '$DDPSETOFFLINE!'
seed fuzz_presetdata gain-mute '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x00\x01\x00\x02\x00\xfd\xa8\x02\x00\x01\xad'
seed fuzz_frames report '\x00\x64\x00\x01\x00\x02\x00\x00\x00\x02\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed fuzz_jsonfile object '{"handle": 100, "model_name": "Pelion", "name": "Proc"}'
seed fuzz_sessionentries machine '[{"handle": 100, "model_name": "Pelion", "name": "Proc", "in/1/gain": -3.5, "out/2/mute": true}, {"index": 1, "name": "Front", "members": [{"handle": 100, "input": 1}]}]'
seed fuzz_configfile plain '\x00{"model_name": "Pelion", "in/1/gain": 1.5, "outputs_metadata": {"preset_ids": [1, 2], "sync_ids": [0, 1]}}'
seed fuzz_oscrequest group '\x00/vossa/group/1/mute\x00,T\x00\x00'
seed fuzz_oscrequest subscribe '\x01/vossa/subscribe\x00\x00\x00\x00,si\x00/vossa/machine/*/in/1/mute\x00\x00\x00\x00\x00\x05'
seed fuzz_oscrequest set '\x00/vossa/machine/65536/out/3/gain\x00,f\x00\x00\xc0\xc0\x00\x00'
seed fuzz_versionjson version '{"version": 1.8, "sub_version": 11}'
seed fuzz_eqfile input '\x00{"EQ_params": {"eq/1/gain": 3.5, "eq/1/freq": 1000, "eq/1/width": 1, "high_pass/freq": 80, "low_shelf/1/slope": 6}}'
seed fuzz_eqfile output '\x0a{"EQ_params": {"eq/2/gain": -4, "eq/2/freq": 250, "high_shelf/1/gain": 2}}'
seed fuzz_eqfile group '\x04{"EQ_params": {"eq/1/gain": 1, "eq/1/freq": 99}}'
seed fuzz_presetbank bank '\x00{"preset/1/preset_name": "FLAT", "preset/1/flags": 7, "preset/1/out_count": 2, "preset/1/data": {"firmware_version": 1391, "model_number": 2746, "oem_name": "Vossa", "outputs": {"[01]": {"delay": 0.01, "eq/1/gain": 2, "out_gain_oem": 3, "limiter/vx_threshold": 4}, "[02]": {"mute": true}}}}'
seed fuzz_presetbank amplifier '\x04{"preset/2/out_count": 1, "preset/2/data": {"model_number": 1, "outputs": {"[1]": {"limiter/vx_threshold_hide": true}}}}'
seed fuzz_firmwareimage image 'VCFWPelion\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\xb6\x00\x00\x00\x04\x00\x00\x00\x00abcd'

status=0
for target in "${TARGETS[@]}"; do
    dir=$OUT/$target
    mkdir -p "$dir/corpus"
    echo "== $target for ${SECONDS_PER_TARGET}s"
    if ! (cd "$dir" && in_private_netns env QT_QPA_PLATFORM=offscreen HOME="$dir" XDG_CONFIG_HOME="$dir/.config" \
            ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "$OUT/tests/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=4096 -timeout=20 \
            -rss_limit_mb=2048 -print_final_stats=1 corpus > "$dir/fuzz.log" 2>&1); then
        echo "$target FAILED: see $dir/fuzz.log and $dir/crash-*"
        status=1
    fi
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$dir/fuzz.log" | sed "s/^/$target /" || true
done
exit $status
