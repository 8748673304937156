#!/usr/bin/env bash
# Installs the build in a scratch prefix and uses it as a user would:
#  - a separate C++ host project built with find_package(Tobrin);
#  - the README's C example (its first ```c block) compiled with cc -std=c11
#    against the installed header and library, run to a clean exit;
#  - the installed Python package imported by Debian's /usr/bin/python3 from
#    lib/python3/dist-packages (when the build has the Python package).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && ls -d lib*/ | head -1)
libdir="$prefix/${libdir%/}"

cmake -S tests/consumer -B "$tmp/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/build" >/dev/null
LD_LIBRARY_PATH="$libdir:${LD_LIBRARY_PATH:-}" "$tmp/build/consumer"

awk '/^```c$/ {inside = 1; next} inside && /^```/ {exit} inside {print}' README.md >"$tmp/example.c"
[ -s "$tmp/example.c" ] || { echo "check-install: no \`\`\`c block in README.md"; exit 1; }
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include" "$tmp/example.c" -L"$libdir" -ltobrin \
  -o "$tmp/example-c"
LD_LIBRARY_PATH="$libdir:${LD_LIBRARY_PATH:-}" "$tmp/example-c" >"$tmp/example-c.out"
echo "c example: ok ($(tail -1 "$tmp/example-c.out"))"

pydir="$prefix/lib/python3/dist-packages"
if [ -d "$pydir/tobrin" ]; then
  # No LD_LIBRARY_PATH: the module must find libtobrin by its own RPATH.
  env -u LD_LIBRARY_PATH PYTHONPATH="$pydir" /usr/bin/python3 -c '
import tobrin
h = tobrin.AIHelicopterFM()
h.init_hot_start((0.0, 1.82, 0.0), 0.0)
h.simulate(1.0)
assert tobrin.__file__.startswith("'"$pydir"'"), tobrin.__file__
print("python package: ok, rotor %.2f" % h.get_rotor_relative_rpm())
'
fi
