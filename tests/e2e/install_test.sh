#!/usr/bin/env bash
# Installs the build into a scratch prefix: the executable, a valid desktop entry and the icon
# in the hicolor theme at every size.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL install"; exit 1; }
status=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; status=1; fi
}
check "executable installed" test -x "$prefix/bin/caselist"
check "desktop entry validates" desktop-file-validate "$prefix/share/applications/caselist.desktop"
for size in 256 48 32 24 16; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/caselist.png
  check "icon ${size}x${size}" test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}"
done
exit $status
