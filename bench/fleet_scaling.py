#!/usr/bin/python3
"""How the fleet's cost grows with its size and how it scales with threads,
measured with `tobrin-sim fleet` in interleaved rounds (every row once per
round, rounds one after the other, so that each row sees the same changes of
load), medians and ranges over the rounds:

    /usr/bin/python3 bench/fleet_scaling.py --sim build/bench/tools/tobrin-sim/tobrin-sim --rounds 5

Three tables:

- growth: 200, 2,000 and 20,000 hovering helicopters on one thread, each row
  flying the same 20,000 helicopter-seconds, once in one simulateFrames call
  for the whole run (blocks of aircraft stay in cache over all their frames)
  and once with one call per frame (--frames-per-call 1, a real-time host's
  loop: the whole fleet goes through the caches every frame);
- threads: 20,000 helicopters for 5 s on 1, 2, 4, 8 and 16 threads, in one
  call and with one call per frame, wall efficiency against one thread the
  same way;
- the machine: 16 processes of one thread each (125 helicopters apiece, sharing
  nothing, not even a process) started together against one alone, and the
  same for a small C loop of eight independent multiply-add chains (compiled
  with cc, touching no memory): if these slow down as well, what 16 threads
  lose is the machine's, not the fleet's.

Run it on a quiet machine (nothing else busy): the wall figures mean nothing
otherwise.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile

SPIN_C = r"""
#include <stdio.h>
#include <time.h>
int main(void) {
    volatile double sink;
    double x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct timespec a, b;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    for (long i = 0; i < 200000000L; i++)
        for (int k = 0; k < 8; k++) x[k] = x[k] * 0.9999999 + 1e-9;
    sink = x[0] + x[7];
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    printf("CPU time: %.6f s\n", (double)(b.tv_sec - a.tv_sec) + 1e-9 * (double)(b.tv_nsec - a.tv_nsec));
    (void)sink;
    return 0;
}
"""


def fleet(sim, n, seconds, threads, frames_per_call=None):
    cmd = [sim, "fleet", str(n), "--seconds", str(seconds), "--threads", str(threads)]
    if frames_per_call:
        cmd += ["--frames-per-call", str(frames_per_call)]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return number(FLEET_CPU, out), number(r"([0-9.]+) aircraft-seconds per wall-second", out)


def together(cmds):
    """The output of each command, all started at once."""
    procs = [subprocess.Popen(c, stdout=subprocess.PIPE, text=True) for c in cmds]
    return [p.communicate()[0] for p in procs]


def number(pattern, out):
    return float(re.search(pattern, out).group(1))


FLEET_CPU = r"CPU per simulated helicopter-second: ([0-9.]+) us"
SPIN_CPU = r"CPU time: ([0-9.]+) s"


def summary(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--sim", default="build/bench/tools/tobrin-sim/tobrin-sim")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4, 8, 16])
    args = ap.parse_args()

    growth = [(n, 20000 // n, fpc) for fpc in (None, 1) for n in (200, 2000, 20000)]
    scaling = [(20000, 5, t, fpc) for fpc in (None, 1) for t in args.threads]
    cc = shutil.which("cc")
    tmp = tempfile.mkdtemp()
    spin = os.path.join(tmp, "spin")
    if cc:
        with open(spin + ".c", "w") as f:
            f.write(SPIN_C)
        subprocess.run([cc, "-O2", "-fno-tree-vectorize", "-o", spin, spin + ".c"], check=True)

    g = {row: [] for row in growth}
    s = {row: [] for row in scaling}
    alone, sixteen, spin_alone, spin_sixteen = [], [], [], []
    fleet_one = [args.sim, "fleet", "125", "--seconds", "40", "--threads", "1"]
    for _ in range(args.rounds):
        for row in growth:
            g[row].append(fleet(args.sim, row[0], row[1], 1, row[2]))
        for row in scaling:
            s[row].append(fleet(args.sim, row[0], row[1], row[2], row[3]))
        # 125 helicopters for 40 s: 5,000 helicopter-seconds a process.
        alone.append(number(FLEET_CPU, together([fleet_one])[0]))
        sixteen.append(statistics.median(number(FLEET_CPU, o) for o in together([fleet_one] * 16)))
        if cc:
            spin_alone.append(number(SPIN_CPU, together([[spin]])[0]))
            spin_sixteen.append(statistics.median(number(SPIN_CPU, o) for o in together([[spin]] * 16)))

    print(f"## growth: one thread, 20,000 helicopter-seconds a row, {args.rounds} rounds\n")
    print("| helicopters | calls | CPU us per helicopter-second | against 200 |")
    print("|---|---|---|---|")
    for fpc in (None, 1):
        base = statistics.median(v[0] for v in g[(200, 100, fpc)])
        for n in (200, 2000, 20000):
            cpu = [v[0] for v in g[(n, 20000 // n, fpc)]]
            calls = "one per frame" if fpc else "one for the run"
            print(f"| {n:,} | {calls} | {summary(cpu)} | {100 * (statistics.median(cpu) / base - 1):+.1f} % |")

    print(f"\n## threads: 20,000 helicopters, 5 s, {args.rounds} rounds\n")
    print("| threads | calls | aircraft-seconds per wall second | CPU us per helicopter-second | wall efficiency |")
    print("|---|---|---|---|---|")
    for fpc in (None, 1):
        one = statistics.median(v[1] for v in s[(20000, 5, args.threads[0], fpc)]) / args.threads[0]
        for t in args.threads:
            rate = [v[1] for v in s[(20000, 5, t, fpc)]]
            cpu = [v[0] for v in s[(20000, 5, t, fpc)]]
            calls = "one per frame" if fpc else "one for the run"
            eff = statistics.median(rate) / (t * one)
            print(f"| {t} | {calls} | {statistics.median(rate):,.0f} | {summary(cpu)} | {100 * eff:.0f} % |")

    print(f"\n## the machine: one process against 16 at once, {args.rounds} rounds (median of the 16)\n")
    print("| work | alone | 16 at once | change |")
    print("|---|---|---|---|")
    a, b = statistics.median(alone), statistics.median(sixteen)
    print(f"| fleet 125 --seconds 40 --threads 1, CPU us per helicopter-second | {summary(alone)} | "
          f"{summary(sixteen)} | {100 * (b / a - 1):+.1f} % |")
    if cc:
        a, b = statistics.median(spin_alone), statistics.median(spin_sixteen)
        print(f"| eight multiply-add chains, 2e8 passes, CPU s | {summary(spin_alone)} | {summary(spin_sixteen)} | "
              f"{100 * (b / a - 1):+.1f} % |")
    shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
