# Packages of the installed tree: `cpack -G DEB` and `cpack -G TGZ` in the
# build directory. The .tar.gz carries everything the install rules install;
# the .deb is split the way Debian splits a library, one package per install
# component (see the install rules):
#
#   libtobrin0      runtime  the shared library (both builds), the aircraft-file library, the catalogue
#   libtobrin-dev   dev      headers, the libtobrin.so and libtobrin-files.so links, the CMake package,
#                            tobrin.pc and tobrin-files.pc
#   python3-tobrin  python   the Python package
#   tobrin-tools    tools    tobrin-sim
#
# A new install rule lands in libtobrin0 unless it names another component.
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

# ---- .deb: one package per component, installed under /usr.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(_tobrin_components runtime dev tools)
if(TOBRIN_BUILD_PYTHON)
  list(APPEND _tobrin_components python)
endif()
set(CPACK_COMPONENTS_ALL ${_tobrin_components})
set(_tobrin_exact "libtobrin0 (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtobrin0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Simplified flight models for computer-controlled aircraft: the shared library
AIAerodyneFM and AIHelicopterFM for flight-simulation hosts that fly many
aircraft at once, with the platform's rigid body and standard atmosphere.")
# Its dependencies (libc, libstdc++) are read off the library by dpkg-shlibdeps.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# The shlibs file is our own: CPack's would list the soname once per file
# carrying it, and the x86-64-v3 build carries it too. (CPack adds the
# postinst and postrm that run ldconfig.)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/shlibs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtobrin-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${_tobrin_exact}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Simplified flight models for computer-controlled aircraft: development files
The C++ and C headers (under /usr/include/tobrin), the CMake package
(find_package(Tobrin)) and the pkg-config file tobrin.pc.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tobrin)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${_tobrin_exact}, python3, python3-numpy")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Simplified flight models for computer-controlled aircraft: Python package
The module tobrin for Debian's python3: models, fleets and a vectorised
hover environment over numpy arrays.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tobrin-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${_tobrin_exact}")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Simplified flight models for computer-controlled aircraft: example host
tobrin-sim flies the models through whole scenarios and writes telemetry,
plots, FlightGear and Tacview output.")

# The packages other than the library's take their libc and libstdc++ from
# libtobrin0, which they depend on exactly, so they need no dpkg-shlibdeps
# (which could not resolve libtobrin itself before it is installed).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

# ---- .tar.gz: one top folder tobrin-VERSION-Linux holding bin/, include/,
# lib/; it works wherever it is unpacked (tobrin-sim finds its library
# relative to itself, the CMake and pkg-config files find their prefix likewise).
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

include(CPack)
