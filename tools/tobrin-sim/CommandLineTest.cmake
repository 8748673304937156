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

# Bad arguments: a message naming the fault, where the options are, status 2.
expect(2 "unknown scenario 'no-such'.*Options: tobrin-sim --help" no-such)
expect(2 "unknown option '--bogus' for taxi.*Options: tobrin-sim taxi --help" taxi --bogus)
expect(2 "--rate needs a value" taxi --rate)
expect(2 "--rate: wants a frame rate from 10 to 10000 Hz, not '0'" taxi --rate 0)
expect(2 "--rate: wants a frame rate from 10 to 10000 Hz, not '60x'" taxi --rate 60x)
expect(2 "--every requires --csv" taxi --every 5)
expect(2 "unexpected argument 'taxi' \\(one scenario per run\\)" damage taxi)
expect(2 "--quiet goes after the scenario: tobrin-sim taxi --quiet" --quiet taxi)
# Options of the fleet are refused by a scenario and the other way round.
expect(2 "--threads applies to fleet only, not to taxi" taxi --threads 2)
expect(2 "--seconds applies to fleet only, not to ground-start" --seconds 3)
expect(2 "--rate does not apply to fleet" fleet 10 --rate 30)
expect(2 "--csv does not apply to fleet" fleet 3 --csv ${WORK}/f.csv)
# Repeats, options and flags alike.
expect(2 "--csv is given more than once" --csv ${WORK}/a.csv --csv ${WORK}/b.csv)
expect(2 "--quiet is given more than once" fleet 3 --quiet --quiet)
expect(2 "--threads is given more than once" fleet 3 --threads 1 --threads 2)
# Ranges: a negative count and zero give the same message.
expect(2 "N: wants a number of aircraft from 1 to 10000000, not '-3'" fleet -3)
expect(2 "N: wants a number of aircraft from 1 to 10000000, not '0'" fleet 0)
expect(2 "N: wants a number of aircraft from 1 to 10000000, not 'lots'" fleet lots)
expect(2 "unexpected argument '20'" fleet 10 20)
expect(2 "--threads: wants a number of threads from 0 to 1024, not '1025'" fleet 3 --threads 1025)
expect(2 "--seconds: wants a number of seconds above 0, up to 86400, not '0'" fleet 3 --seconds 0)
expect(2 "--frames-per-call: wants a number of frames per call from 1 to 5184000, not '0'" fleet 3 --frames-per-call 0)
expect(2 "--frames-per-call applies to fleet only, not to taxi" taxi --frames-per-call 1)
# The viewers' options.
expect(2 "--fgfs: wants HOST:PORT, for example 127.0.0.1:5500, not 'nohost'" taxi --fgfs nohost)
expect(2 "--fgfs: wants a port from 1 to 65535, not '70000'" taxi --fgfs 127.0.0.1:70000)
expect(2 "--speed requires --fgfs" taxi --speed 3)
expect(2 "--speed: wants a factor above 0" taxi --fgfs 127.0.0.1:5500 --speed 0)
expect(2 "--origin: wants LAT,LON or LAT,LON,ALT,HEADING, not '1,2,3'" taxi --origin 1,2,3)
expect(2 "--origin places the world for the viewers: it needs --fgfs or --acmi" taxi --origin 1,2)
expect(2 "--origin places the world for the viewers: it needs --acmi" fleet 3 --origin 1,2)
expect(2 "--acmi is given more than once" taxi --acmi ${WORK}/a.acmi --acmi ${WORK}/b.acmi)
expect(2 "--fgfs does not apply to fleet" fleet 3 --fgfs 127.0.0.1:5500)
expect(2 "--acmi records a fleet of at most 1000 aircraft, not 2000" fleet 2000 --acmi ${WORK}/f.acmi)
# A fleet too big for memory is refused before it starts.
expect(2 "fleet: 9000000 helicopters would take about [0-9.]+ GB \\([0-9]+ bytes each\\), more than the 4 GB" fleet 9000000)

# Help, per subcommand: the fleet's lists only its own options.
expect(0 "Usage: tobrin-sim.*--rate HZ.*--csv FILE.*ground-start.*deck-landing.*taxi.*damage.*fleet" --help)
expect(0 "Usage: tobrin-sim taxi.*--rate HZ.*--plot" taxi --help)
execute_process(COMMAND ${SIM} fleet --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc STREQUAL "0" OR NOT out MATCHES "Usage: tobrin-sim fleet.*N INT.*--seconds S.*--threads T.*--quiet"
   OR out MATCHES "--rate|--csv|--every|--plot|deck-landing")
  message(SEND_ERROR "fleet --help: status ${rc}\n${out}")
endif()

# Outputs that cannot be made: status 3, before the run.
expect(3 "cannot write the CSV file /nonexistent-dir/x.csv" taxi --quiet --csv /nonexistent-dir/x.csv)
expect(3 "cannot write the ACMI file /nonexistent-dir/x.acmi" taxi --quiet --acmi /nonexistent-dir/x.acmi)
expect(3 "cannot write the ACMI file /nonexistent-dir/x.acmi" fleet 2 --seconds 1 --quiet --acmi /nonexistent-dir/x.acmi)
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
# 60 frames in calls of 7 (the last of 4), shares of 20 on two threads.
expect(0 "still hovering at the end: 40 of 40" fleet 40 --seconds 1 --threads 2 --frames-per-call 7)

# Every scenario records an ACMI file with the header; the fleet too.
function(expect_acmi file objects)
  file(STRINGS ${file} acmi)
  list(GET acmi 0 l0)
  list(GET acmi 1 l1)
  list(GET acmi 2 l2)
  list(GET acmi 3 l3)
  list(GET acmi 4 l4)
  if(NOT l0 STREQUAL "FileType=text/acmi/tacview" OR NOT l1 STREQUAL "FileVersion=2.2"
     OR NOT l2 MATCHES "^0,ReferenceTime=20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z$"
     OR NOT l3 MATCHES "^0,ReferenceLongitude=-?[0-9.]+$" OR NOT l4 MATCHES "^0,ReferenceLatitude=-?[0-9.]+$")
    message(SEND_ERROR "${file}: header\n${l0}\n${l1}\n${l2}\n${l3}\n${l4}")
  endif()
  foreach(o ${objects})
    list(FILTER acmi INCLUDE REGEX "^${o},T=[-0-9.|]+,Type=[A-Za-z+]+,Name=")
    list(LENGTH acmi declared)
    if(NOT declared EQUAL 1)
      message(SEND_ERROR "${file}: object ${o} declared ${declared} times")
    endif()
    file(STRINGS ${file} acmi)
  endforeach()
endfunction()
foreach(s ground-start taxi damage)
  expect(0 "acmi: ${WORK}/${s}.acmi" ${s} --quiet --acmi ${WORK}/${s}.acmi)
  expect_acmi(${WORK}/${s}.acmi 101)
endforeach()
expect(0 "acmi: ${WORK}/deck.acmi" deck-landing --quiet --acmi ${WORK}/deck.acmi --origin 21.26,-157.94,0,45)
expect_acmi(${WORK}/deck.acmi "101;201")
file(STRINGS ${WORK}/deck.acmi ref REGEX "^0,Reference(Longitude|Latitude)=")
if(NOT ref STREQUAL "0,ReferenceLongitude=-157.9400000;0,ReferenceLatitude=21.2600000")
  message(SEND_ERROR "--origin: ${ref}")
endif()
expect(0 "acmi: ${WORK}/fleet.acmi" fleet 3 --seconds 1 --quiet --acmi ${WORK}/fleet.acmi)
expect_acmi(${WORK}/fleet.acmi "1000;1001;1002")

# Snapshots: written once the run reaches --at, through a temporary file
# renamed into place; a scenario started from one; refused ones are bad arguments.
expect(2 "--at requires --save-state" taxi --at 3)
expect(2 "--save-state requires --at" taxi --save-state ${WORK}/x.tbst)
expect(2 "--at: wants a time from 0 to 86400 s, not '-1'" taxi --save-state ${WORK}/x.tbst --at -1)
expect(3 "cannot write the snapshot /nonexistent-dir/x.tbst" taxi --quiet --save-state /nonexistent-dir/x.tbst --at 1)
expect(3 "the run ended at 43\\.[0-9]+ s, before --at 9000 s: no snapshot written" taxi --quiet
       --save-state ${WORK}/late.tbst --at 9000)
expect(0 "taxi: passed.*state: ${WORK}/taxi.tbst \\(at t = 2\\.000 s\\)" taxi --quiet --save-state ${WORK}/taxi.tbst --at 2)
expect(0 "damage: passed.*state: ${WORK}/heli.tbst \\(at t = 5\\.000 s\\)" damage --quiet --save-state ${WORK}/heli.tbst --at 5)
file(GLOB left ${WORK}/*.tbst.*)
file(SIZE ${WORK}/heli.tbst heliBytes)
if(left OR EXISTS ${WORK}/late.tbst OR heliBytes LESS 1000 OR heliBytes GREATER 4095)
  message(SEND_ERROR "snapshot files: left over '${left}', heli.tbst ${heliBytes} bytes")
endif()
expect(0 "taxi: passed" taxi --quiet --load-state ${WORK}/taxi.tbst)
expect(0 "damage: passed" damage --quiet --load-state ${WORK}/heli.tbst)
expect(2 "--load-state ${WORK}/taxi.tbst: snapshot of an aerodyne cannot be restored into a helicopter" damage
       --quiet --load-state ${WORK}/taxi.tbst)
expect(2 "--load-state ${WORK}/taxi.csv: not a Tobrin snapshot" taxi --quiet --load-state ${WORK}/taxi.csv)
expect(2 "cannot read the snapshot /nonexistent-dir/x.tbst" taxi --quiet --load-state /nonexistent-dir/x.tbst)

# A stream to a port where nobody listens yet runs as one that is watched.
expect(0 "taxi: passed.*fgfs: 3 packets sent to 127.0.0.1:9" taxi --quiet --fgfs 127.0.0.1:9 --speed 1000)
file(REMOVE_RECURSE ${WORK})
