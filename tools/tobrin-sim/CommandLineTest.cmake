# Runs the example host as a user would and checks its exit status and what it
# says. Called by ctest with -DSIM=<path of tobrin-sim> -DBASE=<directory>;
# its files go to a directory of its own under BASE, so that two runs at once
# never share one.
execute_process(COMMAND mktemp -d ${BASE}/cli-test-XXXXXX OUTPUT_VARIABLE WORK RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc STREQUAL "0" OR NOT IS_DIRECTORY "${WORK}")
  message(FATAL_ERROR "cannot make a scratch directory under ${BASE}")
endif()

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
expect(2 "--route: point 1 \\('1,2@3'\\) is not x,y,z@speed" route --route "1,2@3")
expect(2 "unknown option '--route' for taxi" taxi --route "1,2,3@4")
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
expect(2 "--seconds: wants a number of seconds from one frame \\(1/60 s\\) up to 86400, not '0'" fleet 3 --seconds 0)
# A run shorter than one frame would time nothing.
expect(2 "--seconds: wants a number of seconds from one frame \\(1/60 s\\) up to 86400, not '1e-9'" fleet 3 --seconds 1e-9)
expect(0 "still hovering at the end: 3 of 3" fleet 3 --seconds 0.0166667)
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

# A socket the system refuses (a broadcast address without SO_BROADCAST) is
# a failure of the output, not of the argument.
expect(3 "cannot open a UDP socket to 255.255.255.255:5500" taxi --quiet --fgfs 255.255.255.255:5500)
# gnuplot ends with status 0 when it cannot write its picture: the host must see it.
expect(3 "writing the plot /dev/full failed: No space left on device" taxi --quiet --plot /dev/full)
expect(3 "writing /dev/full failed: No space left on device" taxi --quiet --csv /dev/full)

# A whole run: progress lines, the verdict, the CSV with its header.
expect(0 "t +0\\.0 s +rolling across slope.*t +5\\.0 s +steering downhill.*taxi: passed" taxi --csv ${WORK}/taxi.csv --every 6)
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
# Progress every 5 s and at each change of phase: ground-start's 414 s in
# 83 periodic lines, the changes of phase and the end (100), not a line a second.
execute_process(COMMAND ${SIM} ground-start RESULT_VARIABLE rc OUTPUT_VARIABLE out)
string(REGEX MATCHALL "\nt +[0-9.]+ s " lines "\n${out}")
list(LENGTH lines n)
if(NOT rc STREQUAL "0" OR n LESS 83 OR n GREATER 120)
  message(SEND_ERROR "ground-start: status ${rc}, ${n} progress lines")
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
# renamed into place (none left behind, nothing for a run that ends first);
# a scenario started from one; refused ones are bad arguments.
expect(2 "--at requires --save-state" taxi --at 3)
expect(2 "--save-state requires --at" taxi --save-state ${WORK}/x.tbst)
expect(2 "--at: wants a time from 0 to 86400 s, not '-1'" taxi --save-state ${WORK}/x.tbst --at -1)
expect(3 "cannot write the snapshot /nonexistent-dir/x.tbst" taxi --quiet --save-state /nonexistent-dir/x.tbst --at 1)
expect(3 "the run ended at [0-9.]+ s, before --at 9000 s: no snapshot written" taxi --quiet
       --save-state ${WORK}/late.tbst --at 9000)
expect(0 "taxi: passed.*state: ${WORK}/taxi.tbst \\(at t = 2\\.000 s\\)" taxi --quiet --save-state ${WORK}/taxi.tbst --at 2)
expect(0 "damage: passed.*state: ${WORK}/heli.tbst \\(at t = 5\\.000 s\\)" damage --quiet --save-state ${WORK}/heli.tbst --at 5)
file(GLOB left ${WORK}/.*tbst*)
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
# Aircraft files: the summary's figures by hand for the default twin (disc
# 162.9 m^2, 117.7 kN: 722.8 N/m^2; ideal induced power 2022 kW, over a
# figure of merit of 0.7: 2889 kW; tip 300 rpm at 7.2 m: 226.2 m/s), a
# refused file exits 2 with the reader's message, a scenario flies a file.
file(WRITE ${WORK}/heli.json "{\"format\": \"tobrin-aircraft/1\", \"kind\": \"helicopter\", \"name\": \"test twin\",\n \"fuel_capacity\": 700}\n")
file(WRITE ${WORK}/aero.json "{\"format\": \"tobrin-aircraft/1\", \"kind\": \"aerodyne\"}\n")
file(WRITE ${WORK}/bad.json "{\"format\": \"tobrin-aircraft/1\", \"kind\": \"helicopter\",\n \"blade_num\": 4}\n")
expect(0 "helicopter: test twin.*fuel capacity +700.0 kg.*tip speed +226.2 m/s.*disc loading +722.8 N/m\\^2.*installed power +3340 kW.*hover power \\(OGE\\) +2889 kW.*figure of merit 0.70"
       aircraft ${WORK}/heli.json)
expect(0 "aerodyne: \\(no name\\).*empty mass +10000.0 kg" aircraft ${WORK}/aero.json)
expect(2 "bad.json:2:2: blade_num: unknown field \\(did you mean blades_num\\?\\)" aircraft ${WORK}/bad.json)
expect(2 "missing.json: cannot be opened" aircraft ${WORK}/missing.json)
expect(2 "FILE is required" aircraft)
expect(2 "bad.json:2:2: blade_num: unknown field" damage --quiet --aircraft ${WORK}/bad.json)
expect(2 "heli.json:1:41: kind: the file describes a helicopter, read here as an aerodyne" taxi --aircraft ${WORK}/heli.json)
expect(0 "taxi: passed" taxi --quiet --aircraft ${WORK}/aero.json)
expect(0 "damage: passed" damage --quiet --aircraft ${WORK}/heli.json)

# A stream to a port where nobody listens yet runs as one that is watched.
expect(0 "taxi: passed.*fgfs: [0-9]+ packets sent to 127.0.0.1:9" taxi --quiet --fgfs 127.0.0.1:9 --speed 1000)
# Two runs on one CSV at once: the file is then the whole of one of them,
# not rows of both.
expect(0 "taxi: passed" taxi --quiet --csv ${WORK}/alone-taxi.csv --every 5)
expect(0 "damage: passed" damage --quiet --csv ${WORK}/alone-damage.csv --every 7)
file(READ ${WORK}/alone-taxi.csv taxi_alone)
file(READ ${WORK}/alone-damage.csv damage_alone)
foreach(i RANGE 2)
  execute_process(COMMAND bash -c [=[
"$1" taxi --quiet --csv "$2" --every 5 >/dev/null & a=$!
"$1" damage --quiet --csv "$2" --every 7 >/dev/null & b=$!
wait $a; ra=$?
wait $b; echo "status $ra $?"
]=] both ${SIM} ${WORK}/both.csv OUTPUT_VARIABLE out)
  file(READ ${WORK}/both.csv both)
  if(NOT out MATCHES "status 0 0" OR NOT ("${both}" STREQUAL "${taxi_alone}" OR "${both}" STREQUAL "${damage_alone}"))
    string(LENGTH "${both}" size)
    message(SEND_ERROR "two runs on one CSV: ${out}, ${size} bytes that neither run wrote alone")
  endif()
endforeach()

# SIGINT and SIGTERM stop a run between frames: exit status 128 + the signal,
# the CSV and the ACMI file hold whole rows and moments of the run so far, no
# temporary stays behind, and no plot is drawn: an earlier one stays as it was.
# (bash with job control, so that the run in the background takes SIGINT.)
function(expect_stopped signal status)
  file(WRITE ${WORK}/stop.png "an earlier picture")
  file(REMOVE ${WORK}/stop.csv ${WORK}/stop.acmi)
  execute_process(COMMAND bash -c [=[
set -m
"$1" taxi --csv "$2/stop.csv" --acmi "$2/stop.acmi" --plot "$2/stop.png" --fgfs 127.0.0.1:9 --speed 1 \
  >"$2/stop.out" 2>&1 &
pid=$!
sleep 1.5
kill -"$3" $pid
wait $pid
echo "status $?"
]=] stop ${SIM} ${WORK} ${signal} OUTPUT_VARIABLE out)
  file(READ ${WORK}/stop.out said)
  if(NOT out MATCHES "status ${status}" OR NOT said MATCHES "stopped by SIG${signal} at t = [0-9.]+ s")
    message(SEND_ERROR "SIG${signal}: ${out}\n${said}")
  endif()
  file(READ ${WORK}/stop.png picture)
  if(NOT picture STREQUAL "an earlier picture")
    message(SEND_ERROR "SIG${signal}: the earlier picture was overwritten")
  endif()
  file(GLOB left ${WORK}/.*)
  if(left)
    message(SEND_ERROR "SIG${signal}: left behind: ${left}")
  endif()
  # Whole rows, each ending with its quoted phase, of some 1.5 s of frames;
  # ten moments a second in the recording.
  file(STRINGS ${WORK}/stop.csv rows)
  list(LENGTH rows n)
  list(FILTER rows INCLUDE REGEX "^[0-9][-+0-9.e,]*,\"[a-z ]+\"$")
  list(LENGTH rows whole)
  file(READ ${WORK}/stop.csv csv)
  string(LENGTH "${csv}" size)
  math(EXPR last "${size} - 1")
  string(SUBSTRING "${csv}" ${last} 1 end)
  file(STRINGS ${WORK}/stop.acmi acmi)
  list(FILTER acmi INCLUDE REGEX "^#[0-9.]+$")
  list(LENGTH acmi moments)
  math(EXPR rows_expected "${n} - 1")
  if(n LESS 30 OR n GREATER 200 OR NOT whole EQUAL rows_expected OR NOT end STREQUAL "\n" OR moments LESS 3)
    message(SEND_ERROR "SIG${signal}: ${n} lines, ${whole} whole rows, ${moments} ACMI moments")
  endif()
endfunction()
expect_stopped(INT 130)
expect_stopped(TERM 143)
# A reader that goes away (SIGPIPE) stops it the same way: the CSV of every
# frame fills the pipe long before the end, and the recording is kept whole.
execute_process(COMMAND bash -c [=[
"$1" ground-start --quiet --csv /dev/stdout --acmi "$2" 2>/dev/null | head -1 >/dev/null
echo "status ${PIPESTATUS[0]}"
]=] pipe ${SIM} ${WORK}/pipe.acmi OUTPUT_VARIABLE out)
file(READ ${WORK}/pipe.acmi acmi)
file(GLOB left ${WORK}/.*)
if(NOT out MATCHES "status 141" OR left
   OR NOT acmi MATCHES "^FileType=text/acmi/tacview\n.*\n#[0-9.]+\n101,T=[-0-9.|]+\n(0,Event=Message[^\n]+\n)?$")
  message(SEND_ERROR "SIGPIPE: ${out}, left behind: ${left}")
endif()

file(REMOVE_RECURSE ${WORK})
