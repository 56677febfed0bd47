#!/usr/bin/env bash
# Runs a script of tests/windows (the differential run, its own test) as an
# ordinary user: Wine as root writes read-only files and opens them for
# writing, so what a run shows would not be what Windows does.
#   tests/windows/as_user.sh HOST_BUILD WINDOWS_BUILD SCRIPT [ARG...]
# The script gets --host and --windows before its own arguments. Run by an
# ordinary user it runs as that user. Run as root it creates the project's
# account vxbarcode-wine once (no login, no home), stages what the script
# needs (the host build's runner, probe and libraries, the Windows builds,
# tests/windows and the README) in a folder owned by that account, since
# root's tree may be closed to it, and runs the script there through runuser.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ $# -lt 3 ]; then
  echo "usage: tests/windows/as_user.sh HOST_BUILD WINDOWS_BUILD SCRIPT [ARG...]" >&2
  exit 2
fi
host="$1" windows="$2" script="$3"
shift 3
run() {
  case "$1" in
    *.py) python3 "$@" ;;
    *) bash "$@" ;;
  esac
}
if [ "$(id -u)" -ne 0 ]; then
  run "$script" --host "$host" --windows "$windows" "$@"
  exit
fi

user=vxbarcode-wine
# Several runs may start at once: one of them creates the account.
if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user" 2>/dev/null || id -u "$user" >/dev/null
fi
stage="$(mktemp -d /tmp/vxbarcode-wine.XXXXXX)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/src/tests" "$stage/host/bin" "$stage/windows" "$stage/home" "$stage/tmp"
cp -a README.md "$stage/src/"
cp -a tests/windows "$stage/src/tests/"
cp -a "$host/bin/vxterm" "$host/bin/platform_probe" "$stage/host/bin/"
cp -a "$host/lib" "$stage/host/"
cp -a "$windows/bin" "$stage/windows/"
if [ -d "$windows/x86/bin" ]; then
  mkdir -p "$stage/windows/x86"
  cp -a "$windows/x86/bin" "$stage/windows/x86/"
fi
chown -R "$user:$user" "$stage"
chmod 700 "$stage"
# The host build's libraries are found by their staged folder, not by the
# RUNPATH of the tree they came from.
cd "$stage/src"
runuser -u "$user" -- env HOME="$stage/home" TMPDIR="$stage/tmp" \
  LD_LIBRARY_PATH="$stage/host/lib" bash -c "$(declare -f run); run \"\$@\"" run \
  "$stage/src/$script" --host "$stage/host" --windows "$stage/windows" "$@"
