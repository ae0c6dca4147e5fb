#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer included) and runs each for SECONDS, all at once
# on at most JOBS cores (default 4). New inputs go to build-fuzz/corpus/, the
# repository's seeds under tests/fuzz/corpus/ are only read. A crash leaves
# its input in build-fuzz/artifacts/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
if [[ ! "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
shift
targets=("$@")
((${#targets[@]})) || targets=(intelhex fpgaimage settings rtf configfile bitmap namelist)
jobs="${JOBS:-4}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DV7_FUZZ=ON -DV7_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/artifacts build-fuzz/logs
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-" \
        "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" >"build-fuzz/logs/$t.log" 2>&1 &
    pids+=($!)
    # No more fuzzers at once than cores allowed.
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
done
for t in "${targets[@]}"; do
    log="build-fuzz/logs/$t.log"
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    cov=$(grep -oE 'DONE[[:space:]]+cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    if grep -qE 'ERROR: (libFuzzer|AddressSanitizer)|runtime error:|SUMMARY: ' "$log"; then
        echo "$t: FINDING, see $log"
        status=1
    else
        echo "$t: ${runs:-?} executions, ${cov:-no coverage figures}"
    fi
done
exit $status
