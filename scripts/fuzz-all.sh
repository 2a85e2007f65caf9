#!/usr/bin/env bash
# Builds a libFuzzer target per parser with clang (address and
# undefined-behaviour sanitizers) in build-fuzz/ and runs each, printing its
# execution count. Not part of ctest. Nothing is networked, but a target that
# builds the whole system would start its network: every target runs inside a
# private network namespace (loopback only).
#
#   scripts/fuzz-all.sh [SECONDS per target, default 60] [target...]
#   scripts/fuzz-all.sh --runs N [--jobs J] [target...]
#
# With --runs (or RUNS=N) each target runs until it has executed N inputs
# (a campaign: --runs 10000000), whatever the time. --jobs (or JOBS=J) runs J
# targets at a time (default 1). Run it under `nice -n 19` on a shared machine.
# Each target keeps its corpus in build-fuzz/<target>/corpus, so a later run
# goes on from what the earlier ones found. At the end a table lists each
# target's executions, time, rate, peak memory and result; the rows are also
# appended to build-fuzz/campaign.tsv.
# A crash or leak leaves its input as build-fuzz/<target>/crash-* (or leak-*,
# oom-*, timeout-*) and the status is 1. After its run each target executes
# its whole corpus once more with full stacks, for leaks (build-fuzz/<target>/
# leaks.log).
set -euo pipefail
source "$(dirname "$0")/common.sh"
SECONDS_PER_TARGET=60
RUNS=${RUNS:-}
JOBS=${JOBS:-1}
while [ $# -gt 0 ]; do
    case $1 in
    --runs) RUNS=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    [0-9]*) SECONDS_PER_TARGET=$1; shift ;;
    *) break ;;
    esac
done
OUT=${CARDELA_FUZZ_DIR:-$ROOT_DIR/build-fuzz}
TARGETS=(fuzz_frames fuzz_nddpmessage fuzz_presetdata fuzz_groupsmetadata fuzz_outputsmetadata
         fuzz_machinemetadata fuzz_jsonfile fuzz_sessionentries fuzz_configfile fuzz_versionjson
         fuzz_eqfile fuzz_presetbank fuzz_firmwareimage fuzz_oscrequest)
[ $# -gt 0 ] && TARGETS=("$@")

CARDELA_PACKAGES+=(clang libclang-rt-14-dev)
require_private_netns before-packages
ensure_packages

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$ROOT_DIR" -B "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCARDELA_BENCHMARKS=OFF -DCARDELA_FUZZERS=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$OUT" -j "$(nproc)" --target "${TARGETS[@]}" >"$OUT/build.log" || { tail -30 "$OUT/build.log"; exit 1; }

# Seeds, so mutations start from well-formed input.
seed() { mkdir -p "$OUT/$1/corpus"; printf "$3" > "$OUT/$1/corpus/$2"; }
seed fuzz_nddpmessage announce '$DDPIAH\x07\x08\x0a\x4d\x00\x02\xc0\xa8\x01\x01\x00\x00\x34\x12\x05Stage\x02t2\x00\x02t3\x05SkuaL\x01\x00\x03\x01\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00'
seed fuzz_nddpmessage offline '$DDPSETOFFLINE!'
seed fuzz_presetdata gain-mute '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x00\x01\x00\x02\x00\xfd\xa8\x02\x00\x01\xad'
seed fuzz_frames report '\x00\x64\x00\x01\x00\x02\x00\x00\x00\x02\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed fuzz_jsonfile object '{"handle": 100, "model_name": "Pelion", "name": "Proc"}'
seed fuzz_sessionentries machine '[{"handle": 100, "model_name": "Pelion", "name": "Proc", "in/1/gain": -3.5, "out/2/mute": true}, {"handle": 102, "model_name": "ArcoL", "out/1/gain": -1}]'
seed fuzz_sessionentries group '[{"meta": {"index": 1, "position": [10, 20], "members": [[100, 1], [102, 0]]}, "parameters": {"name": "Front", "gain": -2}}]'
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

# Leaks are looked for after the run, not during it: libFuzzer's check after
# each input that kept memory runs the input again and then a full leak scan,
# and a target that keeps state between inputs (machines, a system) keeps
# memory on most inputs, so the scans took most of its time. After the run,
# the leak pass runs every corpus input once more with full stacks (Debian's Qt
# has no frame pointers, so fast stacks end at Qt's first frame) and the
# suppressions of the sanitizer build (Qt's JSON parser leak among them).
# The quarantine is kept small (freed memory is reused after 16 MB rather than
# 256 MB): with the default every input touched fresh pages, and the page
# faults cost more than the parsing. Use after free within an input is still
# caught.
supp=$ROOT_DIR/scripts/sanitizers
fuzz_env=(QT_QPA_PLATFORM=offscreen
    ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16:malloc_context_size=10
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp)

# One target, to its time or its count; its row of the table in $dir/result.
run_target() {
    local target=$1 dir=$OUT/$1 limit rc=0 start end
    mkdir -p "$dir/corpus"
    if [ -n "$RUNS" ]; then limit=(-runs="$RUNS"); else limit=(-max_total_time="$SECONDS_PER_TARGET"); fi
    start=$(date +%s)
    (cd "$dir" && in_private_netns env "${fuzz_env[@]}" HOME="$dir" XDG_CONFIG_HOME="$dir/.config" \
        "$OUT/tests/fuzz/$target" "${limit[@]}" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -detect_leaks=0 -print_final_stats=1 corpus > "$dir/fuzz.log" 2>&1) || rc=$?
    # libFuzzer's status when it was stopped (SIGINT, SIGTERM): no finding, counts kept.
    local interrupted=
    [ "$rc" = 72 ] && interrupted=1 rc=0
    # The leak pass: every corpus input once more, with full stacks; leaks show at the exit.
    if [ "$rc" = 0 ]; then
        (cd "$dir" && in_private_netns env "${fuzz_env[@]}" HOME="$dir" XDG_CONFIG_HOME="$dir/.config" \
            ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
            LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
            "$OUT/tests/fuzz/$target" -runs=0 -max_len=4096 -timeout=60 corpus > "$dir/leaks.log" 2>&1) || rc=$?
        [ "$rc" = 0 ] || cat "$dir/leaks.log" >> "$dir/fuzz.log"
    fi
    end=$(date +%s)
    local execs rate rss result=ok
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/fuzz.log" | tail -1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$dir/fuzz.log" | tail -1)
    if [ "$rc" != 0 ]; then
        result="FAILED ($(grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+|deadly signal|timeout|out-of-memory' "$dir/fuzz.log" || echo "exit $rc"))"
    elif [ -n "$interrupted" ]; then
        result="stopped early, no finding"
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "${execs:-0}" "$((end - start))" "${rate:-0}" "${rss:-0}" "$result" \
        > "$dir/result"
    echo "== $target: ${execs:-0} executions in $((end - start)) s, $result"
    [ "$rc" = 0 ]
}

echo "== ${#TARGETS[@]} targets, $([ -n "$RUNS" ] && echo "$RUNS executions" || echo "${SECONDS_PER_TARGET}s") each, $JOBS at a time"
status=0
running=0
for target in "${TARGETS[@]}"; do
    rm -f "$OUT/$target/result"
    if [ "$running" -ge "$JOBS" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done

{
    printf '%-22s %12s %8s %9s %8s  %s\n' target executions seconds exec/s rss_mb result
    for target in "${TARGETS[@]}"; do
        [ -f "$OUT/$target/result" ] || continue
        IFS=$'\t' read -r t e sec r m res < "$OUT/$target/result"
        printf '%-22s %12s %8s %9s %8s  %s\n' "$t" "$e" "$sec" "$r" "$m" "$res"
        printf '%s\t%s\n' "$(date -u +%FT%TZ)" "$(cat "$OUT/$target/result")" >> "$OUT/campaign.tsv"
    done
} | tee "$OUT/summary.txt"
[ "$status" = 0 ] || echo "Findings: see build-fuzz/<target>/fuzz.log and the crash-*/leak-* inputs beside it."
exit $status
