#!/usr/bin/env bash
# The platform's tests, with the several-thread suite and its eight-thread
# stress test (a client of the control channel among them), and the engines'
# switches changed under running entries, built with ThreadSanitizer; any
# report fails the run.
# scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
build_dir="${1:-build-tsan}"
tests=(platform_core_test platform_files_test platform_windows_test platform_threads_test
       engine_switches_test)
cmake -S . -B "$build_dir" -G Ninja -DVX_SANITIZE_THREAD=ON -DVX_BUILD_BENCH=OFF >/dev/null
# Only the test programs and what they load (the engine libraries).
cmake --build "$build_dir" --target "${tests[@]}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66"
# Each program runs all its tests in one process: the platform's state is
# shared by more threads and more tests than under CTest's one test a process.
for t in "${tests[@]}"; do
  echo "-- $t"
  "$build_dir/bin/$t" --gtest_brief=1
done
