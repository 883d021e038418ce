#!/usr/bin/env bash
# Checks that two builds of talvxml write the same documents and the same trace: converts
# folders with odd names (markup, controls, bytes that are not UTF-8, short names, no extension,
# many dots, hostile metadata values) and the benchmark's folders with both, and compares the
# sha256 of each document, the exit codes and the verbose trace. Exits 1 at any difference.
#
#   bench/same-bytes.sh OLD_TALVXML NEW_TALVXML [--hostile COUNT] [--sizes "1000 200000"]
#                       [--scratch DIR]
#
# The folders come from talvxml_bench_folders (BUILD_DIR, default build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $# -lt 2 ]]; then sed -n '2,10p' "$0"; exit 2; fi
old=$1 new=$2
shift 2
hostile=300
sizes="1000 200000"
scratch_parent=${TMPDIR:-/tmp}
while [[ $# -gt 0 ]]; do
  case "$1" in
    --hostile) hostile=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --scratch) scratch_parent=$2; shift 2 ;;
    *) echo "same-bytes.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

build=${BUILD_DIR:-$root/build/bench}
folders=$build/bench/talvxml_bench_folders
if [[ ! -x $folders ]]; then
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench \
    --target talvxml_bench_folders >/dev/null)
fi
scratch=$(mktemp -d "$scratch_parent/talvxml-same.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

compared=0 differed=0
# convert with one build: prints "EXIT SHA256 TRACE_SHA256"
run() { # binary input
  local code=0
  rm -rf "$scratch/out"
  "$1" convert -v "$2" "$scratch/out" >/dev/null 2>"$scratch/trace" || code=$?
  local doc=none
  [[ -f $scratch/out/TALVXML.xml ]] && doc=$(sha256sum <"$scratch/out/TALVXML.xml" | cut -c1-64)
  echo "$code $doc $(sha256sum <"$scratch/trace" | cut -c1-64)"
}
compare() { # label input
  local a b
  a=$(run "$old" "$2")
  b=$(run "$new" "$2")
  compared=$((compared + 1))
  if [[ $a != "$b" ]]; then
    differed=$((differed + 1))
    echo "DIFFERENT $1: old $a, new $b"
  fi
}

for ((seed = 1; seed <= hostile; seed++)); do
  rm -rf "$scratch/in"
  "$folders" hostile "$scratch/in" "$seed" $((seed * 7919 % 301))
  compare "hostile seed $seed" "$scratch/in"
done
for kind in component mixed long; do
  for n in $sizes; do
    rm -rf "$scratch/in"
    "$folders" "$kind" "$scratch/in" "$n"
    compare "$kind $n" "$scratch/in"
  done
done
echo "same-bytes: $compared folders, $differed with different documents or traces"
(( differed == 0 ))
