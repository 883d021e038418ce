#!/usr/bin/env bash
# Checks the Debian packages that `cpack -G DEB` made in a build folder (default build/package):
# lintian finds no error and no warning; unpacked into a scratch root, the command line converts
# and verifies examples/pump and its man page renders; hosts build and run against the unpacked
# libtalvxml-dev (find_package, pkg-config), and one through add_subdirectory of the source tree.
#   tools/check-packages.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "${1:-build/package}")"
shopt -s nullglob
debs=("$build"/*.deb)
if [[ ${#debs[@]} -eq 0 ]]; then
  echo "check-packages: no .deb in $build; run cpack -G DEB there first" >&2
  exit 2
fi

echo "lintian ${debs[*]##*/}"
lintian --fail-on error,warning "${debs[@]}"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
talvxml="$root/usr/bin/talvxml"
"$talvxml" --version
"$talvxml" convert examples/pump "$root/out"
"$talvxml" verify "$root/out/TALVXML.xml" --input examples/pump
MANWIDTH=80 man -l "$root/usr/share/man/man1/talvxml.1.gz" | grep -q "EXIT STATUS"

version=$("$talvxml" --version | sed -n '1s/^talvxml //p')
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for case in package pkg-config subdirectory; do
  cmake -DCASE="$case" -DSOURCE_DIR="$PWD" -DBUILD_DIR="$build" -DPREFIX="$root/usr" \
    -DWORK_DIR="$root/host-$case" -DGENERATOR=Ninja -DVERSION="$version" -DLIBDIR="$libdir" \
    -P tests/consumer/run.cmake
done
echo "check-packages: the packages in $build pass"
