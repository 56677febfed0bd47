#!/usr/bin/env bash
# The panel in a real browser: scripts/browser-test.sh [BUILD_DIR] (built
# already). Writes BUILD_DIR/panel-screenshot.png. Without Chromium the test
# is skipped, unless CI=true, where that fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
exec python3 tests/panel/browser_test.py "$build_dir/bin/vxterm" "$build_dir"
