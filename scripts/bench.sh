#!/usr/bin/env bash
# Builds the optimised benchmark preset, runs the benchmark suite and a short
# fleet run on every core. Extra arguments go to the suite, e.g.
#   scripts/bench.sh --benchmark_filter=Heli
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)"
build/bench/bench/tobrin_bench --benchmark_counters_tabular=true "$@"

build/bench/tools/tobrin-sim/tobrin-sim fleet 2000 --seconds 10
