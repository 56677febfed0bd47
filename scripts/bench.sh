#!/usr/bin/env bash
# Builds the benchmarks (optimised) twice, with the relay trace's hooks and
# without them, and runs them all, each repeated so that the table of goals,
# which comes last, is drawn from medians. The build without hooks runs only
# the benchmarks the table sets against it (NAME@nohooks), just before.
# scripts/bench.sh [benchmark args...] (later arguments override the defaults;
# pin the run to cores with taskset, e.g. taskset -c 2,3 scripts/bench.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
release=(-DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=ON)
bash scripts/build.sh build-bench "${release[@]}" -DVX_RELAY_HOOKS=ON
bash scripts/build.sh build-bench-nohooks "${release[@]}" -DVX_RELAY_HOOKS=OFF
repeat=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
nohooks="$(mktemp)"
trap 'rm -f "$nohooks"' EXIT
build-bench-nohooks/bin/vx_bench "${repeat[@]}" \
  --benchmark_filter='^(Relay_Off_GetOSVersion|Read_Send_Library_ModuleFile)$' \
  --vx_save_times="$nohooks" "$@" >/dev/null
build-bench/bin/vx_bench "${repeat[@]}" --vx_times=nohooks="$nohooks" "$@"
