#!/usr/bin/env bash
# Writes and verifies the same 128 KiB image on the pty simulator, once with
# the program (engine_runner: connect, flash with erase and verify) and once
# with Debian's stm32flash (-w -v), and prints the program's time as a ratio
# to stm32flash's. No wire delay: what is measured is each client's own
# cost per command. Goal: at most 1.0.
#
#   bench/uart_vs_stm32flash.sh <build dir> [rounds]
set -euo pipefail

build=$(cd "${1:?build dir}" && pwd)
rounds=${2:-7}
bin=$build/bin
shim=$build/lib/libkorvane_ptyshim.so
for f in "$bin/stm32_sim" "$bin/engine_runner" "$shim"; do
    [ -e "$f" ] || { echo "missing $f (build the project first)" >&2; exit 2; }
done
command -v stm32flash >/dev/null || { echo "stm32flash is missing" >&2; exit 2; }

work=$(mktemp -d)
simpid=
cleanup() {
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

head -c 131072 /dev/urandom >"$work/image.bin"

start_sim() {
    rm -f "$work/sim.out" "$work/flash.bin"
    "$bin/stm32_sim" --pid 0x410 --lines-socket "$work/lines.sock" --flash-out "$work/flash.bin" \
        >"$work/sim.out" &
    simpid=$!
    for _ in $(seq 100); do
        pty=$(sed -n 's/^pty //p' "$work/sim.out")
        [ -n "$pty" ] && return 0
        sleep 0.05
    done
    echo "stm32_sim did not start" >&2
    exit 1
}

stop_sim() {
    kill "$simpid"
    wait "$simpid" || true
    simpid=
    cmp -s "$work/flash.bin" "$work/image.bin" || { echo "$1: the flash does not hold the image" >&2; exit 1; }
}

now_ns() { date +%s%N; }

run_program() {
    start_sim
    local t0 t1
    t0=$(now_ns)
    LD_PRELOAD=$shim KORVANE_PTYSHIM_SOCKET=$work/lines.sock "$bin/engine_runner" \
        "connect $pty 115200" "flash $work/image.bin 0x08000000" >"$work/runner.out" ||
        { cat "$work/runner.out" >&2; exit 1; }
    t1=$(now_ns)
    stop_sim program
    echo $((t1 - t0))
}

run_stm32flash() {
    start_sim
    local t0 t1
    t0=$(now_ns)
    stm32flash -m 8n1 -b 115200 -w "$work/image.bin" -v "$pty" >"$work/stm32flash.out" 2>&1 ||
        { cat "$work/stm32flash.out" >&2; exit 1; }
    t1=$(now_ns)
    stop_sim stm32flash
    echo $((t1 - t0))
}

program_times=()
reference_times=()
for round in $(seq "$rounds"); do
    p=$(run_program)
    s=$(run_stm32flash)
    printf 'round %d: program %d ms, stm32flash %d ms\n' "$round" $((p / 1000000)) $((s / 1000000))
    program_times+=("$p")
    reference_times+=("$s")
done
# The best round of each shows what each client costs by itself; the
# median shows what a loaded machine makes of it.
printf '%s\n' "${program_times[@]}" >"$work/program.times"
printf '%s\n' "${reference_times[@]}" >"$work/reference.times"
awk 'FNR == 1 { f++ } { t[f, FNR] = $1; n[f] = FNR }
END {
    for (k = 1; k <= 2; k++) {
        c = n[k]
        for (i = 1; i <= c; i++) v[i] = t[k, i]
        for (i = 2; i <= c; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { x = v[j]; v[j] = v[j - 1]; v[j - 1] = x }
        best[k] = v[1]
        median[k] = c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
    }
    printf "128 KiB write+verify on the pty simulator, %d rounds\n", n[1]
    printf "best:   program %.3f s, stm32flash %.3f s\n", best[1] / 1e9, best[2] / 1e9
    printf "median: program %.3f s, stm32flash %.3f s\n", median[1] / 1e9, median[2] / 1e9
    printf "ratio program/stm32flash (best): %.3f (goal <= 1.0); median %.3f\n", best[1] / best[2], median[1] / median[2]
}' "$work/program.times" "$work/reference.times"
