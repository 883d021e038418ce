#!/usr/bin/env bash
# The batch benchmark: converts catalogs of small components (5 parts, an assembly, a metadata and
# a note file each) with `talvxml convert --batch` and prints, as markdown tables:
#   - each worker count, into a fresh OUTROOT, with the disk's flushes and with them stubbed out
#     (bench/NoFsync.cpp preloaded: fsync, fdatasync, syncfs and sync return at once);
#   - a batch run again over its earlier documents beside the same batch into a fresh OUTROOT, -j 4,
#     as the ratio of pairs taken side by side (fresh, again, fresh, again, ...);
#   - -j 1 beside -j 4, both fresh, as the ratio of pairs taken the same way;
#   - what removing the batch's documents costs the file system by itself, 4 at once (the floor
#     of the earlier documents' part in a batch run again);
#   - with --syscalls N, the system calls a component costs by kind (strace -f -c of a batch of N
#     components, fresh and again), for each build measured;
# and the targets. Ratios are given as "median (min-max)" of the pairs. Uses the binaries that
# bench/run.sh builds (run it once first, or give --talvxml).
#
#   bench/batch.sh [--catalog "2000 10000"] [--jobs "1 4"] [--repeat N] [--pin CPUS]
#                  [--talvxml TALVXML] [--baseline TALVXML] [--syscalls N] [--no-sweep]
#                  [--scratch DIR]
#
# --pin runs every timed batch on those processors (taskset -c CPUS; 0-3 for -j 4 on a shared
# machine). --baseline times another build (an earlier commit's) in the same pairs, its runs
# between this build's, and checks that it writes the same documents. --no-sweep leaves out the
# table of worker counts.
#
# Environment: BUILD_DIR (default build/bench, the "bench" preset's folder), TMPDIR (the scratch
# folder's default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/bench}

catalog="2000 10000"
jobs="1 4"
repeat=5
pin=()
measured=""
baseline=""
syscalls=0
sweep=1
scratch_parent=${TMPDIR:-/tmp}
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --catalog) catalog=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --pin) pin=(taskset -c "$2"); shift 2 ;;
    --talvxml) measured=$(absolute "$2"); shift 2 ;;
    --baseline) baseline=$(absolute "$2"); shift 2 ;;
    --syscalls) syscalls=$2; shift 2 ;;
    --no-sweep) sweep=0; shift ;;
    --scratch) scratch_parent=$2; shift 2 ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) echo "batch.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
talvxml=${measured:-$build/cli/talvxml}
measure=$build/bench/talvxml_bench_measure
folders=$build/bench/talvxml_bench_folders
nofsync=$build/bench/libtalvxml_bench_nofsync.so
for f in "$talvxml" "$measure" "$folders" "$nofsync" ${baseline:+"$baseline"}; do
  [[ -e $f ]] || { echo "batch.sh: $f is missing: run bench/run.sh first" >&2; exit 1; }
done
scratch=$(mktemp -d "$scratch_parent/talvxml-batch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out=$scratch/out

# Removes files and lets the file system finish with them (journal, discards) before the next
# timed run, so that no run pays for the one before.
remove() { rm -rf "$@"; sync; }
# "MEDIAN MIN MAX" of the numbers on stdin, one a line.
spread() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'; }
median_of() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | spread | cut -d' ' -f1; }
# "1.05 (0.98-1.11)": the median of the ratios A / B of two lists taken pair by pair, and their
# spread.
ratio_cell() { # "a1 a2 ..." "b1 b2 ..."
  paste <(tr ' ' '\n' <<<"$1" | sed '/^$/d') <(tr ' ' '\n' <<<"$2" | sed '/^$/d') |
    awk 'NF == 2 { printf "%.4f\n", $1 / $2 }' | spread |
    awk '{ printf "%.2f (%.2f-%.2f)", $1, $2, $3 }'
}
# The digest of every document under OUTROOT, in name order.
digest() { (cd "$out" && find . -type f -name TALVXML.xml -print0 | sort -z | xargs -0 cat | sha256sum | cut -c1-16); }

# One timed batch of `binary` into OUTROOT: prints its seconds. "fresh" removes OUTROOT first,
# "again" converts over the documents there.
timed_batch() { # binary catalog workers fresh|again [preload]
  local seconds kib code
  [[ $4 == fresh ]] && remove "$out"
  [[ $4 == again ]] && sync
  read -r seconds kib code < <(env ${5:+LD_PRELOAD=$5} "${pin[@]}" "$measure" run -- "$1" convert \
                                --batch "$2" "$out" -j "$3" -q)
  if [[ $code != 0 ]]; then echo "batch.sh: $1 -j $3 ($4) failed (exit $code)" >&2; exit 1; fi
  echo "$seconds"
}

echo "Machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg);" \
     "scratch $(df -PT "$scratch" | awk 'NR == 2 { print $2 " on " $1 }');" \
     "pinned: ${pin[*]:-no}; $(date -u +%Y-%m-%d)"
echo

builds=("$talvxml")
[[ -n $baseline ]] && builds+=("$baseline")
name_of() { [[ $1 == "$talvxml" ]] && echo "this build" || echo "baseline"; }

targets=()
for count in $catalog; do
  cat_root=$scratch/catalog
  "$folders" catalog "$cat_root" "$count" 5
  echo "### Batch: $count components"
  echo

  if (( sweep )); then
    echo "Each worker count into a fresh OUTROOT, medians of $repeat:"
    echo
    echo "| workers | seconds | components/s | speed-up | flushes stubbed: seconds | speed-up | flushed / stubbed |"
    echo "|---|---|---|---|---|---|---|"
    base="" base_nosync="" first_digest=""
    for j in $jobs; do
      t=() q=()
      for ((r = 0; r < repeat; r++)); do
        t+=("$(timed_batch "$talvxml" "$cat_root" "$j" fresh)")
        q+=("$(timed_batch "$talvxml" "$cat_root" "$j" fresh "$nofsync")")
      done
      s=$(median_of "${t[*]}") n=$(median_of "${q[*]}")
      d=$(digest)
      if [[ -z $first_digest ]]; then first_digest=$d; elif [[ $d != "$first_digest" ]]; then
        echo "batch.sh: -j $j gave other documents than -j ${jobs%% *}" >&2; exit 1
      fi
      [[ -z $base ]] && base=$s && base_nosync=$n
      awk -v j="$j" -v s="$s" -v q="$n" -v c="$count" -v b="$base" -v bq="$base_nosync" \
        'BEGIN { printf "| %d | %.3f | %.0f | %.2fx | %.3f | %.2fx | %.2f |\n", j, s, c / s, b / s, q, bq / q, s / q }'
    done
    echo
    echo "Every worker count gave the same documents (sha256 of all of them: $first_digest)."
    echo
  fi

  # Pairs taken side by side: each build's fresh batch followed by its batch over the documents
  # it just wrote; then -j 1 and -j 4, both fresh.
  declare -A fresh again one four
  for b in "${builds[@]}"; do fresh[$b]="" again[$b]="" one[$b]="" four[$b]=""; done
  sums=()
  for ((r = 0; r < repeat; r++)); do
    for b in "${builds[@]}"; do
      fresh[$b]+="$(timed_batch "$b" "$cat_root" 4 fresh) "
      again[$b]+="$(timed_batch "$b" "$cat_root" 4 again) "
      (( r == 0 )) && sums+=("$(digest)")
      one[$b]+="$(timed_batch "$b" "$cat_root" 1 fresh) "
      four[$b]+="$(timed_batch "$b" "$cat_root" 4 fresh) "
    done
  done
  if [[ -n $baseline && ${sums[0]} != "${sums[1]}" ]]; then
    echo "batch.sh: the baseline wrote other documents" >&2; exit 1
  fi
  echo "Pairs side by side, $repeat of each; ratios are median (min-max) of the pairs:"
  echo
  echo "| build | fresh -j 4 s | again -j 4 s | again / fresh | -j 1 s | -j 4 s | -j 1 / -j 4 |"
  echo "|---|---|---|---|---|---|---|"
  for b in "${builds[@]}"; do
    printf '| %s | %.3f | %.3f | %s | %.3f | %.3f | %s |\n' "$(name_of "$b")" \
      "$(median_of "${fresh[$b]}")" "$(median_of "${again[$b]}")" \
      "$(ratio_cell "${again[$b]}" "${fresh[$b]}")" \
      "$(median_of "${one[$b]}")" "$(median_of "${four[$b]}")" \
      "$(ratio_cell "${one[$b]}" "${four[$b]}")"
  done
  echo
  again_cell=$(ratio_cell "${again[$talvxml]}" "${fresh[$talvxml]}")
  speedup_cell=$(ratio_cell "${one[$talvxml]}" "${four[$talvxml]}")
  targets+=("$(awk -v n="$count" -v c="$again_cell" 'BEGIN { split(c, m, " ");
    printf "| %d | again over the earlier documents / fresh, -j 4, <= 1.2 | %s | %s |", n, c, (m[1] + 0 <= 1.2 ? "met" : "not met") }')")
  targets+=("$(awk -v n="$count" -v c="$speedup_cell" 'BEGIN { split(c, m, " ");
    printf "| %d | -j 1 / -j 4 >= 2.5 | %s | %s |", n, c, (m[1] + 0 >= 2.5 ? "met" : "not met") }')")
  unset fresh again one four

  # What freeing the earlier documents costs the file system by itself: the batch's documents
  # removed 4 at once (as the batch's removers do), flushed from the page cache first, each run
  # beside a fresh batch. A batch over earlier documents can be no faster than a fresh one plus
  # what of this it cannot overlap with the conversions.
  frees=()
  for ((r = 0; r < repeat; r++)); do
    timed_batch "$talvxml" "$cat_root" 4 fresh >/dev/null
    sync
    started=$(date +%s.%N)
    find "$out" -name TALVXML.xml -print0 | "${pin[@]}" xargs -0 -P 4 -n 256 rm -f
    frees+=("$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.4f", e - s }')")
  done
  read -r free_median free_min free_max < <(tr ' ' '\n' <<<"${frees[*]}" | spread)
  printf 'Freeing the %d documents alone, 4 at once: %.3f s (%.3f-%.3f), median of %d.\n\n' \
    "$count" "$free_median" "$free_min" "$free_max" "$repeat"
  remove "$cat_root" "$out"
done

if (( ${#targets[@]} > 0 )); then
  echo "### Batch targets (this build, same run)"
  echo
  echo "| components | target | measured | |"
  echo "|---|---|---|---|"
  printf '%s\n' "${targets[@]}"
  echo
fi

# --- system calls a component ---------------------------------------------------------------
if (( syscalls > 0 )); then
  if ! command -v strace >/dev/null; then
    echo "(strace not installed: no system call counts)"
    exit 0
  fi
  cat_root=$scratch/catalog
  "$folders" catalog "$cat_root" "$syscalls" 5
  # "KIND COUNT" for each kind of call of one batch, and "total COUNT".
  count_calls() { # binary fresh|again
    [[ $2 == fresh ]] && remove "$out"
    strace -f -c -o "$scratch/strace.txt" "$1" convert --batch "$cat_root" "$out" -j 4 -q >/dev/null
    awk '/^-+ / { dashes++; next } dashes >= 1 && NF >= 5 { print $NF, $4 }' \
      "$scratch/strace.txt"
  }
  declare -A calls
  kinds=()
  columns=()
  for b in "${builds[@]}"; do
    for mode in fresh again; do
      column="$(name_of "$b") $mode"
      columns+=("$column")
      while read -r kind n; do
        [[ -z ${calls[$kind]+set} ]] && kinds+=("$kind")
        calls[$kind]+="$column=$n;"
      done < <(count_calls "$b" "$mode")
    done
  done
  echo "### System calls a component (strace -f -c, $syscalls components, -j 4)"
  echo
  header="| call |"
  for c in "${columns[@]}"; do header+=" $c |"; done
  echo "$header"
  echo "$header" | sed 's/[^|]/-/g; s/--*/---/g'
  # A row of calls a component for `kind`, one column a build and mode.
  row_of() { # kind
    local row="| $1 |" c n
    for c in "${columns[@]}"; do
      n=$(tr ';' '\n' <<<"${calls[$1]:-}" | awk -F= -v c="$c" '$1 == c { print $2 }')
      row+=" $(awk -v n="${n:-0}" -v c="$syscalls" 'BEGIN { printf "%.2f", n / c }') |"
    done
    echo "$row"
  }
  for kind in "${kinds[@]}"; do
    [[ $kind == total ]] && continue
    row=$(row_of "$kind")
    # Calls that come a few times a batch (the process's start and end) are left out.
    grep -qE '\| ([1-9][0-9]*\.[0-9]{2}|0\.(0[3-9]|[1-9][0-9])) \|' <<<"$row" && echo "$row"
  done | sort -t'|' -k3 -g -r
  row_of total
  echo
  echo "(Calls of fewer than 0.03 a component, the start and end of the process, are left out.)"
fi
