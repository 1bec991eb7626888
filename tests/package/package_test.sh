#!/usr/bin/env bash
# The Debian package as a user gets it: made with dpkg-buildpackage from a clean copy of the
# source, lintian's pedantic verdict, its control fields and file list, the hardening of its
# binary, then unpacked into a fresh prefix (nothing is installed on this
# machine) and the unpacked program run in a real window on Xvfb under openbox.
# usage: package_test.sh
set -uo pipefail
source "$(dirname "$0")/../e2e/lib.sh"

packaging=$(dirname "$0")/../../packaging
arch=$(dpkg --print-architecture)
"$packaging/build_deb.sh" "$work/deb" >/dev/null 2>"$work/build_deb.log"
built=$?
cat "$work/build_deb.log"
if ((built == 1)); then
  echo "FAIL dpkg-buildpackage"
  exit 1
fi
check "lintian --pedantic finds nothing the overrides do not explain" test "$built" -eq 0
deb=$(echo "$work"/deb/caselist_*.deb)
check "one package, named by Debian's rule" same "${deb##*/}" "caselist_1.0.0.0-1_$arch.deb"
check "its debug symbols in a package of their own" \
  test -f "$work/deb/caselist-dbgsym_1.0.0.0-1_$arch.deb"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package" same "$(field Package)" caselist
check "Version, with a Debian revision" same "$(field Version)" 1.0.0.0-1
check "Architecture" same "$(field Architecture)" "$(dpkg --print-architecture)"
check "Section" same "$(field Section)" utils
check "Priority" same "$(field Priority)" optional
check "Maintainer" test -n "$(field Maintainer)"
check "Description has a synopsis and a long text" test "$(field Description | wc -l)" -gt 2
depends=$(field Depends)
has_dependency() { [[ ", $depends," == *", $1"[\ ,]* ]]; }
for package in libqt6widgets6 libqt6gui6 libqt6core6 libicu72 libc6; do
  check "depends on $package" has_dependency "$package"
done
check "depends on no font: the program draws without them" \
  bash -c "[[ '$depends' != *fonts-* ]]"
recommends=$(field Recommends)
for package in fonts-ipafont-gothic fonts-dejavu-core fonts-symbola fonts-alee fonts-noto-ui-core fonts-freefont-ttf \
  fonts-unifont; do
  check "recommends $package" bash -c "[[ ', $recommends,' == *', $package,'* ]]"
done
# Every dependency is a real package that this Debian machine satisfies.
satisfied() {
  local clause=$1 alternative name relation version installed
  IFS='|' read -ra alternatives <<<"$clause"
  for alternative in "${alternatives[@]}"; do
    read -r name relation version <<<"$(sed 's/[()]/ /g' <<<"$alternative")"
    installed=$(dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$name" 2>/dev/null |
      awk '$1 == "installed" {print $2; exit}')
    [[ -n $installed ]] || continue
    [[ -z $relation ]] && return 0
    dpkg --compare-versions "$installed" "$relation" "$version" && return 0
  done
  echo "  nothing here satisfies: $clause"
  return 1
}
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
  check "dependency satisfied:$clause" satisfied "$clause"
done

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected="./usr/bin/caselist
./usr/share/applications/caselist.desktop
./usr/share/doc/caselist/changelog.Debian.gz
./usr/share/doc/caselist/changelog.gz
./usr/share/doc/caselist/copyright
$(for size in 128 16 22 24 256 32 48 64; do echo "./usr/share/icons/hicolor/${size}x${size}/apps/caselist.png"; done)
./usr/share/icons/hicolor/scalable/apps/caselist.svg
./usr/share/lintian/overrides/caselist
./usr/share/man/man1/caselist.1.gz
./usr/share/metainfo/io.github.caselist.caselist.metainfo.xml"
check "file list" same "$files" "$expected"
check "files are root's" same "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"' | wc -l)" 0

prefix=$work/prefix
mkdir "$prefix"
dpkg-deb -x "$deb" "$prefix"
check "AppStream metainfo validates" \
  appstreamcli validate --no-net "$prefix/usr/share/metainfo/io.github.caselist.caselist.metainfo.xml"
check "desktop entry validates" desktop-file-validate "$prefix/usr/share/applications/caselist.desktop"
# The distribution's hardening reached the binary, and its debug information went to the
# debug package.
binary=$prefix/usr/bin/caselist
check "position-independent" bash -c "readelf -h '$binary' | grep -q 'DYN (Position-Independent'"
check "bound now" bash -c "readelf -d '$binary' | grep -q 'FLAGS_1.*NOW'"
check "fortified functions" bash -c "nm -D '$binary' | grep -q '__[a-z]*_chk@'"
check "stack protector" bash -c "nm -D '$binary' | grep -q '__stack_chk_fail@'"
check "stripped" bash -c "! readelf -S '$binary' | grep -qE '\.debug_info|\.symtab|\.comment'"
check "the debug package holds its debug information" bash -c \
  "dpkg-deb -c '$work/deb/caselist-dbgsym_1.0.0.0-1_$arch.deb' | grep -q '/usr/lib/debug/.build-id/.*\.debug$'"
check "every shared library is found" bash -c "! ldd '$prefix/usr/bin/caselist' | grep -q 'not found'"

start_app "$prefix/usr/bin/caselist" || exit 1
check "exactly one window" same "$(windows_of "$app_pid" | wc -l)" 1
check "its title is Form1" same "$(xprop -id "$win" WM_NAME)" 'WM_NAME(STRING) = "Form1"'
check "client area is 208x259" same "${cw}x${ch}" "208x259"
click_button1
check "Button1 lists in upper case" same "$(memo_text)" $'T\nE\nS\nT\nS\nT\nR\n2'
click_button2
check "Button2 lists in lower case" same "$(memo_text)" $'t\ne\ns\nt\ns\nt\nr\n2'
close_window
check "closing the window ends the process with status 0" same "$status" 0

echo "$passed passed, $failed failed"
((failed == 0))
