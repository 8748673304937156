#!/usr/bin/env bash
# Installs what building, testing and plotting need, where it is missing.
# Safe to run again; needs root (or sudo) only when something is missing.
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)  # tobrin-sim's command line
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)  # aircraft files (libtobrin-files)
# The Python package: built, tested and plotted with Debian's /usr/bin/python3.
[ -f /usr/lib/cmake/pybind11/pybind11Config.cmake ] || need+=(pybind11-dev)
ls /usr/include/python3*/Python.h >/dev/null 2>&1 || need+=(python3-dev)
# mpmath: the reference of the elementary functions' accuracy test and their coefficients.
for module in numpy:python3-numpy pytest:python3-pytest matplotlib:python3-matplotlib mpmath:python3-mpmath; do
  /usr/bin/python3 -c "import ${module%%:*}" >/dev/null 2>&1 || need+=("${module#*:}")
done
for arg in "$@"; do
  case "$arg" in
    --plot) command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox) ;;
    --memcheck) command -v valgrind >/dev/null 2>&1 || need+=(valgrind) ;;
    --package)
      command -v pkg-config >/dev/null 2>&1 || need+=(pkgconf)
      command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev) ;;
    --cross)  # the digest check on other compilers and machines (check-determinism.sh)
      command -v clang++ >/dev/null 2>&1 || need+=(clang)
      command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || need+=(g++-aarch64-linux-gnu)
      command -v qemu-aarch64 >/dev/null 2>&1 || need+=(qemu-user)
      command -v emcc >/dev/null 2>&1 || need+=(emscripten)
      command -v node >/dev/null 2>&1 || need+=(nodejs) ;;
    --fuzz)
      command -v clang++ >/dev/null 2>&1 || need+=(clang)
      ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev) ;;
  esac
done

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
