#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them all, each repeated so that
# the table of ratios, which comes last, is drawn from medians:
# scripts/bench.sh [benchmark args...] (later arguments override the defaults)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=ON
exec build-bench/bin/vx_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
