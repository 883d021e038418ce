#!/usr/bin/env bash
# Builds talvxml and converts the bundled example component, examples/pump.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target talvxml_cli
out=build/example-output
build/release/cli/talvxml convert examples/pump "$out"
