#!/usr/bin/env bash
# The Python client's tests and the example pytest suite for scan_app, then the
# same suite against a scan_app built with a planted fault, which it must fail:
#   scripts/python-test.sh [BUILD_DIR]     (after scripts/build.sh BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
bash scripts/setup-python.sh
python=/usr/bin/python3
export PYTHONPATH="$PWD/bindings/python"
suite=(-q -p no:cacheprovider bindings/python/examples --vxterm "$build/bin/vxterm"
       --vx-ready "scan_app: ready")
echo "-- the client"
"$python" -m pytest -q -p no:cacheprovider bindings/python/tests --vxterm "$build/bin/vxterm"
echo "-- scan_app's suite"
"$python" -m pytest "${suite[@]}" --vx-program "$build/bin/scan_app"

echo "-- scan_app's suite against a planted fault (switching a symbology off does nothing)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
sed 's/pSetSymbologyEnable(id, 0)/pSetSymbologyEnable(id, 1)/' examples/scan_app.c >"$scratch/scan_app.c"
if cmp -s examples/scan_app.c "$scratch/scan_app.c"; then
  echo "python-test: the planted fault no longer applies to examples/scan_app.c" >&2
  exit 1
fi
export PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig"
cc -std=c11 "$scratch/scan_app.c" -o "$scratch/scan_app" -pthread \
  $(pkg-config --cflags --libs vxbarcodewrapper)
if "$python" -m pytest "${suite[@]}" --vx-program "$scratch/scan_app" >"$scratch/planted.log" 2>&1; then
  cat "$scratch/planted.log"
  echo "python-test: the suite passed against a scan_app with a planted fault" >&2
  exit 1
fi
grep -E '^(FAILED|ERROR)' "$scratch/planted.log" || tail -n 5 "$scratch/planted.log"
echo "ok: the suite fails against the planted fault"
