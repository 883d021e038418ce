#!/usr/bin/env bash
# Installs the Debian packages that the build and every step of .ci/run need, only those that are
# missing, and then checks that their commands are there.
#   tools/deps.sh            the build and its tests: compiler, CMake, Ninja, OpenSSL, libxml2,
#                            GoogleTest, CLI11, and what the tests use: pkg-config, bash-completion
#   tools/deps.sh --package  also what the Debian packages need: dpkg-dev (dpkg-shlibdeps), file
#                            and lintian, and man-db for tools/check-packages.sh, which renders the
#                            man pages
#   tools/deps.sh --extra    also the rest of CI: git (the format check), clang with its run time,
#                            llvm, clang-format and clang-tidy (fuzzers, sanitizers, tidy),
#                            valgrind, GNU parallel (the tested recipe of docs/scaling.md), the
#                            packages of --package; and for the benchmarks Google Benchmark and
#                            hyperfine
#   tools/deps.sh --windows  also the Windows cross build (preset windows): mingw-w64 with POSIX
#                            threads, Wine to run its tests, GoogleTest's sources, and dpkg-dev
#                            and xz-utils to unpack libxml2's source package
#   tools/deps.sh --check    installs nothing: says whether packages can be installed here (a
#                            Debian system with apt, run as root or with sudo) and which of the
#                            sets asked for are missing; exits 1 when they cannot be installed
# The options can be given together.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libssl-dev libxml2-dev libxml2-utils libgtest-dev libgmock-dev libcli11-dev
          bash-completion)
commands=(cmake ninja g++ pkg-config)
package_set=(dpkg-dev file lintian man-db)
package_commands=(dpkg-shlibdeps file lintian man)
check=0
for option in "$@"; do
  case "$option" in
    --package) packages+=("${package_set[@]}"); commands+=("${package_commands[@]}") ;;
    --extra) packages+=(git clang libclang-rt-14-dev llvm clang-format clang-tidy valgrind parallel
                        "${package_set[@]}" libbenchmark-dev hyperfine)
             commands+=(git clang clang-format clang-tidy llvm-symbolizer valgrind parallel
                        "${package_commands[@]}") ;;
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev xz-utils)
               commands+=(x86_64-w64-mingw32-g++-posix dpkg-source xz) ;;
    --check) check=1 ;;
    *) echo "usage: $0 [--package] [--extra] [--windows] [--check]" >&2; exit 2 ;;
  esac
done

# What installing takes: Debian's apt, and root's rights or sudo.
can_install=1
for tool in apt-get dpkg-query; do
  command -v "$tool" >/dev/null || { echo "deps.sh: no $tool: this is no Debian system" >&2; can_install=0; }
done
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null; then
    sudo=(sudo)
  else
    echo "deps.sh: neither root nor sudo: run as root, or install sudo" >&2
    can_install=0
  fi
fi

missing=()
if command -v dpkg-query >/dev/null; then
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
else
  missing=("${packages[@]}")
fi
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')

if ((check)); then
  if [[ ${#missing[@]} -eq 0 ]]; then
    echo "deps.sh: everything asked for is installed"
  else
    echo "deps.sh: missing, and installed when asked for: ${missing[*]}"
  fi
  ((can_install)) || [[ ${#missing[@]} -eq 0 ]] || exit 1
  exit 0
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  ((can_install)) || { echo "deps.sh: cannot install: ${missing[*]}" >&2; exit 1; }
  echo "deps.sh: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Every command the steps call is there (a package that no longer holds one fails here, not
# half-way through a run).
absent=()
for c in "${commands[@]}"; do command -v "$c" >/dev/null || absent+=("$c"); done
if [[ ${#absent[@]} -gt 0 ]]; then
  echo "deps.sh: the packages are installed, but these commands are not on PATH: ${absent[*]}" >&2
  exit 1
fi
