# The layout guard must catch what it is for: with two members of AIRotor
# swapped in a copy of the headers, LayoutTest.cpp must fail to compile on
# the layout's static_asserts (and not on anything else).
#   cmake -DCXX=... -DSOURCE=<project> -DWORK=<scratch dir> -P LayoutGuard.cmake
# The copy goes to a directory of its own beside WORK (WORK-XXXXXX), so that
# two runs at once never share one.
execute_process(COMMAND mktemp -d ${WORK}-XXXXXX OUTPUT_VARIABLE WORK RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc STREQUAL "0" OR NOT IS_DIRECTORY "${WORK}")
  message(FATAL_ERROR "cannot make a scratch directory beside ${WORK}")
endif()
file(COPY ${SOURCE}/include DESTINATION ${WORK})
file(READ ${WORK}/include/Tobrin/AIRotor.h header)
string(REGEX MATCH "\n( *double thrust;[^\n]*)\n( *double flowVelocity;[^\n]*)\n" pair "${header}")
if(NOT pair)
  message(FATAL_ERROR "AIRotor.h no longer declares thrust right before flowVelocity; pick another pair")
endif()
string(REPLACE "${pair}" "\n${CMAKE_MATCH_2}\n${CMAKE_MATCH_1}\n" header "${header}")
file(WRITE ${WORK}/include/Tobrin/AIRotor.h "${header}")
execute_process(COMMAND ${CXX} -std=c++17 -I${WORK}/include -fsyntax-only ${SOURCE}/tests/LayoutTest.cpp
  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
file(REMOVE_RECURSE ${WORK})
if(status EQUAL 0)
  message(FATAL_ERROR "LayoutTest.cpp compiled with thrust and flowVelocity of AIRotor swapped")
endif()
if(NOT errors MATCHES "static assertion failed: AIRotor: thrust before flowVelocity" AND
   NOT errors MATCHES "static_assert failed.*AIRotor: thrust before flowVelocity")
  message(FATAL_ERROR "LayoutTest.cpp failed, but not on the layout:\n${errors}")
endif()
message(STATUS "the swap of AIRotor::thrust and flowVelocity is caught")
