#!/usr/bin/env bash
# Converts the same component folders with the Linux build and, under Wine, with the Windows
# build, and checks that both give the same document byte for byte and the same trace lines
# (--verbose); the one difference allowed is the separator before "TALVXML.xml" in the
# "outputFile" line, "\" on Windows.
#   tools/compare-windows-linux.sh [LINUX_TALVXML] [WINDOWS_BUILD_DIR]
# LINUX_TALVXML defaults to build/dev/cli/talvxml, WINDOWS_BUILD_DIR to build/windows (its
# cli/talvxml.exe runs through its wine/run). The folders are made here, on Linux: non-ASCII
# names (UTF-8 order differs from UTF-16 order), Windows device names, links, metadata in
# UTF-8 and Windows-1252, and a folder of 20,000 files. Then a folder converted into itself
# twice by each build (the run's own document left out: the same bytes every time, on both),
# and a folder whose document an importer rejects (both refuse it, exit 1, nothing written).
# `verify` of both builds must print the same (text and --json, exit code) for each document
# against its folder, for the document in its own folder, and for damaged documents and a
# folder that no longer matches.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build/dev/cli/talvxml}
windows_build=${2:-build/windows}
exe=$windows_build/cli/talvxml.exe
wine_run=$windows_build/wine/run
for needed in "$linux" "$exe" "$wine_run"; do
  [[ -x "$needed" ]] || { echo "compare-windows-linux: no $needed; build it first" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
in=$scratch/in
mkdir -p "$in"

cp -r examples/pump "$in/pump"

unicode="$in/unicode Ø40"
mkdir -p "$unicode"
for name in "Wälzlager.shape3d" "軸.shape3d" "😀.shape3d" "Ａ.shape3d" "z.shape3d" \
            "Gehäuse Ø40.product" "Prüfbericht.txt" "CON.shape3d" "nul.shape3d" \
            "shaft.shape3d." "seal.shape3d "; do
  echo part > "$unicode/$name"
done
printf '\xEF\xBB\xBF"Name";"Kühlwasserpumpe «Typ B»"\r\n"UniqueID";"vq://Ü-7"\r\n' > "$unicode/Stückliste.csv"
printf '"Description";"Preis 5 \x80, \xA7 3"\n"CreatedTimestamp";"1718000000"\n' > "$unicode/alt-1252.csv"

links=$in/links
mkdir -p "$links/sub"
echo part > "$links/target.shape3d"
echo '"Name";"through a link"' > "$links/sub/real.csv"
ln -s target.shape3d "$links/link.shape3d"
ln -s sub/real.csv "$links/linked.csv"
ln -s sub "$links/folder-link.product"
ln -s nowhere.shape3d "$links/broken.shape3d"

big=$in/big
mkdir -p "$big"
(cd "$big" && for i in $(seq -w 0 19996); do : > "p$i.shape3d"; done && : > zz.product &&
  : > notes.txt && echo '"Name";"big"' > meta.csv)

failed=0
count=0

# Checks one document with both builds, as text and as JSON, and compares what they print
# (stdout, then stderr) and their exit codes. Paths are given as Linux paths to both (Wine
# takes them), so they print the same.
verify_both() {
  local label=$1
  shift
  local mode
  for mode in text json; do
    local flags=()
    [[ $mode == json ]] && flags=(--json)
    local linux_code=0 windows_code=0
    "$linux" verify "${flags[@]}" "$@" >"$scratch/verify-linux" 2>&1 || linux_code=$?
    "$wine_run" "$exe" verify "${flags[@]}" "$@" >"$scratch/verify-windows" 2>&1 || windows_code=$?
    count=$((count + 1))
    if ((linux_code != windows_code)) || ! cmp -s "$scratch/verify-linux" "$scratch/verify-windows"; then
      echo "compare-windows-linux: verify ($mode) of $label: exit $linux_code on Linux, $windows_code on Windows" >&2
      diff "$scratch/verify-linux" "$scratch/verify-windows" | head -20 >&2 || true
      failed=$((failed + 1))
    fi
  done
}

for folder in "$in"/*; do
  name=$(basename "$folder")
  out=$scratch/out/$name
  "$linux" convert -v "$folder" "$out" >/dev/null 2>"$scratch/linux.trace"
  mv "$out/TALVXML.xml" "$scratch/linux.xml"
  cp "$scratch/linux.xml" "$scratch/linux-$name.xml"
  "$wine_run" "$exe" convert -v "$folder" "$out" >/dev/null 2>"$scratch/windows.trace"
  sed 's|^\(outputFile .*\)\\TALVXML\.xml $|\1/TALVXML.xml |' "$scratch/windows.trace" \
    > "$scratch/windows-as-linux.trace"
  count=$((count + 1))
  if ! cmp -s "$scratch/linux.xml" "$out/TALVXML.xml"; then
    echo "compare-windows-linux: '$name': the documents differ" >&2
    diff "$scratch/linux.xml" "$out/TALVXML.xml" | head -20 >&2 || true
    failed=$((failed + 1))
  elif ! cmp -s "$scratch/linux.trace" "$scratch/windows-as-linux.trace"; then
    echo "compare-windows-linux: '$name': the traces differ" >&2
    diff "$scratch/linux.trace" "$scratch/windows-as-linux.trace" | head -20 >&2 || true
    failed=$((failed + 1))
  fi
  verify_both "'$name' against its folder" "$scratch/linux-$name.xml" --input "$folder"
done
# Into itself, twice on each system: the second run leaves out the first run's document.
for system in linux windows; do
  cp -r examples/pump "$scratch/itself-$system"
done
for run in 1 2; do
  "$linux" convert "$scratch/itself-linux" "$scratch/itself-linux" >/dev/null
  "$wine_run" "$exe" convert "$scratch/itself-windows" "$scratch/itself-windows" >/dev/null
done
count=$((count + 1))
if ! cmp -s "$scratch/itself-linux/TALVXML.xml" "$scratch/itself-windows/TALVXML.xml" ||
   ! cmp -s "$scratch/itself-linux/TALVXML.xml" "$scratch/linux-pump.xml"; then
  echo "compare-windows-linux: a folder converted into itself gives other documents" >&2
  failed=$((failed + 1))
fi

verify_both "a document in its own folder" "$scratch/itself-linux/TALVXML.xml" \
  --input "$scratch/itself-linux"

# Damaged documents and a folder that no longer matches: the same problems, lines and texts.
sed 's|<FileRef>ID_File_6</FileRef>|<FileRef>ID_File_60</FileRef>|' "$scratch/linux-pump.xml" \
  > "$scratch/dangling.xml"
sed 's|value="2024-06-10T06:13:20.0Z"|value="2024-06-10T06:13:21.0Z"|' "$scratch/linux-pump.xml" \
  > "$scratch/retimed.xml"
verify_both "a dangling reference" "$scratch/dangling.xml"
verify_both "a changed creation time" "$scratch/retimed.xml" --input examples/pump
cp -r examples/pump "$scratch/smaller"
rm "$scratch/smaller/shaft.shape3d"
verify_both "a folder without one part" "$scratch/linux-pump.xml" --input "$scratch/smaller"
verify_both "a missing document" "$scratch/no-such.xml"

# Refused on both: a name without extension.
cp -r examples/pump "$scratch/refused"
echo "no extension" > "$scratch/refused/README"
count=$((count + 1))
for system in linux windows; do
  if [[ $system == linux ]]; then run=("$linux"); else run=("$wine_run" "$exe"); fi
  code=0
  "${run[@]}" convert "$scratch/refused" "$scratch/refused-$system" >/dev/null 2>&1 || code=$?
  if ((code != 1)) || [[ -e "$scratch/refused-$system" ]]; then
    echo "compare-windows-linux: $system: a rejected document gave exit code $code or a folder" >&2
    failed=$((failed + 1))
  fi
done

if ((failed > 0)); then
  echo "compare-windows-linux: $failed of $count cases differ" >&2
  exit 1
fi
echo "compare-windows-linux: $count cases, the same documents, traces and verify output on Linux and Windows"
