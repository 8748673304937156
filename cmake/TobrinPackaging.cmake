# Packages of the installed tree: `cpack -G DEB` and `cpack -G TGZ` in the
# build directory. Both carry whatever the install rules install (library,
# headers, CMake package, pkg-config file, tobrin-sim), so a new install rule
# lands in the packages without a change here.
set(CPACK_PACKAGE_NAME tobrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Simplified flight models for computer-controlled aircraft (C++17 shared library)")
set(CPACK_PACKAGE_DESCRIPTION
  "AIAerodyneFM and AIHelicopterFM for flight-simulation hosts that fly many aircraft at once, with \
the headers, the CMake package, a pkg-config file and the example host tobrin-sim.")
set(CPACK_PACKAGE_CONTACT "The Tobrin developers")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES OFF)

# .deb: installs under /usr (the generator's own prefix); its run-time dependencies (libc, libstdc++) are
# read off the binaries by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The Python package inside needs numpy, the library and tobrin-sim do not: a
# suggestion, so that a C or C++ host is not made to install Python.
if(TOBRIN_BUILD_PYTHON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, python3-numpy")
endif()
# The build tree's libtobrin is what dpkg-shlibdeps must find for tobrin-sim.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})

# .tar.gz: one top folder tobrin-VERSION-Linux holding bin/, include/, lib/;
# it works wherever it is unpacked (tobrin-sim finds its library relative to
# itself, the CMake and pkg-config files find their prefix likewise).

include(CPack)
