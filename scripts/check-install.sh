#!/usr/bin/env bash
# Installs the build in a scratch prefix and checks what a user gets there:
# tobrin-sim runs from bin/ without LD_LIBRARY_PATH, and a separate host
# project builds and runs against the installed package twice, once with
# CMake's find_package(Tobrin) and once with pkg-config alone. The README's C
# example (its first ```c block) is compiled with cc -std=c11 against the
# installed header and library and run to a clean exit, and Debian's
# /usr/bin/python3 imports the installed package from
# lib/python3/dist-packages (when the build has it). Then builds the .deb and
# .tar.gz and checks what they hold (scripts/check-package.sh).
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
libdir=$(cmake -LA -N "$build" | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
libdir=${libdir:-lib}

echo "install: tobrin-sim from $prefix/bin"
"$prefix/bin/tobrin-sim" taxi --quiet >/dev/null
# With the x86-64-v3 build installed, tobrin-sim runs on the first build too.
if [ -e "$prefix/$libdir/glibc-hwcaps/x86-64-v3/libtobrin.so.0" ] && [ -x /lib64/ld-linux-x86-64.so.2 ]; then
  echo "install: tobrin-sim on $(/lib64/ld-linux-x86-64.so.2 --list "$prefix/bin/tobrin-sim" | grep -o '=> [^ ]*libtobrin[^ ]*')"
  /lib64/ld-linux-x86-64.so.2 --glibc-hwcaps-mask none "$prefix/bin/tobrin-sim" taxi --quiet >/dev/null
fi

# Headers lie under include/tobrin/ only: a host's own Math/ or Weather/ on
# its include path never meets ours.
if [ "$(ls "$prefix/include")" != "tobrin" ]; then
  echo "install: include/ holds more than tobrin/: $(ls "$prefix/include" | tr '\n' ' ')" >&2
  exit 1
fi

echo "install: consumer built with find_package(Tobrin)"
cmake -S tests/consumer -B "$tmp/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/cmake-build" >/dev/null
LD_LIBRARY_PATH="$prefix/$libdir:${LD_LIBRARY_PATH:-}" "$tmp/cmake-build/consumer"
LD_LIBRARY_PATH="$prefix/$libdir:${LD_LIBRARY_PATH:-}" "$tmp/cmake-build/consumer-files"

echo "install: consumer built with pkg-config"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
pc_prefix=$(pkg-config --variable=prefix tobrin)
if [ "$(realpath "$pc_prefix")" != "$(realpath "$prefix")" ]; then
  echo "install: pkg-config gives prefix $pc_prefix, not $prefix" >&2
  exit 1
fi
# pkg-config gives our headers as system headers (-isystem), so a host's
# strict warnings see nothing of ours.
# shellcheck disable=SC2046  # the flags are meant to split into words
${CXX:-g++} -std=c++17 -Wall -Wextra -Wpedantic -Wconversion -Wfloat-equal -Werror tests/consumer/main.cpp -o "$tmp/consumer-pc" \
  $(pkg-config --cflags --libs tobrin)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir tobrin):${LD_LIBRARY_PATH:-}" "$tmp/consumer-pc"
# shellcheck disable=SC2046
${CXX:-g++} -std=c++17 -Wall -Wextra -Wpedantic -Wconversion -Wfloat-equal -Werror tests/consumer/files.cpp \
  -o "$tmp/consumer-files-pc" $(pkg-config --cflags --libs tobrin-files)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir tobrin):${LD_LIBRARY_PATH:-}" "$tmp/consumer-files-pc"

echo "install: the README's C example built with cc -std=c11"
awk '/^```c$/ {inside = 1; next} inside && /^```/ {exit} inside {print}' README.md >"$tmp/example.c"
[ -s "$tmp/example.c" ] || { echo "install: no \`\`\`c block in README.md" >&2; exit 1; }
${CC:-cc} -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include/tobrin" "$tmp/example.c" -L"$prefix/$libdir" \
  -ltobrin -o "$tmp/example-c"
LD_LIBRARY_PATH="$prefix/$libdir:${LD_LIBRARY_PATH:-}" "$tmp/example-c" >"$tmp/example-c.out"
echo "install: C example ran: $(tail -1 "$tmp/example-c.out")"

pydir="$prefix/lib/python3/dist-packages"
if [ -d "$pydir/tobrin" ]; then
  echo "install: the Python package imported by /usr/bin/python3 from $pydir"
  # No LD_LIBRARY_PATH: the module must find libtobrin by its own RPATH.
  env -u LD_LIBRARY_PATH PYTHONPATH="$pydir" /usr/bin/python3 -c '
import sys, tobrin
assert tobrin.__file__.startswith(sys.argv[1]), tobrin.__file__
' "$pydir"
  # The README's Python examples (its ```python blocks), each run as it stands.
  awk -v dir="$tmp" '/^```python$/ {n++; inside = 1; next} inside && /^```/ {inside = 0; next}
    inside {print > (dir "/readme-" n ".py")}' README.md
  for example in "$tmp"/readme-*.py; do
    [ -e "$example" ] || { echo "install: no \`\`\`python block in README.md" >&2; exit 1; }
    out=$(env -u LD_LIBRARY_PATH PYTHONPATH="$pydir" /usr/bin/python3 "$example")
    echo "install: README Python example $(basename "$example") ran: $(tail -1 <<<"$out")"
  done
fi

scripts/check-package.sh "$build"
