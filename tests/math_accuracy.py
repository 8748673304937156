#!/usr/bin/python3
"""Accuracy of the library's elementary functions (Halvek/Elementary.h)
against mpmath, in ulps of the true value.

    /usr/bin/python3 tests/math_accuracy.py --driver build/release/tests/tobrin_math_driver [--points N] [--jobs J] [FUNCTION...]

Each function is sampled on the ranges docs/determinism.md documents for it
(uniform and log-uniform draws, and the hard points: near multiples of pi/2,
near +-1 for asin and acos, near 1 for pow's base), its results printed by the
driver in hex, and each compared with mpmath at 40 digits. fmod and modf must
be exact. Exits 1 if any error reaches 1 ulp (or any fmod/modf result is
inexact). The default of 2000 points per function is the CI sample; the
full runs in docs/determinism.md used --points 2000000.
"""
import argparse
import math
import multiprocessing
import random
import subprocess
import sys
from fractions import Fraction

import mpmath as mp

mp.mp.prec = 140

FUNCTIONS = ["sin", "cos", "atan", "atan2", "asin", "acos", "exp", "pow", "fmod", "modf",
             "sinf", "cosf", "atanf", "expf"]


def logu(rng, lo, hi):
    """Log-uniform magnitude in [2^lo, 2^hi], random sign."""
    v = 2.0 ** rng.uniform(lo, hi)
    return -v if rng.random() < 0.5 else v


def near_multiple(rng, step, kmax):
    """A double a few ulps from k * step."""
    k = rng.randint(1, kmax)
    x = float(mp.mpf(k) * step)
    for _ in range(rng.randint(0, 4)):
        x = math.nextafter(x, math.inf if rng.random() < 0.5 else -math.inf)
    return -x if rng.random() < 0.5 else x


def f32(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def sample(name, n, seed):
    """n argument tuples for function `name`, drawn with `seed`."""
    rng = random.Random(f"{name}:{seed}")
    out = []
    half_pi = mp.pi / 2
    for i in range(n):
        kind = i % 4
        if name in ("sin", "cos"):
            x = [lambda: rng.uniform(-7.0, 7.0), lambda: rng.uniform(-1e3, 1e3),
                 lambda: logu(rng, -30, math.log2(1.5 * 2 ** 20)), lambda: near_multiple(rng, half_pi, 1001000)][kind]()
            out.append((x,))
        elif name in ("sinf", "cosf"):
            x = [lambda: rng.uniform(-7.0, 7.0), lambda: rng.uniform(-1e3, 1e3),
                 lambda: logu(rng, -20, math.log2(1.5 * 2 ** 20)), lambda: near_multiple(rng, half_pi, 1001000)][kind]()
            out.append((f32(x),))
        elif name == "atan":
            x = [lambda: rng.uniform(-4.0, 4.0), lambda: logu(rng, -30, 30),
                 lambda: logu(rng, -1074, 1023), lambda: rng.uniform(-1.0, 1.0)][kind]()
            out.append((x,))
        elif name == "atanf":
            out.append((f32([lambda: rng.uniform(-4.0, 4.0), lambda: logu(rng, -30, 30)][kind % 2]()),))
        elif name == "atan2":
            if kind == 0:
                out.append((rng.uniform(-1.0, 1.0), rng.uniform(-1.0, 1.0)))
            elif kind == 1:
                out.append((logu(rng, -40, 40), logu(rng, -40, 40)))
            elif kind == 2:
                out.append((logu(rng, -1000, 1000), logu(rng, -1000, 1000)))
            elif i % 8 == 3:  # nearly equal magnitudes, where the octant boundaries are
                x = logu(rng, -10, 10)
                out.append((x * (1.0 + rng.uniform(-1e-3, 1e-3)) * (1 if rng.random() < 0.5 else -1), x))
            else:  # ratios across the reduction's breakpoints, every quadrant
                x = logu(rng, -3, 3)
                out.append((x * rng.uniform(0.42, 2.5) * (1 if rng.random() < 0.5 else -1), x))
        elif name in ("asin", "acos"):
            x = [lambda: rng.uniform(-1.0, 1.0), lambda: logu(rng, -60, 0) if rng.random() < 0.5 else 0.0,
                 lambda: math.copysign(1.0 - 2.0 ** rng.uniform(-53, -1), rng.uniform(-1, 1)),
                 lambda: math.copysign(rng.uniform(0.45, 0.55), rng.uniform(-1, 1))][kind]()
            if x == 0.0:
                x = rng.uniform(-0.5, 0.5)
            out.append((x,))
        elif name == "exp":
            x = [lambda: rng.uniform(-745.0, 709.7), lambda: rng.uniform(-2.0, 2.0),
                 lambda: logu(rng, -60, 0), lambda: rng.uniform(-20.0, 20.0)][kind]()
            out.append((x,))
        elif name == "expf":
            out.append((f32([lambda: rng.uniform(-103.0, 88.0), lambda: rng.uniform(-2.0, 2.0)][kind % 2]()),))
        elif name == "pow":
            if kind == 0:  # the models' use: ratios and struts to fractional and small integral powers
                out.append((rng.uniform(0.0, 3.0), rng.uniform(-6.0, 6.0)))
            elif kind == 1:
                x = 2.0 ** rng.uniform(-20, 20)
                y = rng.uniform(-700, 700) / max(abs(math.log(x)), 1e-300)
                out.append((x, max(-1e3, min(1e3, y))))
            elif kind == 2:  # negative bases, integral powers
                out.append((-rng.uniform(0.01, 30.0), float(rng.randint(-12, 12))))
            else:  # bases near 1
                out.append((1.0 + rng.uniform(-1e-6, 1e-6), rng.uniform(-1e6, 1e6)))
        elif name == "fmod":
            if kind == 0:
                out.append((rng.uniform(-100.0, 100.0), 2.0 * math.pi))
            else:
                out.append((logu(rng, -1074, 1023), logu(rng, -1074, 1023)))
        elif name == "modf":
            out.append((logu(rng, -30, 60),))
    return out


def reference(name, args):
    x = mp.mpf(args[0])
    base = name.rstrip("f") if name.endswith("f") and name != "modf" else name
    if base == "sin":
        return mp.sin(x)
    if base == "cos":
        return mp.cos(x)
    if base == "atan":
        return mp.atan(x)
    if base == "atan2":
        return mp.atan2(x, mp.mpf(args[1]))
    if base == "asin":
        return mp.asin(x)
    if base == "acos":
        return mp.acos(x)
    if base == "exp":
        return mp.exp(x)
    if base == "pow":
        y = mp.mpf(args[1])
        if x < 0:
            return (-1) ** int(y) * mp.power(-x, y)
        return mp.power(x, y)
    if base == "fmod":
        r = Fraction(abs(args[0])) % Fraction(abs(args[1]))
        return r if args[0] >= 0 else -r
    raise ValueError(name)


def ulp_error(name, got, ref):
    """|got - ref| in ulps of the true value, in the result's precision."""
    single = name.endswith("f") and name != "modf"
    mant, emin, emax = (24, -126, 127) if single else (53, -1022, 1023)
    if ref == 0:
        return 0.0 if got == 0 else math.inf
    e = int(mp.floor(mp.log(abs(ref), 2)))
    e = max(e, emin)
    if e > emax:  # the true value overflows: infinity is the right answer
        return 0.0 if math.isinf(got) else math.inf
    if math.isinf(got) or math.isnan(got):
        return math.inf
    ulp = mp.ldexp(1, e - mant + 1)
    return float(abs(mp.mpf(got) - ref) / ulp)


def check(task):
    name, args_list, outputs = task
    worst, worst_args, count = 0.0, None, 0
    for args, line in zip(args_list, outputs):
        parts = line.split()
        if name == "modf":
            whole, frac = float.fromhex(parts[0]), float.fromhex(parts[1])
            x = args[0]
            ok = whole == float(mp.floor(abs(x))) * (1 if x >= 0 else -1) and whole + frac == x and abs(frac) < 1
            err = 0.0 if ok else math.inf
        else:
            got = float.fromhex(parts[0])
            ref = reference(name, args)
            if name == "fmod":
                err = 0.0 if Fraction(got) == ref else math.inf
            else:
                err = ulp_error(name, got, ref)
        count += 1
        if err > worst or worst_args is None:
            worst, worst_args = err, args
    return worst, worst_args, count


def run(driver, name, points, jobs):
    args = sample(name, points, 1)
    lines = [name] + [" ".join(float(a).hex() for a in t) for t in args]
    res = subprocess.run([driver], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    outputs = res.stdout.splitlines()
    assert len(outputs) == len(args), (name, len(outputs), len(args))
    chunk = max(1, (len(args) + jobs * 4 - 1) // (jobs * 4))
    tasks = [(name, args[i:i + chunk], outputs[i:i + chunk]) for i in range(0, len(args), chunk)]
    if jobs > 1:
        with multiprocessing.Pool(jobs) as pool:
            results = pool.map(check, tasks)
    else:
        results = [check(t) for t in tasks]
    worst, worst_args, count = max(results, key=lambda r: r[0])
    return worst, worst_args, sum(r[2] for r in results)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", required=True)
    ap.add_argument("--points", type=int, default=2000)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("functions", nargs="*", default=FUNCTIONS)
    a = ap.parse_args()
    failed = False
    for name in a.functions:
        worst, worst_args, count = run(a.driver, name, a.points, a.jobs)
        bad = worst >= 1.0
        failed |= bad
        shown = ", ".join(float(v).hex() for v in worst_args)
        print(f"{name:6s} {count:9d} points  max error {worst:.3f} ulp  at ({shown}){'  FAIL' if bad else ''}")
        sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
