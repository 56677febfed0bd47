#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them all; the table of ratios
# comes last: scripts/bench.sh [benchmark args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=ON
exec build-bench/bin/vx_bench "$@"
