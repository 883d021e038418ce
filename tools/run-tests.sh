#!/usr/bin/env bash
# Builds talvxml with its tests and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev
