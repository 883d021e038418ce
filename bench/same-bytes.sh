#!/usr/bin/env bash
# Checks that two builds of talvxml write the same documents and the same trace: converts
# folders with odd names (markup, controls, bytes that are not UTF-8, short names, no extension,
# many dots, hostile metadata values) and the benchmark's folders (parts, mixed, long and hostile
# names at each size) with both, as a user runs it and with --keep-rejected, and compares the
# sha256 of each document, the exit codes and the verbose trace. Exits 1 at any difference.
#
#   bench/same-bytes.sh OLD_TALVXML NEW_TALVXML [--hostile COUNT] [--sizes "1000 200000"]
#                       [--scratch DIR]
#
# The folders come from talvxml_bench_folders (BUILD_DIR, default build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $# -lt 2 ]]; then sed -n '2,11p' "$0"; exit 2; fi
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

compared=0 differed=0 documents=0
# convert with one build: prints "EXIT SHA256 TRACE_SHA256"
run() { # binary input [option]
  local code=0
  rm -rf "$scratch/out"
  "$1" convert -v ${3:+"$3"} "$2" "$scratch/out" >/dev/null 2>"$scratch/trace" || code=$?
  local doc=none
  [[ -f $scratch/out/TALVXML.xml ]] && doc=$(sha256sum <"$scratch/out/TALVXML.xml" | cut -c1-64)
  echo "$code $doc $(sha256sum <"$scratch/trace" | cut -c1-64)"
}
# As a user runs it, and with --keep-rejected, which writes the document of a folder whose names
# an importer would reject (most hostile folders) instead of leaving none to compare.
compare() { # label input
  local a b option
  for option in "" --keep-rejected; do
    a=$(run "$old" "$2" "$option")
    b=$(run "$new" "$2" "$option")
    compared=$((compared + 1))
    [[ $b == *" none "* ]] || documents=$((documents + 1))
    if [[ $a != "$b" ]]; then
      differed=$((differed + 1))
      echo "DIFFERENT $1 ${option:-(default)}: old $a, new $b"
    fi
  done
}

for ((seed = 1; seed <= hostile; seed++)); do
  rm -rf "$scratch/in"
  "$folders" hostile "$scratch/in" "$seed" $((seed * 7919 % 301))
  compare "hostile seed $seed" "$scratch/in"
done
for kind in component mixed long hostile; do
  for n in $sizes; do
    rm -rf "$scratch/in"
    if [[ $kind == hostile ]]; then
      "$folders" hostile "$scratch/in" "$n" "$n" # odd names at the benchmark's sizes, seed N
    else
      "$folders" "$kind" "$scratch/in" "$n"
    fi
    compare "$kind $n" "$scratch/in"
  done
done
echo "same-bytes: $compared conversions ($documents wrote a document), $differed with different documents or traces"
(( differed == 0 ))
