#!/usr/bin/env bash
# The conversion benchmark: builds talvxml (Release, with the benchmarks), makes component folders
# of 1,000 to 1,000,000 empty part files, and for each measures in the same run the wall time and
# peak memory of `talvxml convert` beside the floors (listing the folder and writing the
# document's bytes durably; the fair floor also reads every metadata file), as ratios of pairs
# taken side by side, and of `talvxml verify` on the document beside `xmllint --stream --noout`
# (the parse alone), and of `talvxml convert --verify` beside `talvxml convert`. Then the batch on
# catalogs of small components, with the disk's flushes and without, and its targets; and the
# writer's micro-benchmarks. Prints markdown tables; removes everything it made.
#
#   bench/run.sh [--sizes "1000 10000 100000 1000000"] [--variants "parts mixed long"]
#                [--repeat N] [--scratch DIR] [--catalog "2000 10000"] [--jobs "1 4 NPROC"]
#                [--no-batch] [--no-micro] [--no-verify] [--verify-only] [--checksums]
#                [--baseline TALVXML] [--talvxml TALVXML] [--pin CPUS] [--verify-ratios]
#
# --sizes "" leaves out the single components; --catalog gives the batch's catalog sizes and
# --jobs its worker counts (the targets need 1 and 4 among them). --verify-only converts each
# folder once and measures only the checks of its document.
# --baseline times another build of talvxml (an earlier commit's) in the same runs, the two
# alternating, and adds its time beside; both must write the same document (sha256 checked).
# --talvxml measures that build instead of the one made from this tree. --pin runs every timed
# conversion and floor on those processors (taskset -c CPUS), so that other work on the machine
# moves them less.
# --verify-ratios adds bench/verify.sh at the run's sizes: verify beside the parse limit and
# --input beside verify and convert, as ratios of pairs, and hostile documents (off by default:
# it converts each size again).
#
# Environment: BUILD_DIR (default build/bench, the "bench" preset's folder), TMPDIR (the scratch
# folder's default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sizes="1000 10000 100000 1000000"
variants="parts mixed long"
baseline=""
measured=""
pin=()
repeat=5
scratch_parent=${TMPDIR:-/tmp}
catalog="2000 10000"
jobs="1 4 $(nproc)"
batch=1
micro=1
checksums=0
verify=1
verify_only=0
verify_ratios=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --variants) variants=$2; shift 2 ;;
    --baseline) baseline=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --talvxml) measured=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --pin) pin=(taskset -c "$2"); shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --scratch) scratch_parent=$2; shift 2 ;;
    --catalog) catalog=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-batch) batch=0; shift ;;
    --no-micro) micro=0; shift ;;
    --no-verify) verify=0; shift ;;
    --verify-only) verify_only=1; batch=0; micro=0; shift ;;
    --checksums) checksums=1; shift ;;
    --verify-ratios) verify_ratios=1; shift ;;
    -h|--help) sed -n '2,29p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

# --- build -----------------------------------------------------------------------------------
build=${BUILD_DIR:-$root/build/bench}
if [[ -z "${BUILD_DIR:-}" ]]; then
  (cd "$root" && cmake --preset bench >/dev/null)
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVXML_BUILD_BENCH=ON \
    -DTALVXML_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target talvxml_cli talvxml_writer_bench talvxml_bench_folders \
  talvxml_bench_measure talvxml_bench_nofsync >/dev/null
talvxml=${measured:-$build/cli/talvxml}
folders=$build/bench/talvxml_bench_folders
measure=$build/bench/talvxml_bench_measure

# --- scratch space ---------------------------------------------------------------------------
largest=0
for n in $sizes; do (( n > largest )) && largest=$n; done
# About 1.2 KB of document a part, three times (the document, the floor's copy or the conversion
# that verify --input compares with), plus the folder.
need_kib=$(( largest * 5 + 512 * 1024 ))
free_kib=$(df -Pk "$scratch_parent" | awk 'NR == 2 { print $4 }')
if (( free_kib < need_kib )); then
  echo "run.sh: $scratch_parent has $((free_kib / 1024)) MiB free, the run needs about" \
       "$((need_kib / 1024)) MiB; use --scratch DIR or smaller --sizes" >&2
  exit 1
fi
scratch=$(mktemp -d "$scratch_parent/talvxml-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Removes files and lets the file system finish with them (journal, discards) before the next
# timed run, so that no run pays for the one before.
remove() { rm -rf "$@"; sync; }

# --- machine ---------------------------------------------------------------------------------
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
mem=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
fs=$(df -PT "$scratch" | awk 'NR == 2 { print $2 " on " $1 }')
echo "Machine: $(nproc) cores, $cpu, $mem; scratch $scratch ($fs); $(date -u +%Y-%m-%d)"
echo "Each figure is the median of $repeat runs."
echo

# --- one component at a time -----------------------------------------------------------------
declare -A convert_time verify_time
rows=()
verify_rows=()
streaming_schema=$build/schema/TALVXML-streaming.xsd
# Times `talvxml verify` of the document beside the parse alone and the parse with the schema
# that verify validates with, then verify with the component folder.
verify_case() { # n in document
  local n=$1 in=$2 doc=$3 t_parse=() t_schema=() t_verify=() t_input=() rss=() rss_input=()
  local seconds kib code
  for ((r = 0; r < repeat; r++)); do
    read -r seconds kib code < <("$measure" run -- xmllint --stream --noout "$doc")
    t_parse+=("$seconds")
    read -r seconds kib code < <("$measure" run -- xmllint --stream --noout --schema "$streaming_schema" "$doc" 2>/dev/null)
    t_schema+=("$seconds")
    read -r seconds kib code < <("$measure" run -- "$talvxml" verify "$doc")
    if [[ $code != 0 ]]; then echo "run.sh: verify failed on $n (exit $code)" >&2; exit 1; fi
    t_verify+=("$seconds"); rss+=("$kib")
    read -r seconds kib code < <(TMPDIR=$scratch "$measure" run -- "$talvxml" verify "$doc" --input "$in")
    if [[ $code != 0 ]]; then echo "run.sh: verify --input failed on $n (exit $code)" >&2; exit 1; fi
    t_input+=("$seconds"); rss_input+=("$kib")
  done
  local parse schema check input peak peak_input
  parse=$(printf '%s\n' "${t_parse[@]}" | median)
  schema=$(printf '%s\n' "${t_schema[@]}" | median)
  check=$(printf '%s\n' "${t_verify[@]}" | median)
  input=$(printf '%s\n' "${t_input[@]}" | median)
  peak=$(printf '%s\n' "${rss[@]}" | sort -g | tail -1)
  peak_input=$(printf '%s\n' "${rss_input[@]}" | sort -g | tail -1)
  verify_time[$n]=$check
  verify_rows+=("$(awk -v n="$n" -v b="$(stat -c %s "$doc")" -v p="$parse" -v s="$schema" -v c="$check" \
      -v k="$peak" -v i="$input" -v q="$peak_input" \
      'BEGIN { printf "| %d | %d | %.3f | %.3f | %.3f | %.2f | %.1f | %.3f | %.1f |\n",
               n, b, p, s, c, c / p, k / 1024, i, q / 1024 }')")
}

# Times `talvxml convert` beside `talvxml convert --verify` on the same folder, in the same run.
convert_verify_rows=()
convert_verify_case() { # n in
  local n=$1 in=$2 out=$scratch/verify-out t_plain=() t_checked=() rss=() rss_checked=()
  local seconds kib code
  for ((r = 0; r < repeat; r++)); do
    remove "$out"
    read -r seconds kib code < <("$measure" run -- "$talvxml" convert "$in" "$out")
    if [[ $code != 0 ]]; then echo "run.sh: convert failed on $n (exit $code)" >&2; exit 1; fi
    t_plain+=("$seconds"); rss+=("$kib")
    remove "$out"
    read -r seconds kib code < <(TMPDIR=$scratch "$measure" run -- "$talvxml" convert --verify "$in" "$out")
    if [[ $code != 0 ]]; then echo "run.sh: convert --verify failed on $n (exit $code)" >&2; exit 1; fi
    t_checked+=("$seconds"); rss_checked+=("$kib")
  done
  remove "$out"
  local plain checked peak peak_checked
  plain=$(printf '%s\n' "${t_plain[@]}" | median)
  checked=$(printf '%s\n' "${t_checked[@]}" | median)
  peak=$(printf '%s\n' "${rss[@]}" | sort -g | tail -1)
  peak_checked=$(printf '%s\n' "${rss_checked[@]}" | sort -g | tail -1)
  convert_verify_rows+=("$(awk -v n="$n" -v p="$plain" -v c="$checked" -v k="$peak" -v q="$peak_checked" \
      'BEGIN { printf "| %d | %.3f | %.1f | %.3f | %.1f | %.2f |\n", n, p, k / 1024, c, q / 1024, c / p }')")
}

# "MEDIAN MIN MAX" of the numbers on stdin.
spread() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'; }
# "A / B" of two lists of numbers, pair by pair, one a line.
pair_ratios() { # "a1 a2 ..." "b1 b2 ..."
  paste <(tr ' ' '\n' <<<"$1") <(tr ' ' '\n' <<<"$2") | awk 'NF == 2 { printf "%.4f\n", $1 / $2 }'
}
# "0.95 (0.91-1.02)": the median of the pair ratios and their spread.
ratio_cell() { # "a1 a2 ..." "b1 b2 ..."
  pair_ratios "$1" "$2" | spread | awk '{ printf "%.2f (%.2f-%.2f)", $1, $2, $3 }'
}
median_of() { tr ' ' '\n' <<<"$1" | median; }

# One timed conversion of bench_case's folder (its variables in scope) with `binary`: appends
# the seconds to the list named `into` and sets `last_sum` to the document's sha256.
timed_convert() { # binary into
  local binary=$1 seconds kib code
  local -n into=$2
  remove "$out"
  read -r seconds kib code < <("${pin[@]}" "$measure" run -- "$binary" convert "$in" "$out")
  if [[ $code != 0 ]]; then echo "run.sh: $binary failed on $variant $n (exit $code)" >&2; exit 1; fi
  into+=("$seconds")
  last_kib=$kib
  last_sum=$(sha256sum <"$out/TALVXML.xml" | cut -c1-64)
}
# One timed floor of the document now in "$out" (durable, fair or memory).
timed_floor() { # kind
  remove "$copy"
  "${pin[@]}" "$measure" floor "$1" "$in" "$out/TALVXML.xml" "$copy"
  remove "$copy"
}
declare -A ratio_durable ratio_fair peak_rss rss_limit
bench_case() { # variant n
  local variant=$1 n=$2 in=$scratch/in out=$scratch/out copy=$scratch/copy.xml
  remove "$in" "$out"
  case $variant in
    parts) "$folders" component "$in" "$n" ;;
    *) "$folders" "$variant" "$in" "$n" ;;
  esac
  if (( verify_only )); then
    "$talvxml" convert "$in" "$out" >/dev/null
    verify_case "$n" "$in" "$out/TALVXML.xml"
    convert_verify_case "$n" "$in"
    remove "$in" "$out"
    return
  fi
  read -r entries name_bytes structure_bytes < <("$measure" names "$in")
  # Interleaved: each conversion is followed by the floors of the same moment, and by the
  # baseline's conversion, so that each ratio is of a pair taken side by side.
  local t_convert=() t_durable=() t_fair=() t_memory=() t_baseline=() rss=() sum="" last_sum last_kib
  sync
  for ((r = 0; r < repeat; r++)); do
    timed_convert "$talvxml" t_convert
    rss+=("$last_kib")
    sum=$last_sum
    t_durable+=("$(timed_floor durable)")
    t_fair+=("$(timed_floor fair)")
    t_memory+=("$(timed_floor memory)")
    if [[ -n $baseline ]]; then
      timed_convert "$baseline" t_baseline
      if [[ $last_sum != "$sum" ]]; then
        echo "run.sh: the baseline wrote another document for $variant $n" >&2; exit 1
      fi
    fi
  done
  local bytes convert peak limit_mib base_cols="" checksum=""
  bytes=$(stat -c %s "$out/TALVXML.xml")
  convert=$(median_of "${t_convert[*]}")
  peak=$(printf '%s\n' "${rss[@]}" | sort -g | tail -1)
  limit_mib=$(awk -v b="$structure_bytes" 'BEGIN { printf "%.1f", 2 * b / 1048576 + 16 }')
  convert_time[$variant,$n]=$convert
  ratio_durable[$variant,$n]=$(ratio_cell "${t_convert[*]}" "${t_durable[*]}")
  ratio_fair[$variant,$n]=$(ratio_cell "${t_convert[*]}" "${t_fair[*]}")
  peak_rss[$variant,$n]=$(awk -v p="$peak" 'BEGIN { printf "%.1f", p / 1024 }')
  rss_limit[$variant,$n]=$limit_mib
  if [[ -n $baseline ]]; then
    base_cols=" $(median_of "${t_baseline[*]}" | awk '{ printf "%.3f", $1 }') |"
    base_cols+=" $(ratio_cell "${t_baseline[*]}" "${t_durable[*]}") |"
    base_cols+=" $(ratio_cell "${t_baseline[*]}" "${t_fair[*]}") |"
    base_cols+=" $(ratio_cell "${t_convert[*]}" "${t_baseline[*]}") |"
  fi
  if (( checksums )); then checksum=" ${sum:0:16} |"; fi
  if (( verify )) && [[ $variant == parts ]]; then
    verify_case "$n" "$in" "$out/TALVXML.xml"
    convert_verify_case "$n" "$in"
  fi
  rows+=("$(awk -v v="$variant" -v n="$n" -v e="$entries" -v sb="$structure_bytes" -v b="$bytes" \
      -v c="$convert" -v d="$(median_of "${t_durable[*]}")" -v f="$(median_of "${t_fair[*]}")" \
      -v m="$(median_of "${t_memory[*]}")" -v rd="${ratio_durable[$variant,$n]}" \
      -v rf="${ratio_fair[$variant,$n]}" -v rm="$(ratio_cell "${t_convert[*]}" "${t_memory[*]}")" \
      -v p="$peak" -v l="$limit_mib" \
      'BEGIN { printf "| %s | %d | %d | %.1f | %d | %.3f | %.3f | %s | %.3f | %s | %.3f | %s | %.1f | %s |",
               v, n, e, sb / 1048576, b, c, d, rd, f, rf, m, rm, p / 1024, l }')$base_cols$checksum")
  remove "$in" "$out"
}

for variant in $variants; do
  for n in $sizes; do
    if [[ $variant != parts ]] && (( n < 100000 || verify_only )); then continue; fi
    bench_case "$variant" "$n"
  done
done

print_verify() {
  echo "### Verifying a document"
  echo
  echo "The documents of the parts variant above. parse: \`xmllint --stream --noout\`; schema: the same"
  echo "with \`--schema\` TALVXML-streaming.xsd (the schema without its identity constraints, as verify"
  echo "validates); verify: \`talvxml verify DOC\` (all its checks); --input: with the component folder,"
  echo "which it converts again and compares."
  echo
  echo "| N | document bytes | parse s | schema s | verify s | verify / parse | verify peak RSS MiB | verify --input s | --input peak RSS MiB |"
  echo "|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${verify_rows[@]}"
  echo
  local a=${verify_time[100000]:-} b=${verify_time[1000000]:-}
  if [[ -n $a && -n $b ]]; then
    awk -v a="$a" -v b="$b" \
      'BEGIN { printf "Growth verify: time(1,000,000) / time(100,000) = %.3f / %.3f = %.1fx\n", b, a, b / a }'
  fi
  echo
  echo "### convert --verify"
  echo
  echo "The same folders: \`talvxml convert IN OUT\` (the scan's findings only) beside"
  echo "\`talvxml convert --verify IN OUT\` (the document checked in the process, with the folder, before"
  echo "it goes into place)."
  echo
  echo "| N | convert s | convert peak RSS MiB | convert --verify s | --verify peak RSS MiB | ratio |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${convert_verify_rows[@]}"
  echo
}
if (( verify_only )); then
  print_verify
  exit 0
fi

# The targets, from the figures of the table: "| what | measured | met? |".
target_row() { # label cell limit
  awk -v l="$1" -v c="$2" -v t="$3" \
    'BEGIN { split(c, m, " "); printf "| %s | %s | %s |\n", l, c, (m[1] + 0 <= t + 0 ? "met" : "not met") }'
}
if [[ -n ${sizes// /} ]]; then
  echo "### One component"
  echo
  echo "parts: N part files + one assembly + one metadata file. mixed: N entries, a quarter of them"
  echo ".txt files and a quarter .csv files of a few lines each. long: as parts, names of about 40"
  echo "bytes. Floors (timed once the document's bytes are in memory): the folder listed and the"
  echo "document's bytes written in 1 MiB writes; durable: the write-out of each 8 MiB started at once,"
  echo "fsync, rename, folder fsync; fair: durable, and every metadata file opened, inspected, read and"
  echo "closed; memory: the bytes never flushed. Ratios: convert / floor pair by pair, median (min-max)."
  echo "RSS limit: twice the structure files' name bytes + 16 MiB."
  echo
  header="| variant | N | entries | structure names MiB | document bytes | convert s | durable floor s | / durable | fair floor s | / fair | memory floor s | / memory | peak RSS MiB | RSS limit MiB |"
  if [[ -n $baseline ]]; then header+=" baseline s | baseline / durable | baseline / fair | convert / baseline |"; fi
  if (( checksums )); then header+=" sha256 |"; fi
  echo "$header"
  echo "$header" | sed 's/[^|]/-/g; s/--*/---/g'
  printf '%s\n' "${rows[@]}"
  echo
  targets=()
  for n in 200000 1000000; do
    [[ -n ${ratio_fair[mixed,$n]:-} ]] &&
      targets+=("$(target_row "mixed / fair floor <= 1.1 at $n" "${ratio_fair[mixed,$n]}" 1.1)")
    [[ -n ${ratio_durable[parts,$n]:-} ]] &&
      targets+=("$(target_row "parts / durable floor <= 1.3 at $n" "${ratio_durable[parts,$n]}" 1.3)")
  done
  if [[ -n ${peak_rss[mixed,1000000]:-} ]]; then
    targets+=("$(target_row "peak RSS MiB at 1000000 mixed <= ${rss_limit[mixed,1000000]}" \
                 "${peak_rss[mixed,1000000]}" "${rss_limit[mixed,1000000]}")")
  fi
  for variant in $variants; do
    a=${convert_time[$variant,100000]:-}
    b=${convert_time[$variant,1000000]:-}
    if [[ -n $a && -n $b ]]; then
      targets+=("$(target_row "growth $variant 100000 to 1000000 <= 11x" \
                   "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f (%.3f / %.3f)", b / a, b, a }')" 11)")
    fi
  done
  if (( ${#targets[@]} > 0 )); then
    echo "| target | measured | |"
    echo "|---|---|---|"
    printf '%s\n' "${targets[@]}"
    echo
  fi
fi

if (( verify )) && [[ -n ${sizes// /} ]]; then print_verify; fi

# --- a catalog in parallel -------------------------------------------------------------------
# For each catalog size: each worker count with the disk's flushes and with them stubbed out
# (bench/NoFsync.cpp preloaded: fsync, fdatasync, syncfs and sync return at once), then the
# targets: -j 4 at most 1.3x its stubbed run, and at least 2x -j 1.
if (( batch )); then
  if "$talvxml" convert --help 2>&1 | grep -q -- --batch; then
    nofsync=$build/bench/libtalvxml_bench_nofsync.so
    batch_run() { # root workers [preload]
      local t=() seconds kib code
      for ((r = 0; r < repeat; r++)); do
        remove "$scratch/catalog-out"
        read -r seconds kib code < <(env ${3:+LD_PRELOAD=$3} "$measure" run -- "$talvxml" convert \
                                      --batch "$1" "$scratch/catalog-out" -j "$2" -q)
        if [[ $code != 0 ]]; then echo "run.sh: batch -j $2 failed (exit $code)" >&2; exit 1; fi
        t+=("$seconds")
      done
      printf '%s\n' "${t[@]}" | median
    }
    targets=()
    for count in $catalog; do
      cat_root=$scratch/catalog
      "$folders" catalog "$cat_root" "$count" 5
      echo "### Batch: $count components of 5 parts, an assembly, a metadata and a note file each"
      echo
      echo "| workers | seconds | components/s | speed-up | flushes stubbed: seconds | speed-up | flushed / stubbed |"
      echo "|---|---|---|---|---|---|---|"
      base="" base_nosync="" digest_1="" four="" four_nosync=""
      for j in $jobs; do
        s=$(batch_run "$cat_root" "$j")
        digest=$(cd "$scratch/catalog-out" && find . -type f -print0 | sort -z | xargs -0 cat | sha256sum | cut -c1-16)
        if [[ -z $digest_1 ]]; then digest_1=$digest; elif [[ $digest != "$digest_1" ]]; then
          echo "run.sh: -j $j gave other documents than -j ${jobs%% *}" >&2; exit 1
        fi
        q=$(batch_run "$cat_root" "$j" "$nofsync")
        [[ -z $base ]] && base=$s && base_nosync=$q
        [[ $j == 4 ]] && four=$s && four_nosync=$q
        awk -v j="$j" -v s="$s" -v q="$q" -v n="$count" -v b="$base" -v bq="$base_nosync" \
          'BEGIN { printf "| %d | %.3f | %.0f | %.2fx | %.3f | %.2fx | %.2f |\n", j, s, n / s, b / s, q, bq / q, s / q }'
      done
      echo
      echo "Every worker count gave the same documents (sha256 of all of them: $digest_1)."
      echo
      if [[ -n $four && " $jobs " == *" 1 "* ]]; then
        targets+=("$(awk -v n="$count" -v f="$four" -v q="$four_nosync" -v b="$base" \
          'BEGIN { r = f / q; s = b / f;
                   printf "| %d | -j 4 / stubbed -j 4 <= 1.3 | %.3f / %.3f = %.2f | %s |\n| %d | -j 1 / -j 4 >= 2 | %.3f / %.3f = %.2fx | %s |",
                          n, f, q, r, (r <= 1.3 ? "met" : "not met"), n, b, f, s, (s >= 2 ? "met" : "not met") }')")
      fi
      remove "$cat_root" "$scratch/catalog-out"
    done
    if (( ${#targets[@]} > 0 )); then
      echo "### Batch targets (same run)"
      echo
      echo "| components | target | measured | |"
      echo "|---|---|---|---|"
      printf '%s\n' "${targets[@]}"
      echo
    fi
  else
    echo "(batch conversion not built; skipped)"
    echo
  fi
fi

# --- the writer ------------------------------------------------------------------------------
if (( micro )); then
  echo "### XML writer micro-benchmarks"
  echo
  echo '```'
  "$build/bench/talvxml_writer_bench" --benchmark_min_time=0.3 2>/dev/null
  echo '```'
fi

if (( verify_ratios )) && [[ -n $sizes ]]; then
  BUILD_DIR=$build "$root/bench/verify.sh" --sizes "$sizes" --repeat "$repeat" --scratch "$scratch"
fi
