#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal
# build, a syntax check of the Windows sources with mingw-w64, the same suite
# under address and undefined-behaviour sanitizers, and a short run of each
# fuzz target with clang's libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

# Fuzzing is skipped only where its packages are missing and cannot be
# installed; as root a failed install fails the run.
fuzzing=yes
if [ "$(id -u)" -eq 0 ]; then
    korvane_ensure_packages "${korvane_packages[@]}" "${korvane_windows_packages[@]}" xvfb xauth \
        "${korvane_fuzz_packages[@]}"
else
    korvane_ensure_packages "${korvane_packages[@]}" "${korvane_windows_packages[@]}" xvfb xauth
    korvane_ensure_packages "${korvane_fuzz_packages[@]}" 2>/dev/null || fuzzing=no
fi
jobs=$(korvane_jobs)
stage() { echo "== $1 ($(date +%T))"; }

# Each suite runs with a profile of its own, made here and removed at the
# end, so nothing of this machine's settings store, dialog history or caches
# can make a run pass or fail.
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
fresh_profile() {
    local root
    root=$(mktemp -d "$profiles/profile.XXXXXX")
    mkdir -p "$root/home" "$root/config" "$root/cache" "$root/data" "$root/runtime"
    chmod 700 "$root/runtime"
    export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" \
        XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/runtime"
}

# Line tables are enough for a test run's backtraces and build faster. The
# compile commands give the Windows check each folder's flags.
stage build
korvane_configure build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build -j"$jobs"
# Windows is the target, but a Linux build never compiles its system sources
# and Q_OS_WIN branches; any diagnostic fails the run.
stage "Windows sources (mingw-w64 syntax check)"
cmake -DBUILD_DIR=build -DJOBS="$jobs" -P scripts/windows-check.cmake
stage tests
fresh_profile
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)

stage "tests under sanitizers"
korvane_configure build-asan -DKORVANE_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
fresh_profile
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 600 -LE nosanitize)

if [ "$fuzzing" = yes ]; then
    stage fuzzing
    fresh_profile
    CC=clang CXX=clang++ korvane_configure build-fuzz -DKORVANE_FUZZ=ON -DKORVANE_BUILD_GUI=OFF -DKORVANE_BUILD_TESTS=OFF
    cmake --build build-fuzz -j"$jobs"
    unset LSAN_OPTIONS
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    # The fuzzers run side by side, each for a bounded time; a crash leaves
    # its input in build-fuzz/artifacts/<fuzzer>/ and fails the run.
    pids=()
    names=()
    for fuzzer in build-fuzz/bin/fuzz_*; do
        [ -x "$fuzzer" ] || continue
        name=$(basename "$fuzzer")
        corpus="build-fuzz/corpus/$name"
        artifacts="build-fuzz/artifacts/$name/"
        mkdir -p "$corpus" "$artifacts"
        seeds="tests/fuzz/seeds/$name"
        [ -d "$seeds" ] || seeds=""
        "$fuzzer" -max_total_time="${KORVANE_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" $seeds > "build-fuzz/$name.log" 2>&1 &
        pids+=($!)
        names+=("$name")
    done
    failed=0
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "-- ${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/${names[$i]}.log")"
        else
            echo "-- ${names[$i]} failed; inputs in build-fuzz/artifacts/${names[$i]}/"
            tail -n 40 "build-fuzz/${names[$i]}.log"
            failed=1
        fi
    done
    [ "$failed" -eq 0 ] || exit 1
else
    echo "== fuzzing skipped: clang and libFuzzer are missing and packages cannot be installed here (not root)"
fi
stage "all tests passed"
