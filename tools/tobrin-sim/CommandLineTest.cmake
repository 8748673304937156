# Runs the example host as a user would and checks its exit status and what it
# says. Called by ctest with -DSIM=<path of tobrin-sim> -DWORK=<scratch dir>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# expect(<status> <regex the output must match> <arguments...>)
function(expect status regex)
  execute_process(COMMAND ${SIM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(NOT rc STREQUAL "${status}")
    message(SEND_ERROR "tobrin-sim ${ARGN}: exit status ${rc}, expected ${status}\n${all}")
  elseif(NOT all MATCHES "${regex}")
    message(SEND_ERROR "tobrin-sim ${ARGN}: output does not match '${regex}'\n${all}")
  endif()
endfunction()

# Bad arguments: a message, the usage, status 2.
expect(2 "unknown scenario 'no-such'.*usage: tobrin-sim" no-such)
expect(2 "unknown option '--bogus'.*usage:" taxi --bogus)
expect(2 "--rate needs a value" taxi --rate)
expect(2 "--rate wants a frame rate from 10 to 10000 Hz, not '0'" taxi --rate 0)
expect(2 "--rate wants a frame rate" taxi --rate 60x)
expect(2 "--every needs --csv" taxi --every 5)
expect(2 "unexpected argument 'taxi'" damage taxi)
expect(2 "fleet wants a number of aircraft" fleet lots)
expect(2 "--seconds and --threads apply to fleet only" taxi --seconds 3)
expect(2 "do not apply to fleet" fleet 3 --csv ${WORK}/f.csv)
expect(0 "usage: tobrin-sim.*ground-start.*deck-landing.*taxi.*damage.*fleet" --help)

# Outputs that cannot be made: status 3, before the run.
expect(3 "cannot write the CSV file /nonexistent-dir/x.csv" taxi --quiet --csv /nonexistent-dir/x.csv)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=/nonexistent ${SIM} taxi --quiet --plot ${WORK}/x.png
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc STREQUAL "3" OR NOT err MATCHES "needs gnuplot, which is not installed")
  message(SEND_ERROR "--plot without gnuplot: status ${rc}\n${err}")
endif()

# A whole run: progress lines, the verdict, the CSV with its header.
expect(0 "t +1\\.0 s +rolling across slope.*taxi: passed" taxi --csv ${WORK}/taxi.csv --every 6)
file(STRINGS ${WORK}/taxi.csv lines)
list(LENGTH lines n)
list(GET lines 0 header)
if(NOT header MATCHES "^time \\[s\\],x \\[m\\],y \\[m\\],z \\[m\\],height \\[m\\],.*,phase$")
  message(SEND_ERROR "CSV header: ${header}")
endif()
# About 43 s at 60 Hz, every 6th frame: some 430 rows.
if(n LESS 300 OR n GREATER 600)
  message(SEND_ERROR "CSV has ${n} lines")
endif()
expect(0 "helicopters one core keeps in real time: [0-9]+.*aircraft-seconds per CPU-second: [0-9.]+" fleet 3 --seconds 1 --quiet)
file(REMOVE_RECURSE ${WORK})
