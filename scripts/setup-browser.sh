#!/usr/bin/env bash
# Installs what the panel's browser test needs (Debian): headless Chromium,
# its WebDriver and Python to drive it; without the recommended desktop
# packages. Separate from setup-deps.sh: only the browser test needs it.
set -euo pipefail
exec bash "$(dirname "$0")/apt-install.sh" --no-recommends chromium chromium-driver python3
