#!/usr/bin/env bash
# The same flights give the same bits on every machine. tobrin-trace folds
# every state bit of scripted flights into digests; this builds it several
# ways, runs it as several machines would, and fails unless every run prints
# the same lines:
#
#   gcc -O3 as the loader picks it here (the x86-64-v3 library on such a CPU)
#   the same with glibc's FMA/AVX2 code paths off, as on a CPU without them
#   the same on the baseline x86-64 library
#   gcc -O0, clang -O3, clang -O0
#   gcc -O3 cross-built for aarch64, run under qemu-user
#   clang -O3 built for WebAssembly by emscripten, run by node
#
#   scripts/check-determinism.sh [work directory, default build/determinism]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --cross
work=${1:-build/determinism}
mkdir -p "$work"
work=$(realpath "$work")
jobs=$(nproc)

# build NAME [cmake arguments]: the library and tobrin-trace alone. The
# aircraft-file library's JSON package is header-only and the same for every
# machine; a cross build would not look for it outside its own root.
build() {
  local name=$1
  shift
  cmake -S . -B "$work/$name" -DTOBRIN_BUILD_TESTS=OFF -DTOBRIN_BUILD_TOOLS=OFF -DTOBRIN_BUILD_PYTHON=OFF \
    -DTOBRIN_BUILD_TRACE=ON -DTOBRIN_WARNINGS_AS_ERRORS=ON "$@" \
    -Dnlohmann_json_DIR=/usr/share/cmake/nlohmann_json >"$work/$name.configure.log" 2>&1 ||
    { cat "$work/$name.configure.log" >&2; exit 1; }
  cmake --build "$work/$name" -j"$jobs" --target tobrin-trace >"$work/$name.build.log" 2>&1 ||
    { tail -50 "$work/$name.build.log" >&2; exit 1; }
}

# CMAKE_BUILD_TYPE=None adds no flags of its own, so -O0 is what the compiler gets.
build gcc-O3 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
build gcc-O0 -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_CXX_COMPILER=g++
build clang-O3 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++
build clang-O0 -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_CXX_COMPILER=clang++
build aarch64-O3 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake"
# emscripten's tools find Debian's node modules (acorn) there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
build wasm-O3 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

trace=bench/tobrin-trace
loader=/lib64/ld-linux-x86-64.so.2
runs=()
run() {
  local name=$1
  shift
  runs+=("$name")
  "$@" >"$work/run-${#runs[@]}.txt"
}
run "gcc -O3" "$work/gcc-O3/$trace"
run "gcc -O3, glibc without FMA/AVX2" env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4,-AVX512F \
  "$work/gcc-O3/$trace"
if [ -x "$loader" ] && [ -d "$work/gcc-O3/glibc-hwcaps" ]; then
  run "gcc -O3, baseline x86-64 library" "$loader" --glibc-hwcaps-mask none "$work/gcc-O3/$trace"
fi
run "gcc -O0" "$work/gcc-O0/$trace"
run "clang -O3" "$work/clang-O3/$trace"
run "clang -O0" "$work/clang-O0/$trace"
run "aarch64 gcc -O3 (qemu-user)" env QEMU_LD_PREFIX=/usr/aarch64-linux-gnu LD_LIBRARY_PATH="$work/aarch64-O3" \
  qemu-aarch64 "$work/aarch64-O3/$trace"
# This emscripten's loader would fetch() the .wasm file in a node that has fetch.
run "WebAssembly, clang -O3 (node)" node --no-experimental-fetch "$work/wasm-O3/$trace.js"

status=0
reference="$work/run-1.txt"
[ -s "$reference" ] || { echo "determinism: ${runs[0]} printed nothing" >&2; exit 1; }
for i in "${!runs[@]}"; do
  name=${runs[$i]}
  if cmp -s "$reference" "$work/run-$((i + 1)).txt"; then
    echo "determinism: $name: the same $(wc -l <"$reference") digests"
  else
    echo "determinism: $name differs from ${runs[0]}:" >&2
    diff "$reference" "$work/run-$((i + 1)).txt" >&2 || true
    status=1
  fi
done
[ $status -eq 0 ] && echo "determinism: all ${#runs[@]} runs agree"
exit $status
