#!/usr/bin/env bash
# Writes docs/example/TALVXML.xml: the document that the built talvxml makes of examples/pump.
#   tools/update-docs-example.sh [TALVXML]           replace the committed copy
#   tools/update-docs-example.sh --check [TALVXML]   exit 1 when the committed copy differs
# TALVXML is the talvxml executable, build/dev/cli/talvxml unless given; TALVXML_RUNNER, when set,
# is what starts it (Wine, for the Windows build). The document must also pass `talvxml verify`
# against the example's folder.
set -euo pipefail
check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi
talvxml="${1:-build/dev/cli/talvxml}"
[[ "$talvxml" == /* ]] || talvxml="$PWD/$talvxml"
cd "$(dirname "$0")/.."
if [[ ! -x "$talvxml" ]]; then
  echo "update-docs-example: no talvxml at $talvxml; build it first" >&2
  exit 2
fi

read -r -a runner <<< "${TALVXML_RUNNER:-}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"${runner[@]}" "$talvxml" convert examples/pump "$scratch" >/dev/null
"${runner[@]}" "$talvxml" verify "$scratch/TALVXML.xml" --input examples/pump >/dev/null

if ((check)); then
  if ! cmp -s "$scratch/TALVXML.xml" docs/example/TALVXML.xml; then
    echo "docs/example/TALVXML.xml is not what the build makes of examples/pump;" \
         "run tools/update-docs-example.sh" >&2
    diff -u docs/example/TALVXML.xml "$scratch/TALVXML.xml" >&2 || true
    exit 1
  fi
  echo "docs/example/TALVXML.xml is up to date"
else
  mkdir -p docs/example
  cp "$scratch/TALVXML.xml" docs/example/TALVXML.xml
  echo "docs/example/TALVXML.xml"
fi
