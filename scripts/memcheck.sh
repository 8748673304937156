#!/usr/bin/env bash
# Runs the whole test binary of the release build under valgrind's memcheck
# and exits non-zero on any memory error or leak (definite, indirect or
# possible). Builds the release preset first (a no-op when it is up to date).
#
#   scripts/memcheck.sh [gtest filter]
#
# The filter defaults to every test, e.g. '-LongRun.*' leaves out the
# hour-long runs.
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-*}

scripts/setup.sh --memcheck
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "memcheck: build/release/tests/tobrin_tests --gtest_filter=$filter"
status=0
valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=1 --log-file="$log" \
  build/release/tests/tobrin_tests --gtest_filter="$filter" --gtest_brief=1 || status=$?
grep -E 'ERROR SUMMARY|in use at exit|All heap blocks|definitely lost|indirectly lost|possibly lost' "$log" || true
if [ $status -ne 0 ]; then
  echo "memcheck: FAILED (exit $status)"
  cat "$log"
  exit 1
fi
echo "memcheck: no errors, no leaks"
