#!/usr/bin/env bash
# Build the benchmarks (Release) and run them all, one after the other
# (bench_tables and bench_hostile need iasl and acpiexec).
#   bench/run.sh [build dir] [extra Google Benchmark flags...]
# The figures land on the console and in <build dir>/bench-results.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORBISK_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target bench_scan bench_container bench_tables bench_find bench_hostile
export QT_QPA_PLATFORM=offscreen
{
    date -u
    "$build/bench/bench_scan" --benchmark_counters_tabular=true "$@"
    "$build/bench/bench_container" --benchmark_counters_tabular=true "$@"
    "$build/bench/bench_tables" --benchmark_counters_tabular=true "$@"
    "$build/bench/bench_find" --benchmark_counters_tabular=true "$@"
    "$build/bench/bench_hostile" --benchmark_counters_tabular=true "$@"
} 2>&1 | tee "$build/bench-results.txt"
