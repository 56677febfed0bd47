#!/usr/bin/env bash
# Installs what the .NET binding needs here: Debian's Mono compiler and runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/apt-install.sh --no-recommends mono-mcs mono-runtime
