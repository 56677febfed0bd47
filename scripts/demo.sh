#!/usr/bin/env bash
# Builds what the demo needs and runs it on the built-in terminal: scripts/demo.sh [vxterm demo args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF
exec build/bin/vxterm demo "$@"
