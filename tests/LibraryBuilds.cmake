# With the x86-64-v3 build of the library beside the first: on a processor
# that runs it, glibc's loader must pick it for the test binary, and the
# whole suite must also pass on the first, forced by masking the loader's
# glibc-hwcaps subdirectories. Called by ctest with -DLOADER=<ld.so>
# -DTESTS=<tobrin_tests>.
execute_process(COMMAND ${LOADER} --list-diagnostics OUTPUT_VARIABLE diagnostics RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "${LOADER} --list-diagnostics failed (${rc})")
endif()
execute_process(COMMAND ${LOADER} --list ${TESTS} OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
string(REGEX MATCH "libtobrin\\.so\\.[0-9]+ => [^ ]+" which "${loaded}")
# The subdirectories glibc knows, and a bit mask of those this processor runs.
string(REGEX MATCH "dl_hwcaps_subdirs=\"([^\"]*)\"" _ "${diagnostics}")
string(REPLACE ":" ";" subdirs "${CMAKE_MATCH_1}")
string(REGEX MATCH "dl_hwcaps_subdirs_active=(0x[0-9a-f]+)" _ "${diagnostics}")
math(EXPR active "${CMAKE_MATCH_1}")
list(FIND subdirs x86-64-v3 index)
set(runs_v3 FALSE)
if(index GREATER_EQUAL 0)
  math(EXPR bit "(${active} >> ${index}) & 1")
  if(bit EQUAL 1)
    set(runs_v3 TRUE)
  endif()
endif()
if(runs_v3 AND NOT which MATCHES "/glibc-hwcaps/x86-64-v3/")
  message(FATAL_ERROR "this processor runs x86-64-v3, but the loader took ${which}")
elseif(NOT runs_v3 AND which MATCHES "/glibc-hwcaps/")
  message(FATAL_ERROR "this processor does not run x86-64-v3, but the loader took ${which}")
endif()
message(STATUS "loaded by default: ${which}")

execute_process(COMMAND ${LOADER} --glibc-hwcaps-mask none --list ${TESTS} OUTPUT_VARIABLE loaded)
string(REGEX MATCH "libtobrin\\.so\\.[0-9]+ => [^ ]+" which "${loaded}")
if(which MATCHES "/glibc-hwcaps/")
  message(FATAL_ERROR "masked, the loader still took ${which}")
endif()
execute_process(COMMAND ${LOADER} --glibc-hwcaps-mask none ${TESTS} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "the suite on ${which}: exit status ${rc}\n${out}")
endif()
string(REGEX MATCH "[0-9]+ tests? from [0-9]+ test suites? ran" ran "${out}")
message(STATUS "the suite on ${which}: ${ran}, all passed")
