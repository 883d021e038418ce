#!/usr/bin/env bash
# The checker's benchmark: `talvxml verify` of a conversion's document beside the parse limit
# (libxml2's SAX2 push parser with empty callbacks, bench/SaxParseLimit.cpp), and `verify --input`
# beside plain verify plus the folder's conversion, as ratios of pairs run in turn (A B A B), so
# that the drift of a shared machine falls on both; then hostile documents of under 10 MB and a
# conversion's document of long texts (peak RSS), optionally rejected documents beside another
# build, and optionally `verify --batch` of many small documents at several worker counts. Prints
# markdown tables of medians with their range; removes everything it made.
#
#   bench/verify.sh [--sizes "100000 1000000"] [--repeat N] [--pin CPU] [--scratch DIR]
#                   [--batch "10000 100000"] [--jobs "1 4 NPROC 4096"] [--no-hostile]
#                   [--talvxml TALVXML] [--against TALVXML] [--rejected N]
#
# --pin runs every timed command on that processor (taskset); --batch gives the catalog sizes of
# the batch table (none by default: a catalog of 100,000 components takes minutes to make).
# --against times documents that verify rejects (a reference broken at the end, the key changed,
# an element renamed halfway; of a conversion of --rejected entries, 100000 by default) in pairs
# against that build of talvxml (an older one: the ratio says what the change costs).
# Environment: BUILD_DIR (default build/bench), TMPDIR (the scratch folder's default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sizes="100000 1000000"
repeat=5
pin=""
scratch_parent=${TMPDIR:-/tmp}
batch_sizes=""
jobs="1 4 $(nproc) 4096"
hostile=1
measured=""
against=""
rejected=100000
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --pin) pin=$2; shift 2 ;;
    --scratch) scratch_parent=$2; shift 2 ;;
    --batch) batch_sizes=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --no-hostile) hostile=0; shift ;;
    --talvxml) measured=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --against) against=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --rejected) rejected=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "verify.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

build=${BUILD_DIR:-$root/build/bench}
if [[ -z "${BUILD_DIR:-}" ]]; then
  (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$build" --target talvxml_cli talvxml_bench_folders talvxml_bench_measure \
  talvxml_bench_sax >/dev/null
talvxml=${measured:-$build/cli/talvxml}
folders=$build/bench/talvxml_bench_folders
measure=$build/bench/talvxml_bench_measure
sax=$build/bench/talvxml_bench_sax

scratch=$(mktemp -d "$scratch_parent/talvxml-verify-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
pinned=()
[[ -n $pin ]] && pinned=(taskset -c "$pin")

# "seconds kib exit" of one run.
timed() { "$measure" run -- "${pinned[@]}" "$@"; }
# The median of the numbers on stdin, and their range: "1.234 (1.200-1.300)".
spread() {
  sort -g | awk '{ v[NR] = $1 } END { printf "%.3f (%.3f-%.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
largest() { sort -g | tail -1; }

echo "Machine: $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo);" \
  "load $(cut -d' ' -f1-3 /proc/loadavg); ${pin:+pinned to processor $pin; }$(date -u +%Y-%m-%d)"
echo "Each figure: the median of $repeat pairs, the range in brackets."
echo

rows=()
for n in $sizes; do
  in=$scratch/in out=$scratch/out again=$scratch/again
  rm -rf "$in" "$out"
  "$folders" component "$in" "$n"
  "$talvxml" convert "$in" "$out" >/dev/null
  doc=$out/TALVXML.xml
  t_verify=() t_sax=() r_sax=() t_input=() t_convert=() r_input=() rss=() rss_input=()
  for ((r = 0; r < repeat; r++)); do
    read -r a kib code < <(timed "$talvxml" verify "$doc")
    [[ $code == 0 ]] || { echo "verify.sh: verify failed on $n (exit $code)" >&2; exit 1; }
    read -r b _ code < <(timed "$sax" "$doc")
    [[ $code == 0 ]] || { echo "verify.sh: the parse failed on $n (exit $code)" >&2; exit 1; }
    t_verify+=("$a"); t_sax+=("$b"); rss+=("$kib")
    r_sax+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
    read -r c kib code < <(TMPDIR=$scratch timed "$talvxml" verify "$doc" --input "$in")
    [[ $code == 0 ]] || { echo "verify.sh: verify --input failed on $n (exit $code)" >&2; exit 1; }
    rm -rf "$again"; sync
    read -r d _ code < <(timed "$talvxml" convert "$in" "$again")
    [[ $code == 0 ]] || { echo "verify.sh: convert failed on $n (exit $code)" >&2; exit 1; }
    t_input+=("$c"); t_convert+=("$d"); rss_input+=("$kib")
    r_input+=("$(awk -v a="$a" -v c="$c" -v d="$d" 'BEGIN { print c / (a + d) }')")
  done
  rows+=("| $n | $(stat -c %s "$doc") | $(printf '%s\n' "${t_verify[@]}" | spread) | $(printf '%s\n' "${t_sax[@]}" | spread) | $(printf '%s\n' "${r_sax[@]}" | spread) | $(awk -v k="$(printf '%s\n' "${rss[@]}" | largest)" 'BEGIN { printf "%.1f", k / 1024 }') | $(printf '%s\n' "${t_input[@]}" | spread) | $(printf '%s\n' "${t_convert[@]}" | spread) | $(printf '%s\n' "${r_input[@]}" | spread) | $(awk -v k="$(printf '%s\n' "${rss_input[@]}" | largest)" 'BEGIN { printf "%.1f", k / 1024 }') |")
  rm -rf "$in" "$out" "$again"
done
echo "### A conversion's document (targets: verify / parse <= 0.5 at 10^6; --input / (verify + convert) <= 1.2)"
echo
echo "| N | bytes | verify s | parse limit s | verify / parse | peak RSS MiB | --input s | convert s | --input / (verify + convert) | --input peak RSS MiB |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo

if (( hostile )); then
  # Documents of under 10 MB that once took seconds to minutes inside the parser, and a
  # conversion's document with one reference broken at its end.
  h=$scratch/hostile
  mkdir -p "$h"
  head='<?xml version="1.0" encoding="UTF-8"?>'
  awk -v head="$head" 'BEGIN { printf "%s\n<TALVXML>", head
    for (d = 0; d < 254; d++) { printf "<Info"; for (i = 0; i < 255; i++) printf " xmlns:p%d=\"u\"", i; printf ">" }
    while (n < 9000000) { printf "<Name/>"; n += 7 } }' >"$h/namespaces.xml"
  awk -v head="$head" 'BEGIN { printf "%s\n<TALVXML>", head; for (i = 0; i < 950000; i++) printf "<a%d/>", i; print "</TALVXML>" }' >"$h/element-names.xml"
  awk -v head="$head" 'BEGIN { printf "%s\n<TALVXML", head; for (i = 0; i < 850000; i++) printf " a%d=\"\"", i; print "/>" }' >"$h/attribute-names.xml"
  awk -v head="$head" 'BEGIN { printf "%s\n<TALVXML><Product id=\"ID_", head; for (i = 0; i < 990000; i++) printf "7777777777"; print "\"/></TALVXML>" }' >"$h/long-id.xml"
  "$folders" component "$scratch/small" 8000
  "$talvxml" convert "$scratch/small" "$scratch/small-out" >/dev/null
  # The last FileRef names no File.
  awk '{ lines[NR] = $0 } /<FileRef>/ { last = NR } END { for (i = 1; i <= NR; i++) { if (i == last) sub(/ID_File_[0-9]+/, "ID_File_99999999", lines[i]); print lines[i] } }' \
    "$scratch/small-out/TALVXML.xml" >"$h/dangling-at-the-end.xml"
  echo "### Rejected documents (target: none under 10 MB over 1 s; peak RSS <= 32 MiB)"
  echo
  echo "| document | bytes | verify s | peak RSS MiB |"
  echo "|---|---|---|---|"
  for doc in "$h"/*.xml; do
    t=() k=()
    for ((r = 0; r < repeat; r++)); do
      read -r s kib code < <(timed "$talvxml" verify "$doc" 2>/dev/null)
      [[ $code == 1 ]] || { echo "verify.sh: $(basename "$doc") gave exit $code" >&2; exit 1; }
      t+=("$s"); k+=("$kib")
    done
    echo "| $(basename "$doc" .xml) | $(stat -c %s "$doc") | $(printf '%s\n' "${t[@]}" | spread) | $(awk -v k="$(printf '%s\n' "${k[@]}" | largest)" 'BEGIN { printf "%.1f", k / 1024 }') |"
  done
  echo
fi

if (( hostile )); then
  # A conversion's document whose UniqueID, Description and Name are metadata lines of about
  # 1 MiB of "&" and CR, 5 MiB each as written: the most a checker holds of one text.
  long=$scratch/long
  mkdir -p "$long/in"
  "$folders" component "$long/in" 3
  awk 'BEGIN { for (i = 0; i < 1048536; i++) t = t (i % 2 ? "\r" : "&")
    printf "\"Name\";\"%s\"\n\"UniqueID\";\"%s\"\n\"Description\";\"%s\"\n", t, t, t
    printf "\"CreatedTimestamp\";\"1718000000\"\n\"ModifiedTimestamp\";\"1718600000\"\n" }' \
    >"$long/in/pump.csv"
  "$talvxml" convert "$long/in" "$long/out" >/dev/null
  echo "### A document of long texts (target: peak RSS <= 32 MiB)"
  echo
  echo "| verify | bytes | seconds | peak RSS MiB |"
  echo "|---|---|---|---|"
  for mode in plain --thorough --input; do
    args=()
    [[ $mode == --thorough ]] && args=(--thorough)
    [[ $mode == --input ]] && args=(--input "$long/in")
    t=() k=()
    for ((r = 0; r < repeat; r++)); do
      read -r s kib code < <(TMPDIR=$scratch timed "$talvxml" verify "$long/out/TALVXML.xml" "${args[@]}")
      [[ $code == 0 ]] || { echo "verify.sh: verify $mode of long texts gave exit $code" >&2; exit 1; }
      t+=("$s"); k+=("$kib")
    done
    echo "| $mode | $(stat -c %s "$long/out/TALVXML.xml") | $(printf '%s\n' "${t[@]}" | spread) | $(awk -v k="$(printf '%s\n' "${k[@]}" | largest)" 'BEGIN { printf "%.1f", k / 1024 }') |"
  done
  echo
  rm -rf "$long"
fi

if [[ -n $against ]]; then
  # Documents the recognizer gives up on, which the full check then reads.
  r=$scratch/rejected
  mkdir -p "$r"
  "$folders" component "$r/in" "$rejected"
  "$talvxml" convert "$r/in" "$r/out" >/dev/null
  good=$r/out/TALVXML.xml
  awk '{ lines[NR] = $0 } /<FileRef>/ { last = NR } END { for (i = 1; i <= NR; i++) { if (i == last) sub(/ID_File_[0-9]+/, "ID_File_99999999", lines[i]); print lines[i] } }' \
    "$good" >"$r/dangling-at-the-end.xml"
  awk '/"IntegrityKey"/ && !done { at = index($0, "value=\"") + 7; c = substr($0, at, 1)
      $0 = substr($0, 1, at - 1) (c == "0" ? "1" : "0") substr($0, at + 1); done = 1 } { print }' \
    "$good" >"$r/key-changed.xml"
  half=$(( $(wc -l <"$good") / 2 ))
  awk -v half="$half" 'NR >= half && !done && /<Name>/ { sub(/<Name>/, "<Nome>"); done = 1 } { print }' \
    "$good" >"$r/renamed-halfway.xml"
  echo "### Rejected documents of $rejected entries, this build / $against (target: <= 1.0)"
  echo
  echo "| document | bytes | verify s | the other s | ratio |"
  echo "|---|---|---|---|---|"
  for doc in "$r"/*.xml; do
    t=() o=() q=()
    for ((i = 0; i < repeat; i++)); do
      read -r a _ code < <(timed "$talvxml" verify "$doc" 2>/dev/null)
      [[ $code == 1 ]] || { echo "verify.sh: $(basename "$doc") gave exit $code" >&2; exit 1; }
      read -r b _ code < <(timed "$against" verify "$doc" 2>/dev/null)
      [[ $code == 1 ]] || { echo "verify.sh: the other build gave exit $code on $(basename "$doc")" >&2; exit 1; }
      t+=("$a"); o+=("$b"); q+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
    done
    echo "| $(basename "$doc" .xml) | $(stat -c %s "$doc") | $(printf '%s\n' "${t[@]}" | spread) | $(printf '%s\n' "${o[@]}" | spread) | $(printf '%s\n' "${q[@]}" | spread) |"
  done
  echo
  rm -rf "$r"
fi

if [[ -n $batch_sizes ]]; then
  echo "### verify --batch of small documents (target: linear in their number at any -j)"
  echo
  echo "| documents | -j | seconds | µs a document | peak RSS MiB |"
  echo "|---|---|---|---|---|"
  for count in $batch_sizes; do
    catalog=$scratch/catalog
    rm -rf "$catalog"
    mkdir -p "$catalog"
    "$folders" catalog "$catalog/in" "$count" 3
    "$talvxml" convert --batch "$catalog/in" "$catalog/out" -j 4 >/dev/null 2>&1
    for j in $jobs; do
      t=() k=()
      for ((r = 0; r < repeat; r++)); do
        read -r s kib code < <("$measure" run -- "$talvxml" verify --batch "$catalog/out" -j "$j")
        [[ $code == 0 ]] || { echo "verify.sh: verify --batch gave exit $code" >&2; exit 1; }
        t+=("$s"); k+=("$kib")
      done
      median=$(printf '%s\n' "${t[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
      echo "| $count | $j | $(printf '%s\n' "${t[@]}" | spread) | $(awk -v s="$median" -v c="$count" 'BEGIN { printf "%.1f", s * 1e6 / c }') | $(awk -v k="$(printf '%s\n' "${k[@]}" | largest)" 'BEGIN { printf "%.1f", k / 1024 }') |"
    done
    rm -rf "$catalog"
  done
  echo
fi
