#!/usr/bin/env bash
# Builds the .deb packages and the .tar.gz of a build directory with CPack and
# checks that together they hold the library, the headers (under include/tobrin/: Tobrin/ and the platform's Math/,
# Halvek/, Weather/), the CMake package, the pkg-config file, tobrin-sim and the aircraft catalogue.
# An install rule that adds a file a user relies on adds its line to
# `expected` below.
#
#   scripts/check-package.sh [build directory, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
libdir=$(cmake -LA -N "$build" | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
libdir=${libdir:-lib}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

# Paths below the package's prefix.
expected=(
  "bin/tobrin-sim"
  "$libdir/libtobrin.so"
  "$libdir/libtobrin.so.${version%%.*}"
  "$libdir/libtobrin.so.$version"
  "$libdir/libtobrin-files.so"
  "$libdir/libtobrin-files.so.${version%%.*}"
  "$libdir/libtobrin-files.so.$version"
  "include/tobrin/Tobrin/AircraftFile.h"
  "include/tobrin/Tobrin/tobrin_files.h"
  "include/tobrin/Tobrin/tobrin_fields.h"
  "include/tobrin/Tobrin/Tobrin.h"
  "include/tobrin/Tobrin/AIHelicopterFM.h"
  "include/tobrin/Tobrin/tobrin_c.h"
  "include/tobrin/Math/Vector.h"
  "include/tobrin/Halvek/DynamicBody.h"
  "include/tobrin/Weather/IAtmosphere.h"
  "$libdir/cmake/Tobrin/TobrinConfig.cmake"
  "$libdir/cmake/Tobrin/TobrinConfigVersion.cmake"
  "$libdir/cmake/Tobrin/TobrinTargets.cmake"
  "$libdir/pkgconfig/tobrin.pc"
  "$libdir/pkgconfig/tobrin-files.pc"
  "share/tobrin/aircraft/README.md"
)
# The aircraft catalogue: every file of data/aircraft.
for f in data/aircraft/*.json; do
  expected+=("share/tobrin/aircraft/$(basename "$f")")
done
# The x86-64-v3 build of the library, where the build has one (the loader
# takes it on such processors; only its soname link and the file).
if cmake -L -N "$build" | grep -qx 'TOBRIN_X86_64_V3:BOOL=ON'; then
  expected+=("$libdir/glibc-hwcaps/x86-64-v3/libtobrin.so.${version%%.*}"
    "$libdir/glibc-hwcaps/x86-64-v3/libtobrin.so.$version")
fi
# The Python package, where the build has it (Debian's layout: the .deb puts
# it into /usr/lib/python3/dist-packages, where Debian's python3 looks).
if cmake -L -N "$build" | grep -qx 'TOBRIN_BUILD_PYTHON:BOOL=ON'; then
  expected+=("lib/python3/dist-packages/tobrin/__init__.py" "lib/python3/dist-packages/tobrin/env.py")
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G "DEB;TGZ" -B "$tmp" >"$tmp/cpack.log" 2>&1) || {
  cat "$tmp/cpack.log" >&2
  exit 1
}

# Every expected path in a listing (one path a line), under the given prefix.
check() {
  local what=$1 listing=$2 under=$3 missing=0
  for path in "${expected[@]}"; do
    grep -qxF "$under$path" "$listing" || {
      echo "package: $what lacks $under$path" >&2
      missing=1
    }
  done
  [ $missing -eq 0 ] && echo "package: $what holds all ${#expected[@]} expected files"
  return $missing
}

# The .deb comes as Debian splits a library; each package and its dependencies.
declare -A depends=(
  [libtobrin0]="libc6"
  [libtobrin-dev]="libtobrin0 (= $version)"
  [tobrin-tools]="libtobrin0 (= $version)"
)
if cmake -L -N "$build" | grep -qx 'TOBRIN_BUILD_PYTHON:BOOL=ON'; then
  depends[python3-tobrin]="libtobrin0 (= $version)"
fi
status=0
: >"$tmp/deb.txt"
for package in "${!depends[@]}"; do
  deb=$(ls "$tmp/${package}_"*.deb 2>/dev/null) || { echo "package: no $package .deb" >&2; status=1; continue; }
  dpkg-deb -f "$deb" Depends | grep -qF "${depends[$package]}" ||
    { echo "package: $package does not depend on ${depends[$package]}" >&2; status=1; }
  # dpkg-deb -c prints ls -l style lines ending in ./usr/...; symlinks end in "-> target".
  dpkg-deb -c "$deb" | awk '{ p = $6; sub(/^\.\//, "", p); print p }' >>"$tmp/deb.txt"
done
# The shlibs names each library once, whatever number of builds it carries:
# libtobrin and the aircraft-file library.
dpkg-deb --ctrl-tarfile "$tmp"/libtobrin0_*.deb | tar -xO ./shlibs >"$tmp/shlibs"
if [ "$(cat "$tmp/shlibs")" != "libtobrin ${version%%.*} libtobrin0 (>= $version)
libtobrin-files ${version%%.*} libtobrin0 (>= $version)" ]; then
  echo "package: libtobrin0's shlibs is not the two lines it should be:" >&2
  cat "$tmp/shlibs" >&2
  status=1
fi
check "the .deb packages" "$tmp/deb.txt" "usr/" || status=1

# Installed into a scratch root and removed again, the packages leave no file
# behind (their dependencies on the system's libc and Python are not there).
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless -i "$tmp"/*.deb >"$tmp/dpkg.log" 2>&1 ||
  { cat "$tmp/dpkg.log" >&2; exit 1; }
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless -P "${!depends[@]}" >>"$tmp/dpkg.log" 2>&1 ||
  { cat "$tmp/dpkg.log" >&2; exit 1; }
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
if [ -n "$left" ]; then
  echo "package: removing the packages left files behind:" >&2
  printf '%s\n' "$left" >&2
  status=1
else
  echo "package: the ${#depends[@]} .deb packages install and remove without a trace"
fi

tgz=$(ls "$tmp"/*.tar.gz)
tar -tzf "$tgz" | sed 's|^[^/]*/||' >"$tmp/tgz.txt"
check "$(basename "$tgz")" "$tmp/tgz.txt" "" || status=1
exit $status
