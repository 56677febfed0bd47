#!/usr/bin/env bash
# Mutation check of the fuzz targets' oracles: each fuzz/mutants/*.mutant plants
# one fault (a search-and-replace inside a named function) and names the fuzz
# target that must catch it.
#   scripts/mutants.sh [--seconds N] [MUTANT ...]
#       every mutant (or the named ones) on a scratch copy of this tree: builds
#       the fuzz targets and the unit suite, then shows whether the target
#       kills the mutant from its committed seeds or within N seconds of
#       fuzzing (default 60), and whether the unit suite fails on it. Fails
#       when a target misses one of its mutants.
#   scripts/mutants.sh --ci FUZZ_BUILD_DIR
#       CI: the mutants marked "ci: yes" (one per target, and every target
#       built there must have one), planted in this tree
#       one at a time and built in an existing fuzz build; each target must
#       fail on its committed seeds alone. Every planted file is put back and
#       its target built again.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

field() { sed -n "s/^$2:[[:space:]]\{0,1\}//p" "$1" | head -1; }

# plant ROOT MUTANT: the replacement made inside the named function's body;
# fails when the search text is not there exactly once (a stale mutant).
plant() {
  python3 - "$1" "$2" <<'PY'
import re, sys
root, mutant = sys.argv[1], sys.argv[2]
fields = {}
for line in open(mutant, encoding="utf-8"):
    m = re.match(r"^(\w+):\s?(.*?)\s*$", line)
    if m and not line.startswith("#"):
        fields.setdefault(m.group(1), m.group(2))
path = f"{root}/{fields['file']}"
text = open(path, encoding="utf-8").read()
# The function's definition: its name, the parameter list, then a body
# (a declaration or a call has none).
def closing(i, open_, close):
    depth = 0
    while i < len(text):
        depth += (text[i] == open_) - (text[i] == close)
        if depth == 0:
            return i
        i += 1
    return -1
body = None
for m in re.finditer(r"(?<![\w:])" + re.escape(fields["function"]) + r"\s*\(", text):
    end = closing(m.end() - 1, "(", ")")
    after = re.match(r"\s*(?:const\s*|override\s*|noexcept\s*)*\{", text[end + 1:])
    if end > 0 and after:
        brace = end + after.end()
        body = (brace, closing(brace, "{", "}"))
        break
if body is None:
    sys.exit(f"{mutant}: no definition of {fields['function']} in {fields['file']}")
inside = text[body[0]:body[1]]
if inside.count(fields["search"]) != 1:
    sys.exit(f"{mutant}: '{fields['search']}' stands {inside.count(fields['search'])} times "
             f"in {fields['function']}")
inside = inside.replace(fields["search"], fields.get("replace", ""))
open(path, "w", encoding="utf-8").write(text[:body[0]] + inside + text[body[1]:])
PY
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# seeds_kill BIN TARGET LOG: whether one committed seed breaks the target.
seeds_kill() {
  local seeds=("fuzz/corpus/$2"/*) found
  [ -e "${seeds[0]}" ] || return 1
  found="$(mktemp -d)"
  ! "$1" -artifact_prefix="$found/" "${seeds[@]}" >"$3" 2>&1
  local killed=$?
  rm -rf "$found"
  return "$killed"
}

if [ "${1:-}" = "--ci" ]; then
  build="$2"
  declare -A saved=()
  restore() { for f in "${!saved[@]}"; do cp "${saved[$f]}" "$f"; rm -f "${saved[$f]}"; done; }
  trap restore EXIT
  failed=0
  # Every target has its CI mutant.
  for bin in "$build"/bin/fuzz_*; do
    t="$(basename "$bin")"
    if ! grep -lqs "^target: $t\$" $(grep -ls '^ci: yes$' fuzz/mutants/*.mutant); then
      echo "$t: no mutant marked ci: yes in fuzz/mutants/" >&2
      failed=1
    fi
  done
  for m in fuzz/mutants/*.mutant; do
    [ "$(field "$m" ci)" = "yes" ] || continue
    name="$(basename "$m" .mutant)"
    target="$(field "$m" target)"
    file="$(field "$m" file)"
    start=$SECONDS
    saved[$file]="$(mktemp)"
    cp "$file" "${saved[$file]}"
    plant "$repo" "$m"
    ninja -C "$build" "$target" >/dev/null
    log="$(mktemp)"
    if seeds_kill "$build/bin/$target" "$target" "$log"; then
      echo "$target kills $name from its seeds ($((SECONDS - start)) s with the build)"
    else
      echo "$target: mutant $name SURVIVES its seeds" >&2
      tail -5 "$log" >&2
      failed=1
    fi
    rm -f "$log"
    # The file put back, and the target built again from it.
    cp "${saved[$file]}" "$file"
    ninja -C "$build" "$target" >/dev/null
  done
  exit "$failed"
fi

seconds=60
if [ "${1:-}" = "--seconds" ]; then
  seconds="$2"
  shift 2
fi
mutants=()
for name in "$@"; do mutants+=("fuzz/mutants/${name%.mutant}.mutant"); done
((${#mutants[@]})) || mutants=(fuzz/mutants/*.mutant)

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
copy="$scratch/tree"
mkdir -p "$copy"
git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$copy"
jobs="$(nproc 2>/dev/null || echo 2)"
echo "building the fuzz targets and the unit suite in $scratch"
CC=clang CXX=clang++ cmake -S "$copy" -B "$scratch/fuzz" -G Ninja -DVX_FUZZ=ON -DVX_BUILD_TESTS=OFF \
  -DVX_BUILD_BENCH=OFF >/dev/null
cmake -S "$copy" -B "$scratch/unit" -G Ninja -DVX_BUILD_BENCH=OFF >/dev/null
ninja -C "$scratch/fuzz" vx_fuzz >/dev/null
ninja -C "$scratch/unit" >/dev/null
ctest --test-dir "$scratch/unit" -j "$jobs" >/dev/null || { echo "the unit suite fails unmutated" >&2; exit 1; }

printf '%-36s %-22s %-26s %s\n' mutant target "fuzz target" "unit suite"
missed=0
for m in "${mutants[@]}"; do
  name="$(basename "$m" .mutant)"
  target="$(field "$m" target)"
  file="$(field "$m" file)"
  cp "$copy/$file" "$scratch/original"
  plant "$copy" "$m"
  ninja -C "$scratch/fuzz" "$target" >/dev/null
  ninja -C "$scratch/unit" >/dev/null
  bin="$scratch/fuzz/bin/$target"
  start=$SECONDS
  if seeds_kill "$bin" "$target" "$scratch/log"; then
    fuzz="killed by a seed"
  else
    rm -rf "$scratch/corpus" "$scratch/findings"
    mkdir -p "$scratch/corpus" "$scratch/findings"
    [ -d "fuzz/corpus/$target" ] && cp fuzz/corpus/"$target"/* "$scratch/corpus/"
    if ! "$bin" -max_total_time="$seconds" -artifact_prefix="$scratch/findings/" \
      "$scratch/corpus" >"$scratch/log" 2>&1; then
      fuzz="killed in $((SECONDS - start)) s"
    else
      fuzz="SURVIVED ${seconds} s"
      missed=1
    fi
  fi
  failing="$(ctest --test-dir "$scratch/unit" -j "$jobs" 2>/dev/null |
    sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' || true)"
  unit="$([ "${failing:-0}" -gt 0 ] && echo "fails ($failing tests)" || echo "passes")"
  printf '%-36s %-22s %-26s %s\n' "$name" "$target" "$fuzz" "$unit"
  cp "$scratch/original" "$copy/$file"
done
exit "$missed"
