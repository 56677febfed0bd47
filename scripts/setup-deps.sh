#!/usr/bin/env bash
# Installs the build and test dependencies a fresh machine lacks (Debian).
set -euo pipefail
exec bash "$(dirname "$0")/apt-install.sh" cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev \
  libbenchmark-dev libpng-dev libzxing-dev libcpp-httplib-dev clang libclang-rt-dev
