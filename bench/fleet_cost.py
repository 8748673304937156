#!/usr/bin/python3
"""What the Python fleet costs against C++ doing the same work, and how it
scales with threads.

Flies the script of tobrin-host-loop (N helicopters hot-started on a 30 m
grid; per frame the ground, centred sticks and pedals, collective 0.385, one
simulate) through tobrin.HelicopterFleet from Python, checks that the final
positions have the same digest as the C++ runs (the same bits), and prints
CPU and wall time per helicopter-second, best of --repeat rounds (the runs
of a round one after the other, so that they see about the same load), and
the round-by-round spread:

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/fleet_cost.py \\
        --host-loop build/bench/bench/tobrin-host-loop --count 2000 --seconds 10 --threads 1 4

CPU time is the whole process's (every thread); wall time is what a shared
machine gives, so read the CPU figures for cost and the wall figures for
scaling only on a quiet machine.
"""

import argparse
import math
import re
import subprocess
import time

import numpy as np

import tobrin

COLLECTIVE = 0.385
RESTING_HEIGHT = 1.82


def digest(xyz):
    """FNV-1a over the bytes of the positions, as tobrin-host-loop computes it."""
    h = 1469598103934665603
    for b in np.ascontiguousarray(xyz, dtype=np.float64).tobytes():
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def python_fleet(n, seconds, rate, threads):
    side = int(math.ceil(math.sqrt(n)))
    i = np.arange(n)
    pads = np.stack([30.0 * (i % side), np.full(n, RESTING_HEIGHT), 30.0 * (i // side)], axis=1)
    fleet = tobrin.HelicopterFleet(n)
    fleet.set_fuel(np.full(n, 800.0))
    fleet.init_hot_start(pads, np.zeros(n))
    zero, collective = np.zeros(n), np.full(n, COLLECTIVE)
    frame, frames = 1.0 / rate, int(round(seconds * rate))
    wall, cpu = time.perf_counter(), time.process_time()
    for _ in range(frames):
        fleet.set_surface(zero)
        fleet.set_controls(zero, zero, zero, collective)
        fleet.simulate(frame, threads)
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    return cpu, wall, digest(fleet.positions()), n * frames * frame


def host_loop(path, n, seconds, rate, fleet):
    args = [path, str(n), "--seconds", str(seconds), "--rate", str(rate)] + (["--fleet"] if fleet else [])
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    m = re.search(r"CPU ([0-9.]+) s, [0-9.]+ us per helicopter-second, digest ([0-9a-f]+)", out)
    return float(m.group(1)), m.group(2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host-loop", help="path of tobrin-host-loop (the C++ side); left out: Python only")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rate", type=float, default=60.0)
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 4])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    n, s, rate = args.count, args.seconds, args.rate
    aircraft_seconds = n * int(round(s * rate)) / rate

    def us(seconds):
        return 1e6 * seconds / aircraft_seconds

    print(f"{n} helicopters, {s:g} s at {rate:g} Hz; CPU and wall per helicopter-second, best of {args.repeat} "
          "(runs interleaved, so that each round sees about the same load)")
    cpp_labels = ("C++ loop over lone models", "C++ HelicopterFleet, 1 thread") if args.host_loop else ()
    cpu = {label: [] for label in cpp_labels}
    wall = {}
    digests = set()
    for _ in range(args.repeat):
        for label, fleet in zip(cpp_labels, (False, True)):
            c, d = host_loop(args.host_loop, n, s, rate, fleet)
            cpu[label].append(c)
            digests.add(d)
        for threads in args.threads:
            c, w, d, _ = python_fleet(n, s, rate, threads)
            cpu.setdefault(threads, []).append(c)
            wall.setdefault(threads, []).append(w)
            digests.add(d)
    for label in cpp_labels:
        print(f"  {label:34s} CPU {us(min(cpu[label])):6.1f} us")
    for threads in args.threads:
        print(f"  Python HelicopterFleet, {threads:2d} thread{'s' if threads > 1 else ' '}   "
              f"CPU {us(min(cpu[threads])):6.1f} us, wall {us(min(wall[threads])):6.1f} us "
              f"({min(wall[threads]):.2f} s; median {float(np.median(wall[threads])):.2f} s)")
    if 1 in cpu:
        for label in cpp_labels:
            rounds = [p / c - 1 for p, c in zip(cpu[1], cpu[label])]
            print(f"  Python fleet (1 thread) CPU against the {label}: best of each {100 * (min(cpu[1]) / min(cpu[label]) - 1):+.1f} %, "
                  f"round by round {100 * min(rounds):+.1f} % .. {100 * max(rounds):+.1f} % (median {100 * float(np.median(rounds)):+.1f} %)")
    for threads in args.threads:
        if threads != 1 and 1 in wall:
            print(f"  wall-time speed-up of {threads} threads over 1: best {min(wall[1]) / min(wall[threads]):.2f}x, "
                  f"medians {float(np.median(wall[1])) / float(np.median(wall[threads])):.2f}x")
    print("  final positions: " + ("the same bits in every run" if len(digests) == 1 else f"DIFFER: {digests}"))
    return 0 if len(digests) == 1 else 1


if __name__ == "__main__":
    raise SystemExit(main())
