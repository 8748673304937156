# The layout guard must catch what it is for: with two members of AIRotor
# swapped in a copy of the headers, LayoutTest.cpp must fail to compile on
# the layout's static_asserts (and not on anything else).
#   cmake -DCXX=... -DSOURCE=<project> -DWORK=<scratch dir> -P LayoutGuard.cmake
file(REMOVE_RECURSE ${WORK})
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
if(status EQUAL 0)
  message(FATAL_ERROR "LayoutTest.cpp compiled with thrust and flowVelocity of AIRotor swapped")
endif()
if(NOT errors MATCHES "static assertion failed: AIRotor: thrust before flowVelocity" AND
   NOT errors MATCHES "static_assert failed.*AIRotor: thrust before flowVelocity")
  message(FATAL_ERROR "LayoutTest.cpp failed, but not on the layout:\n${errors}")
endif()
message(STATUS "the swap of AIRotor::thrust and flowVelocity is caught")
