#!/usr/bin/env bash
# Builds the benchmarks (optimised) twice, with the relay trace's hooks and
# without them, and runs them all, each repeated so that the table of goals,
# which comes last, is drawn from medians. The repetitions of all benchmarks
# run interleaved in a random order, so that a pair's two sides share the
# machine's slow and quiet spells. The benchmarks the table sets against the
# build without hooks (NAME@hooks against NAME@nohooks) run first, in both
# builds in turn for fourteen rounds of three repetitions (whatever filter
# the arguments give); each repetition loads the library afresh, and a read's
# cost has been seen to move by up to 2x from one load to the next, so each
# side is judged by the least of its 42 repetitions (their median shown).
# The rounds take about two minutes: a burst of work on other cores (their
# shared cache) has been seen to keep every load of one side slow for a minute, and
# seven rounds did not outlast it.
# scripts/bench.sh [benchmark args...] (later arguments override the defaults;
# pin the run to cores with taskset, e.g. taskset -c 2,3 scripts/bench.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
release=(-DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=ON)
bash scripts/build.sh build-bench "${release[@]}" -DVX_RELAY_HOOKS=ON
bash scripts/build.sh build-bench-nohooks "${release[@]}" -DVX_RELAY_HOOKS=OFF
rounds="$(mktemp -d)"
trap 'rm -rf "$rounds"' EXIT
builds=()
for round in $(seq 14); do
  for build in nohooks hooks; do
    dir=build-bench
    [ "$build" = nohooks ] && dir=build-bench-nohooks
    "$dir/bin/vx_bench" --benchmark_repetitions=3 "$@" \
      --benchmark_filter='^(Relay_Off_GetOSVersion|Read_Send_Library_ModuleFile)$' \
      --vx_save_times="$rounds/$build.$round" >/dev/null
    builds+=(--vx_times="$build=$rounds/$build.$round")
  done
done
build-bench/bin/vx_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true "${builds[@]}" "$@"
