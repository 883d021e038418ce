#!/usr/bin/env bash
# clang-tidy (the tree's .clang-tidy) over the files that only the Windows cross build compiles
# (the Win32 platform layer, the Windows console, the Windows tests) and the Windows side of the
# shared ones, from build/windows/compile_commands.json; the preset tidy covers the Linux side.
# Not part of CI (about 5 minutes on 2 cores). Needs the preset windows configured.
#   tools/tidy-windows.sh [BUILD_DIR]     (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
[[ -f "$build/compile_commands.json" ]] || { echo "$0: configure the preset windows first" >&2; exit 2; }

# clang reads the mingw-w64 commands with the mingw target and g++'s C++ headers (it does not find
# them under the "12-posix" folder by itself), without the one option it does not know.
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/ -fno-keep-inline-dllexport//g' "$build/compile_commands.json" >"$work/compile_commands.json"
# C++ files only: the program's resources (talvxml.rc) have compile commands too.
sed -n 's/^ *"file": "\(.*\)"$/\1/p' "$work/compile_commands.json" | grep '\.cpp$' |
  grep -v -e '/_deps/' -e "^$PWD/build/" | sort -u >"$work/files"

if ! xargs -P "$(nproc)" -n 1 clang-tidy --quiet --warnings-as-errors='*' -p "$work" \
    --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-Wno-unknown-warning-option \
    --extra-arg=-isystem"$gcc_dir/include/c++" \
    --extra-arg=-isystem"$gcc_dir/include/c++/x86_64-w64-mingw32" \
    --extra-arg=-isystem"$gcc_dir/include/c++/backward" <"$work/files" >"$work/out" 2>&1; then
  grep -v 'warnings\? generated\.$' "$work/out" >&2
  exit 1
fi
echo "clang-tidy (Windows): $(wc -l <"$work/files") files, no finding"
