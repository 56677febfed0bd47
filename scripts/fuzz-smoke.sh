#!/usr/bin/env bash
# CI: builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan)
# and runs each briefly over its seeds and fresh inputs; any finding, broken
# invariant or sanitizer report fails the run.
#   scripts/fuzz-smoke.sh [build dir, default build-ci-fuzz] [seconds, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-ci-fuzz}"
seconds="${2:-5}"

# clang and its libFuzzer runtime (a fresh machine may lack both).
if ! command -v clang++ >/dev/null; then bash scripts/setup-deps.sh; fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  # The libFuzzer runtime, waiting for another apt run's lock like every set-up.
  bash scripts/apt-install.sh libclang-rt-dev
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVX_FUZZ=ON -DVX_BUILD_TESTS=OFF \
  -DVX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" -j "${VX_FUZZ_JOBS:-4}" vx_fuzz

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for bin in "$build"/bin/fuzz_*; do
  t="$(basename "$bin")"
  work="$probe/$t"
  mkdir -p "$work/corpus" "$work/findings"
  # The committed seeds (regressions among them) run first; new inputs go to
  # a scratch corpus, never into fuzz/corpus.
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  if "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/findings/" \
    "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 &&
    [ -z "$(ls -A "$work/findings")" ]; then
    echo "$t: $(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') runs, no findings"
  else
    echo "$t: FAILED" >&2
    grep -E -A12 'invariant broken|ERROR|SUMMARY' "$work/log" | head -40 >&2 || tail -30 "$work/log" >&2
    failed=1
  fi
done
exit "$failed"
