#!/usr/bin/env bash
# Builds everything and runs the whole suite: scripts/test.sh [BUILD_DIR] [CMAKE_ARGS...]
# The suite and the benchmarks are switched on whatever the folder held before
# (CMAKE_ARGS come last and may still change them); a run that finds no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
shift || true
bash scripts/build.sh "$build_dir" -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCH=ON "$@"
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs"
