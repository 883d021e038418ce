#!/usr/bin/env bash
# Fetches and unpacks a Debian source package without touching the machine's apt configuration:
# a private configuration in WORK (its own source list, package lists and cache) gets deb-src
# entries for the Debian archives that the machine's own entries name, for this release only.
#   tools/fetch-debian-source.sh PACKAGE VERSION WORK DEST
# unpacks PACKAGE (VERSION when the archive still has it, else its newest) into DEST, with
# Debian's patches applied. Needs dpkg-dev (dpkg-source); tools/deps.sh --windows installs it.
set -euo pipefail
[[ $# -eq 4 ]] || { echo "usage: $0 PACKAGE VERSION WORK DEST" >&2; exit 2; }
package=$1 version=$2 work=$3 dest=$4

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n "$codename" ]] || { echo "$0: no release codename in /etc/os-release" >&2; exit 1; }

apt_dir=$work/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"

# deb-src twins of the machine's deb entries for this release (its own suites and their
# -updates and -security suites), in both the one-line and the deb822 format.
{
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$list" ]] || continue
    awk -v c="$codename" '$1 == "deb" {
        i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == c || index($(i + 1), c "-") == 1) { $1 = "deb-src"; print }
      }' "$list"
  done
} > "$apt_dir/parts/machine.list"
for sources in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$sources" ]] || continue
  awk -v c="$codename" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && suites != "") {
        printf "Types: deb-src\n%s\nSuites:%s\n\n", rest, suites
      }
      types = ""; suites = ""; rest = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0; next }
    /^Suites:/ {
      for (i = 2; i <= NF; i++) if ($i == c || index($i, c "-") == 1) suites = suites " " $i
      next
    }
    { rest = rest (rest == "" ? "" : "\n") $0 }
    END { flush() }' "$sources" > "$apt_dir/parts/$(basename "$sources")"
done
if ! grep -qs -e '^deb-src' -e '^Types: deb-src' "$apt_dir"/parts/*; then
  echo "$0: the machine's apt configuration names no archive of release $codename" >&2
  exit 1
fi

apt=(apt-get -qq
  -o "Dir::Etc::SourceList=$apt_dir/parts/machine.list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root")
"${apt[@]}" update
cd "$work"
rm -f "${package}"_*.dsc
if ! "${apt[@]}" source --download-only "$package=$version" 2>/dev/null; then
  echo "$0: $package $version is no longer in the archive; taking its newest version" >&2
  "${apt[@]}" source --download-only "$package"
fi
rm -rf "$dest"
dpkg-source --no-check -x "${package}"_*.dsc "$dest" >/dev/null
