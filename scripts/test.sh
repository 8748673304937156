#!/usr/bin/env bash
# Builds everything and runs every test (the README's test command).
# gnuplot comes too, so that the plot test draws a picture instead of skipping,
# and pkg-config and dpkg-dev for the install and package check among the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --plot --package
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
ctest --preset release -j"$(nproc)"
