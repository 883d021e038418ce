#!/usr/bin/env bash
# Builds the fuzzers (preset "fuzz": clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time.
#   tools/fuzz.sh [SECONDS]        seconds per fuzzer: default 60, or $TALVXML_FUZZ_SECONDS
# Each run starts from the seeds in fuzz/corpus/<name>/ and replays fuzz/regressions/<name>/;
# fuzz/<name>.dict, where there is one, gives the fuzzer the format's names.
# A failing input is kept under build/fuzz-artifacts/; once the fault is fixed, copy it to
# fuzz/regressions/<name>/ so that every later run (and the replay test) runs it again.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${TALVXML_FUZZ_SECONDS:-60}}"

tools/deps.sh --extra
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=build/fuzz-work
artifacts=build/fuzz-artifacts
mkdir -p "$artifacts"
status=0
for name in metadata writer run verify; do
  corpora=("$work/$name" "fuzz/corpus/$name")
  [[ -d "fuzz/regressions/$name" ]] && corpora+=("fuzz/regressions/$name")
  mkdir -p "$work/$name"
  log="$work/$name.log"
  echo "== fuzz_$name, ${seconds} s"
  options=()
  [[ -f "fuzz/$name.dict" ]] && options+=("-dict=fuzz/$name.dict") # the format's names
  if build/fuzz/fuzz/fuzz_$name "${corpora[@]}" "${options[@]}" -max_total_time="$seconds" \
       -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
       >"$log" 2>&1; then
    echo "fuzz_$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1), nothing found"
  else
    echo "fuzz_$name: FAILED; the input is in $artifacts/, the log in $log" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
