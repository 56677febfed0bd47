#!/usr/bin/env bash
# The README's two commands in the order written, on a scratch tree that links
# the sources: the demo must leave the shared build folder able to run the
# suite, and the test command must fail when it ran no test. Configure only:
# a shim stands in for "cmake --build" (it writes stub programs), another for
# ctest (it counts the configured tests and answers as ctest does with the
# options it was given).
#   readme_commands_test.sh SOURCE_DIR CMAKE CTEST
set -euo pipefail
src="$1" real_cmake="$2" real_ctest="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree" shim="$work/shim"
mkdir -p "$tree" "$shim"
for entry in "$src"/* "$src"/.ci; do
  name="$(basename "$entry")"
  case "$name" in build* | scripts) ;; *) ln -s "$entry" "$tree/$name" ;; esac
done
cp -r "$src/scripts" "$tree/scripts"

cat >"$shim/cmake" <<SHIM
#!/usr/bin/env bash
if [ "\$1" = "--build" ]; then
  mkdir -p "\$2/bin"
  for p in vxterm vx_bench; do printf '#!/bin/sh\nexit 0\n' >"\$2/bin/\$p"; chmod +x "\$2/bin/\$p"; done
  exit 0
fi
exec "$real_cmake" "\$@"
SHIM
cat >"$shim/ctest" <<SHIM
#!/usr/bin/env bash
dir=.
refuse=0
while (( \$# )); do
  case "\$1" in
    --test-dir) dir="\$2"; shift ;;
    --no-tests=error) refuse=1 ;;
  esac
  shift
done
count="\$("$real_ctest" --test-dir "\$dir" -N | sed -n 's/^Total Tests: //p')"
echo "\${count:-0}" >"$work/ran"
if [ "\${count:-0}" -eq 0 ]; then
  echo "No tests were found!!!"
  (( refuse )) && exit 8
fi
exit 0
SHIM
chmod +x "$shim/cmake" "$shim/ctest"
export PATH="$shim:$PATH"
cd "$tree"

failed=0
check() {  # check WHAT COMMAND...: the command's output is dropped
  local what="$1"
  shift
  if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what" >&2; failed=1; fi
}
fails() { ! "$@"; }
ran_tests() { test "$(cat "$work/ran" 2>/dev/null || echo 0)" -gt 0; }

bash scripts/demo.sh >/dev/null
check "scripts/test.sh after scripts/demo.sh succeeds" bash scripts/test.sh
check "... and it ran tests" ran_tests
check "scripts/demo.sh after scripts/test.sh succeeds" bash scripts/demo.sh
check "... and left the suite on" grep -q '^VX_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt
check "scripts/test.sh fails when it ran no test" fails bash scripts/test.sh build-empty -DVX_BUILD_TESTS=OFF
exit "$failed"
