#!/usr/bin/env bash
# Every CTest name of the suite is readable: no parameter printed as raw bytes
# ("GetParam() = 80-byte object <CD-30 ...>") and no parameter known only by
# its index ("Suite/Test.Case/3"): each parameterised suite names its cases.
#   test_names_test.sh CTEST BUILD_DIR
set -euo pipefail
names="$("$1" --test-dir "$2" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
if [ -z "$names" ]; then
  echo "no test listed in $2" >&2
  exit 1
fi
bad="$(grep -E 'GetParam|byte object|/[0-9]+$' <<<"$names" || true)"
if [ -n "$bad" ]; then
  echo "unreadable test names:" >&2
  head -20 <<<"$bad" >&2
  exit 1
fi
echo "$(wc -l <<<"$names") readable test names"
