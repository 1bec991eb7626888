#!/usr/bin/env bash
# Builds the Debian package as a packager would: the source tree's files (those git knows of,
# in a checkout) copied to a clean folder under the output folder, the upstream tarball made
# from them, then dpkg-buildpackage with the distribution's build flags, the source package and
# the binary ones; lintian, pedantic and with its informational tags, must then find nothing in
# either that debian/source/lintian-overrides or debian/caselist.lintian-overrides does not
# explain. Leaves the packages and the .changes in the output folder and prints its path.
# Ends with status 1 when the build fails, 3 when lintian finds a tag.
# usage: packaging/build_deb.sh output-folder
set -euo pipefail
out=$(realpath -m "$1")
source=$(cd "$(dirname "$0")/.." && pwd)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
upstream=${version%-*}
tree=$out/caselist-$upstream

rm -rf "$out"
mkdir -p "$tree"
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do if [[ -e $file ]]; then printf '%s\0' "$file"; fi; done |
    tar --null -cf - -T -) | tar -xf - -C "$tree"
else
  tar -C "$source" --exclude=./build -cf - . | tar -xf - -C "$tree"
fi

tar -C "$out" --exclude="caselist-$upstream/debian" -cJf "$out/caselist_$upstream.orig.tar.xz" \
  "caselist-$upstream"

export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
(cd "$tree" && dpkg-buildpackage -us -uc) >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2
  echo "build_deb: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
changes=$(echo "$out"/caselist_*.changes)
# Its tags go to standard error, beside the reason for failing.
lintian --pedantic -E -I --fail-on error,warning,info,pedantic,experimental "$changes" \
  2> >(grep -v "running with root privileges" >&2) >&2 || {
  echo "build_deb: lintian found the tags above in $changes" >&2
  exit 3
}
echo "$changes"
