#!/usr/bin/env bash
# Where more batch workers stop helping: converts one catalog with each worker count once a
# round, with the disk's flushes and without them (bench/NoFsync.cpp preloaded), and repeats the
# rounds, so that a shared machine's drift spreads over every count alike. Prints the median of
# each as a markdown table. Uses the binaries that bench/run.sh builds (run it once first).
#
#   bench/jobs-sweep.sh [--catalog COUNT] [--parts N] [--jobs "1 2 4 6 8 15"] [--rounds N]
#                       [--scratch DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/bench}
count=10000 parts=5 jobs="1 2 3 4 5 6 8 10 12 15" rounds=5 scratch_parent=${TMPDIR:-/tmp}
while [[ $# -gt 0 ]]; do
  case "$1" in
    --catalog) count=$2; shift 2 ;;
    --parts) parts=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --scratch) scratch_parent=$2; shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "jobs-sweep.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
talvxml=$build/cli/talvxml
measure=$build/bench/talvxml_bench_measure
nofsync=$build/bench/libtalvxml_bench_nofsync.so
for f in "$talvxml" "$measure" "$nofsync"; do
  [[ -e $f ]] || { echo "jobs-sweep.sh: $f is missing: run bench/run.sh first" >&2; exit 1; }
done
scratch=$(mktemp -d "$scratch_parent/talvxml-sweep.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench/talvxml_bench_folders" catalog "$scratch/catalog" "$count" "$parts"

declare -A times
for ((r = 0; r < rounds; r++)); do
  for j in $jobs; do
    for mode in fsync nofsync; do
      rm -rf "$scratch/out"; sync
      preload=()
      [[ $mode == nofsync ]] && preload=("LD_PRELOAD=$nofsync")
      read -r seconds kib code < <(env "${preload[@]}" "$measure" run -- "$talvxml" convert \
        --batch "$scratch/catalog" "$scratch/out" -j "$j" -q)
      [[ $code == 0 ]] || { echo "jobs-sweep.sh: -j $j failed (exit $code)" >&2; exit 1; }
      times[$j,$mode]+="$seconds "
    done
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "$count components of $parts parts; median of $rounds rounds; $(nproc) processors;" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
echo
echo "| workers | seconds | fsync off: seconds |"
echo "|---|---|---|"
for j in $jobs; do
  echo "| $j | $(echo "${times[$j,fsync]}" | median) | $(echo "${times[$j,nofsync]}" | median) |"
done
