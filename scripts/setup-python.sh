#!/usr/bin/env bash
# Installs what the Python client's tests need: Debian's Python 3 and pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/apt-install.sh --no-recommends python3 python3-pytest
