#!/usr/bin/env bash
# Installs what the Windows build and its runs need (Debian): the mingw-w64
# cross compiler and Wine, without their recommended extras.
set -euo pipefail
packages=(g++-mingw-w64-x86-64 wine64 cmake ninja-build)
# The differential run's driver is a Python script.
command -v python3 >/dev/null || packages+=(python3)
exec bash "$(dirname "$0")/apt-install.sh" --no-recommends "${packages[@]}"
