#!/usr/bin/env bash
# Checks the Debian packages that `cpack -G DEB` made in a build folder (default build/package):
# lintian finds no error and no warning; talvxml recommends man-db and bash-completion; unpacked
# into a scratch root, the README's quick start from the package runs as it is written there (on
# the example component the package holds), the command line converts and verifies
# examples/pump, the man pages render, and they and the completion are the ones made from the
# program's options (what its --help says); hosts build and run against the unpacked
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

runtime=$(printf '%s\n' "${debs[@]}" | grep '/talvxml_[^/]*\.deb$')
recommends=$(dpkg-deb -f "$runtime" Recommends)
for wanted in man-db bash-completion; do
  [[ ", $recommends, " == *", $wanted, "* ]] ||
    { echo "check-packages: talvxml does not recommend $wanted ($recommends)" >&2; exit 1; }
done

# The README's quick start from the package, line by line, as it stands there: `talvxml` and
# /usr/share are the unpacked package's, the folders it makes lie in a scratch folder.
quick=$(awk '/<!-- quick start: package -->/ { found = 1; next }
             found && /^```sh$/ { inside = 1; next }
             inside && /^```$/ { exit }
             inside { print }' README.md)
[[ -n "$quick" ]] || { echo "check-packages: no package quick start in README.md" >&2; exit 1; }
mkdir "$root/quick"
while IFS= read -r line; do
  read -r -a words <<< "${line%%#*}"
  [[ ${#words[@]} -gt 0 ]] || continue
  [[ ${words[0]} == talvxml ]] || { echo "check-packages: the quick start runs '$line'" >&2; exit 1; }
  echo "quick start: ${words[*]}"
  words=("${words[@]/#\/usr\/share/$root/usr/share}")
  (cd "$root/quick" && "$talvxml" "${words[@]:1}")
done <<< "$quick"

# The man pages and the completion: rendered, and made from the packaged program's options.
for page in talvxml talvxml-convert talvxml-verify; do
  MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" | grep -q "EXIT STATUS"
  mkdir -p "$root/man"
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" > "$root/man/$page.1"
done
cmake -DTALVXML="$talvxml" -DMAN_DIR="$root/man" \
  -DCOMPLETION="$root/usr/share/bash-completion/completions/talvxml" -P tests/cli/manual.cmake

version=$("$talvxml" --version | sed -n '1s/^talvxml //p')
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for case in package pkg-config subdirectory; do
  cmake -DCASE="$case" -DSOURCE_DIR="$PWD" -DBUILD_DIR="$build" -DPREFIX="$root/usr" \
    -DWORK_DIR="$root/host-$case" -DGENERATOR=Ninja -DVERSION="$version" -DLIBDIR="$libdir" \
    -P tests/consumer/run.cmake
done
echo "check-packages: the packages in $build pass"
