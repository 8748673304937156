# The platform sits below the models: no file of it includes a header of
# the models, the kernel, the bindings or the companion library.
#   cmake -DSOURCE=<project> -P LayerRule.cmake
file(GLOB_RECURSE platform ${SOURCE}/src/platform/* ${SOURCE}/include/Halvek/* ${SOURCE}/include/Math/*
  ${SOURCE}/include/Weather/*)
set(broken "")
foreach(f ${platform})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Tobrin|kernel|files|tobrin)[/_]")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${SOURCE} ${f})
    string(APPEND broken "  ${rel}: ${line}\n")
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "the platform includes from above it:\n${broken}")
endif()
list(LENGTH platform n)
message(STATUS "${n} platform files include nothing from above")
