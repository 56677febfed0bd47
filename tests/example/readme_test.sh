#!/usr/bin/env bash
# Runs the commands of the README's "Using the library from an application"
# as written, below a temporary folder in place of /tmp and with the suite's
# build folder in place of build: install, build the example with its CMake
# package and with pkg-config, run it on an image under vxterm exec (the
# first shell), drive it (the second shell), end it with Ctrl-C (SIGINT to
# its process group); then check what it printed, and that a moved install
# still runs.
#   readme_test.sh BUILD_DIR        (run in the source folder)
set -euo pipefail
build="$(cd "$1" && pwd)"
t="$(mktemp -d)"
app_group=""
cleanup() {
  [ -n "$app_group" ] && kill -TERM -- "-$app_group" 2>/dev/null || true
  rm -rf "$t"
}
trap cleanup EXIT

# The section's ```sh blocks, one file each, with the folders moved.
awk -v dir="$t" '
  /^## / { inside = ($0 == "## Using the library from an application") }
  inside && /^```sh$/ { n++; file = dir "/block" n ".sh"; next }
  inside && /^```$/ && file { close(file); file = ""; next }
  file { print > file }
' README.md
[ -f "$t/block3.sh" ] && [ ! -f "$t/block4.sh" ] || { echo "README: expected three sh blocks" >&2; exit 1; }
for f in "$t"/block*.sh; do
  sed -i -e "s|/tmp/|$t/|g" -e "s|--install build |--install $build |" "$f"
done

echo "== every vxterm new of the README, in its order, in one folder"
# A reader who follows the tour and then the application section makes
# every image in the same /tmp: no command may need a --force it lacks.
grep -E '^ *(/tmp/vx/bin/)?vxterm new ' README.md | sed -e 's/ *#.*$//' -e 's|^ *\(/tmp/vx/bin/\)\{0,1\}vxterm |vxterm |' \
  -e "s|/tmp/|$t/one/|g" -e "s|^vxterm |$build/bin/vxterm |" >"$t/new.sh"
[ "$(wc -l <"$t/new.sh")" -ge 3 ] || { echo "README: expected the tour's and the application's vxterm new" >&2; exit 1; }
mkdir -p "$t/one"
bash -euo pipefail -x "$t/new.sh" >"$t/new.log" 2>&1 || { cat "$t/new.log"; exit 1; }

echo "== install and build"
bash -euo pipefail -x "$t/block1.sh" >"$t/build.log" 2>&1 || { cat "$t/build.log"; exit 1; }

echo "== first shell"
head -n -1 "$t/block2.sh" | bash -euo pipefail -x
# The last line runs in a process group of its own, as in a terminal.
setsid bash -c "exec $(tail -n 1 "$t/block2.sh")" >"$t/app.out" 2>"$t/app.err" &
app_group=$!
for _ in $(seq 500); do
  grep -q "scan_app: ready" "$t/app.out" && break
  sleep 0.02
done
grep -q "scan_app: ready" "$t/app.out" || { cat "$t/app.err"; exit 1; }

echo "== second shell"
bash -euo pipefail -x "$t/block3.sh"

kill -INT -- "-$app_group"  # Ctrl-C
status=0
wait "$app_group" || status=$?
app_group=""
cat "$t/app.out" "$t/app.err"
[ "$status" -eq 0 ] || { echo "exec exited with $status" >&2; exit 1; }
[ "$(cat "$t/app.out")" = "$(printf 'scan_app: ready\nQR hello terminal\nscan_app: closed')" ] ||
  { echo "unexpected output of the application" >&2; exit 1; }
grep -q "^  reads delivered  1$" "$t/app.err"
grep -q "^    __VX_BARCODE_DLL__ 37 QR 57 hello terminal$" "$t/app.err"

echo "== the pkg-config build and a moved install"
mv "$t/vx" "$t/moved"
"$t/moved/bin/vxterm" new "$t/vx7" --model VX7 --os wm65 --clock virtual
"$t/moved/bin/vxterm" info "$t/vx7" | grep -q "^open     supported"
mv "$t/moved" "$t/vx"
"$t/vx/bin/vxterm" new "$t/vx5" --force --clock virtual >/dev/null
setsid bash -c "exec $t/vx/bin/vxterm exec $t/vx5 -- $t/scan_app/scan_app_pc" >"$t/pc.out" 2>"$t/pc.err" &
app_group=$!
for _ in $(seq 500); do
  grep -q "scan_app: ready" "$t/pc.out" && break
  sleep 0.02
done
"$t/vx/bin/vxterm" show "$t/vx5" QR "from pkg-config"
"$t/vx/bin/vxterm" tap "$t/vx5" SCAN0
kill -INT -- "-$app_group"
wait "$app_group"
app_group=""
grep -q "^QR from pkg-config$" "$t/pc.out" || { cat "$t/pc.out" "$t/pc.err"; exit 1; }
echo "README commands: all ran"
