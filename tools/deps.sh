#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
#   tools/deps.sh            compiler, CMake, Ninja, OpenSSL, libxml2, GoogleTest, CLI11, and what
#                            the tests use: pkg-config, bash-completion
#   tools/deps.sh --extra    also clang (fuzzers, sanitizers), clang-format, clang-tidy, valgrind,
#                            Google Benchmark, hyperfine, and for the Debian packages dpkg-dev
#                            (dpkg-shlibdeps), file and lintian, GNU parallel (the tested recipe
#                            of docs/scaling.md)
#   tools/deps.sh --windows  also the Windows cross build (preset windows): mingw-w64 with POSIX
#                            threads, Wine to run its tests, GoogleTest's sources, and dpkg-dev to
#                            unpack libxml2's source package
# The options can be given together.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libssl-dev libxml2-dev libxml2-utils libgtest-dev libgmock-dev libcli11-dev
          bash-completion)
for option in "$@"; do
  case "$option" in
    --extra) packages+=(clang libclang-rt-14-dev llvm clang-format clang-tidy valgrind libbenchmark-dev hyperfine
                        dpkg-dev file lintian parallel) ;;
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev) ;;
    *) echo "usage: $0 [--extra] [--windows]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "talvxml: installing ${missing[*]}" >&2
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "talvxml: run as root or install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
