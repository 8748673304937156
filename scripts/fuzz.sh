#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour
# sanitizers) and fuzzes the models for a bounded time, starting from a copy of
# the committed seed corpus. Exits non-zero on any finding (crash, sanitizer
# report, leak, timeout, out-of-memory, failed check in the harness); the
# input that caused it is kept in fuzz/corpus-work/.
#
#   scripts/fuzz.sh [seconds] [extra libFuzzer arguments...]
#
# seconds defaults to 120. Extra arguments go to libFuzzer as they stand,
# e.g. -fork=8 to use more cores, or -seed=N to repeat a run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true

scripts/setup.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null

work=fuzz/corpus-work
mkdir -p "$work"
corpus=$(mktemp -d "$work/run.XXXXXX")
cp fuzz/corpus/* "$corpus"/
artifacts="$corpus.findings/"
mkdir -p "$artifacts"

echo "fuzz: ${seconds} s from $(ls fuzz/corpus | wc -l) seeds, corpus in $corpus"
set +e
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/fuzz/fuzz/tobrin_fuzz "$corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$@" 2>"$corpus.log"
status=$?
set -e
grep -E '^stat::|DONE|^#[0-9]+: cov' "$corpus.log" | tail -6 || true
if [ $status -ne 0 ] || ls "$artifacts" | grep -q .; then
  echo "fuzz: FAILED (exit $status); findings in $artifacts, log in $corpus.log"
  grep -E 'ERROR|SUMMARY|tobrin_fuzz:' "$corpus.log" | head -20 || true
  exit 1
fi
rm -rf "$corpus" "$artifacts" "$corpus.log"
echo "fuzz: no findings"
