#!/usr/bin/env bash
# Installs what the Windows build and its runs need (Debian): the mingw-w64
# cross compilers for x64 and x86 (POSIX thread model) and Wine for both
# widths (wine32 is an i386 package), without their recommended extras.
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386 cmake ninja-build)
# The differential run's driver is a Python script.
command -v python3 >/dev/null || packages+=(python3)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO dpkg --add-architecture i386
fi
exec bash "$(dirname "$0")/apt-install.sh" --no-recommends "${packages[@]}"
