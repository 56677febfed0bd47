#!/usr/bin/env bash
# Builds what the demo needs and runs it on the built-in terminal: scripts/demo.sh [vxterm demo args...]
# It shares build/ with scripts/test.sh and leaves its options as they are: it
# builds only the simulator and the libraries it loads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vxterm
exec build/bin/vxterm demo "$@"
