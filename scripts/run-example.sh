#!/usr/bin/env bash
# The README's main-scenario command: installs what is missing (gnuplot
# included), builds the release preset and flies ground-start, drawing
# ground-start.png. Extra arguments go to tobrin-sim (e.g. --csv run.csv).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --plot
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
build/release/tools/tobrin-sim/tobrin-sim ground-start --plot ground-start.png "$@"
