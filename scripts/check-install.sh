#!/usr/bin/env bash
# Installs the build in a scratch prefix and checks what a user gets there:
# tobrin-sim runs from bin/ without LD_LIBRARY_PATH, and a separate host
# project builds and runs against the installed package twice, once with
# CMake's find_package(Tobrin) and once with pkg-config alone. Then builds the
# .deb and .tar.gz and checks what they hold (scripts/check-package.sh).
#
#   scripts/check-install.sh [build directory, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
scripts/setup.sh --package
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cmake -L -N "$build" | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
libdir=${libdir:-lib}

echo "install: tobrin-sim from $prefix/bin"
"$prefix/bin/tobrin-sim" taxi --quiet >/dev/null

echo "install: consumer built with find_package(Tobrin)"
cmake -S tests/consumer -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/cmake-build" >/dev/null
LD_LIBRARY_PATH="$prefix/$libdir:${LD_LIBRARY_PATH:-}" "$tmp/cmake-build/consumer"

echo "install: consumer built with pkg-config"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
pc_prefix=$(pkg-config --variable=prefix tobrin)
if [ "$(realpath "$pc_prefix")" != "$(realpath "$prefix")" ]; then
  echo "install: pkg-config gives prefix $pc_prefix, not $prefix" >&2
  exit 1
fi
# shellcheck disable=SC2046  # the flags are meant to split into words
${CXX:-g++} -std=c++17 -Wall -Wextra -Wpedantic -Werror tests/consumer/main.cpp -o "$tmp/consumer-pc" \
  $(pkg-config --cflags --libs tobrin)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir tobrin):${LD_LIBRARY_PATH:-}" "$tmp/consumer-pc"

scripts/check-package.sh "$build"
