#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and
# runs each for a chosen time, all at once (one process each):
#   scripts/fuzz.sh [seconds per target, default 600] [target ...]
# Findings land in build-fuzz/findings/<target>/, new inputs in
# build-fuzz/corpus/<target>/ (seeded from fuzz/corpus/<target>/); the last
# lines of each log (runs reached, coverage) are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
build="${VX_FUZZ_BUILD:-build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVX_FUZZ=ON -DVX_BUILD_TESTS=OFF \
  -DVX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" vx_fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$build"/bin/fuzz_*; do targets+=("$(basename "$f")"); done
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  [ -d "fuzz/corpus/$t" ] && cp -n fuzz/corpus/"$t"/* "$build/corpus/$t/" 2>/dev/null || true
  "$build/bin/$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$PWD/$build/findings/$t/" "$build/corpus/$t" >"$build/findings/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; fi
done
for t in "${targets[@]}"; do
  log="$build/findings/$t.log"
  runs="$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' | tail -1)"
  secs="$(grep -E '^Done [0-9]+ runs in' "$log" | awk '{print $5}' | tail -1)"
  echo "$t: ${runs:-?} runs in ${secs:-?} s"
  grep -E 'invariant broken|SUMMARY|ERROR' "$log" | head -3 || true
done
if ((failed)) || [ -n "$(find "$build/findings" -mindepth 2 -type f 2>/dev/null)" ]; then
  echo "fuzzing found something: see $build/findings/" >&2
  exit 1
fi
echo "no findings"
