#!/usr/bin/env bash
# Installs the build into a scratch prefix: the executable, a valid desktop entry and the icon
# in the hicolor theme at every size desktops look for and as a drawing.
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
for size in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/caselist.png
  check "icon ${size}x${size}" test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}"
done
check "scalable icon" grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/caselist.svg"
entry=$prefix/share/applications/caselist.desktop
check "desktop entry has a generic name" grep -q '^GenericName=' "$entry"
check "desktop entry has keywords" grep -q '^Keywords=' "$entry"
for lang in de fr ja he ar; do
  check "desktop entry's comment in $lang" grep -q "^Comment\\[$lang\\]=." "$entry"
done
exit $status
