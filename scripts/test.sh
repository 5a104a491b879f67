#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal
# build, the same suite under address and undefined-behaviour sanitizers, and
# a short run of each fuzz target when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

korvane_ensure_packages "${korvane_packages[@]}" xvfb xauth
jobs=$(korvane_jobs)

echo "== build"
korvane_configure build
cmake --build build -j"$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== tests under sanitizers"
korvane_configure build-asan -DKORVANE_SANITIZE=ON
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 600 -LE nosanitize)

if command -v clang++ >/dev/null 2>&1; then
    echo "== fuzzing"
    CC=clang CXX=clang++ korvane_configure build-fuzz -DKORVANE_FUZZ=ON -DKORVANE_BUILD_GUI=OFF -DKORVANE_BUILD_TESTS=OFF
    cmake --build build-fuzz -j"$jobs"
    unset LSAN_OPTIONS
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    for fuzzer in build-fuzz/bin/fuzz_*; do
        [ -x "$fuzzer" ] || continue
        corpus="build-fuzz/corpus/$(basename "$fuzzer")"
        mkdir -p "$corpus"
        seeds="tests/fuzz/seeds/$(basename "$fuzzer")"
        [ -d "$seeds" ] || seeds=""
        artifacts="build-fuzz/artifacts/$(basename "$fuzzer")/"
        mkdir -p "$artifacts"
        echo "-- $(basename "$fuzzer")"
        # A crash leaves its input in $artifacts; the pipeline fails with the fuzzer.
        if ! "$fuzzer" -max_total_time="${KORVANE_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" $seeds 2>&1 | tail -n 12; then
            echo "fuzzer $(basename "$fuzzer") failed; inputs in $artifacts"
            exit 1
        fi
    done
else
    echo "== fuzzing skipped: no clang++"
fi
echo "== all tests passed"
