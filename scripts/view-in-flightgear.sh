#!/usr/bin/env bash
# Watch a scenario in FlightGear: starts fgfs with an external flight model
# that listens for native-FDM packets, waits for it to load, and streams the
# scenario to it with tobrin-sim --fgfs. FlightGear itself is not installed
# by this project's set-up (about 1.8 GB to download, 2.7 GB installed): apt-get install flightgear.
#
#   scripts/view-in-flightgear.sh [SCENARIO] [tobrin-sim options]
#   scripts/view-in-flightgear.sh ground-start --speed 4
#
# Without a display (no $DISPLAY) it runs FlightGear on a virtual one (Xvfb)
# and saves a screenshot every $SHOT_EVERY seconds (default 5) into $SHOTS
# (default flightgear-shots/). Other settings, from the environment:
#   PORT      UDP port FlightGear listens on (default 5500)
#   AIRCRAFT  FlightGear model to show (default c172p; Debian's data has no
#             helicopter, so pick one you installed, or ufo)
#   FG_WAIT   seconds to let FlightGear load before streaming (default 90)
#   VIEW      FlightGear view number once it runs (default 1, behind the aircraft)
#   FG_ARGS   more fgfs options
# The scene is rendered lightly (no shaders, random objects or anisotropic
# filtering): with software rendering FlightGear otherwise spends minutes on
# its first textures and reads no packets meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."

scenario=ground-start
if [[ $# -gt 0 && $1 != -* ]]; then
    scenario=$1
    shift
fi
port=${PORT:-5500}
aircraft=${AIRCRAFT:-c172p}
wait_s=${FG_WAIT:-90}
view=${VIEW:-1}
http_port=$((port + 1))

fgfs=$(command -v fgfs || true)
[[ -z $fgfs && -x /usr/games/fgfs ]] && fgfs=/usr/games/fgfs
if [[ -z $fgfs ]]; then
    echo "view-in-flightgear: FlightGear is not installed (apt-get install flightgear, about 1.8 GB to download)" >&2
    exit 3
fi

sim=build/release/tools/tobrin-sim/tobrin-sim
if [[ ! -x $sim ]]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j"$(nproc)" --target tobrin-sim
fi

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

headless=0
if [[ -z ${DISPLAY:-} ]]; then
    command -v Xvfb >/dev/null || { echo "view-in-flightgear: no display and no Xvfb (apt-get install xvfb)" >&2; exit 3; }
    command -v import >/dev/null || { echo "view-in-flightgear: no display and no import (apt-get install imagemagick)" >&2; exit 3; }
    export DISPLAY=:99
    Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 &
    pids+=($!)
    headless=1
    sleep 2
fi

log=$(mktemp -t fgfs.XXXXXX.log)
# shellcheck disable=SC2086
DBUS_FATAL_WARNINGS=0 "$fgfs" --fdm=external --native-fdm=socket,in,60,,"$port",udp \
    --aircraft="$aircraft" --airport=PHNL --timeofday=noon --httpd="$http_port" \
    --disable-sound --disable-real-weather-fetch --disable-terrasync --prop:/sim/startup/splash-screen=false \
    --disable-ai-models --disable-ai-traffic --disable-clouds --disable-clouds3d --fog-fastest \
    --disable-random-objects --disable-random-vegetation --disable-random-buildings \
    --prop:/sim/rendering/filtering=1 --prop:/sim/rendering/shaders/quality-level-internal=0 \
    --prop:/sim/rendering/shaders/generic=0 --prop:/sim/rendering/shaders/landmass=0 \
    --prop:/sim/rendering/shaders/model=0 --prop:/sim/rendering/shaders/water=0 \
    --prop:/sim/rendering/shaders/transition=0 --prop:/sim/rendering/shaders/urban=0 \
    --prop:/sim/rendering/shaders/lights=0 --prop:/sim/rendering/shaders/crop=0 \
    ${FG_ARGS:-} >"$log" 2>&1 &
pids+=($!)
echo "view-in-flightgear: FlightGear starting (log $log); streaming $scenario in ${wait_s} s"
sleep "$wait_s"
# The view behind the aircraft, through FlightGear's property server.
curl -s -m 5 -X POST -d "{\"value\":$view}" "http://127.0.0.1:$http_port/json/sim/current-view/view-number" \
    >/dev/null 2>&1 || true

if [[ $headless == 1 ]]; then
    shots=${SHOTS:-flightgear-shots}
    mkdir -p "$shots"
    (
        n=0
        while sleep "${SHOT_EVERY:-5}"; do
            n=$((n + 1))
            import -window root "$(printf '%s/%s-%03d.png' "$shots" "$scenario" "$n")" 2>/dev/null || true
        done
    ) &
    pids+=($!)
    echo "view-in-flightgear: screenshots into $shots/"
fi

"$sim" "$scenario" --fgfs "127.0.0.1:$port" "$@"
