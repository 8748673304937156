#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harness: a few scripted scenarios,
encoded in the harness's input layout (see FuzzModels.cpp).

    python3 fuzz/seeds.py fuzz/corpus

Each encoder call below mirrors one read of the harness (a byte, a flag, a
16-bit fraction of a range); when the harness changes the order or kind of
its reads, change this file the same way and write the seeds again.
"""
import math
import os
import struct
import sys


class Encoder:
    def __init__(self, mode):
        # Byte 0: bit 0 sane, bit 1 the harness's own atmosphere.
        self.data = bytearray([mode])
        self.sane = bool(mode & 1)
        for _ in range(2):  # the step lengths of the two host bodies: 0.006 s
            if self.sane:
                self.fraction((0.006 - 0.002) / 0.048)
            else:
                self.byte(5)
                self.fraction((0.006 - 0.001) / 0.999)

    def byte(self, v):
        self.data.append(v & 255)

    def flag(self, on):
        self.byte(1 if on else 0)

    def fraction(self, x):
        """A fraction of a range, as Input::unit reads it."""
        x = max(0.0, min(1.0, x))
        self.data += struct.pack('<H', int(round(2048 + x * 61439)))

    def num(self, lo, hi, v):
        if not self.sane:
            self.byte(0)  # the in-range branch of a wild value
        self.fraction((v - lo) / (hi - lo))

    def around(self, default, absolute=0.0, v=None):
        rel = abs(default) * 0.1 + absolute
        self.num(default - rel, default + rel, default if v is None else v)

    def vec_around(self, default, absolute):
        for c in default:
            self.around(c, absolute)

    def vec(self, lo, hi, v):
        for c in v:
            self.num(lo, hi, c)

    def integer(self, lo, v):
        if not self.sane:
            self.byte(0)
        self.data += struct.pack('<H', v - lo)

    def count(self, lo, v):
        self.byte(v - lo)

    def wide(self, default, lo=None, hi=None, v=None):
        """A field with a wide meaningful range: its default band, or by decades."""
        if v is None:
            self.flag(True)
            self.around(default)
            return
        self.flag(False)
        if not self.sane:
            self.flag(True)
        self.fraction(math.log(v / lo) / math.log(hi / lo))

    def blades(self, n):
        """bladeCount: 100 and (wild) 101 by their own selector, small ones by count."""
        if n == 100 or (n == 101 and not self.sane):
            self.byte(n - 100)
        else:
            self.byte(3)
            self.count(1 if self.sane else -3, n)

    def engines(self, n):
        if n == 64:
            self.byte(0)
        else:
            self.byte(3)
            self.count(0, n)


# ---- records (field by field, in the harness's order)

def aerodyne_record(e, empty=10000.0, max_mass=15000.0, pair=None, gear=2, tail_wheel=False):
    e.around(empty)
    e.around(max_mass)
    e.around(0.0, 0.3)
    e.around(0.0, 0.3)
    e.vec_around((12000.0, 35000.0, 40000.0), 0.0)
    e.flag(tail_wheel)
    e.vec_around((-0.41, -1.81, -1.34), 0.1)
    e.vec_around((4.41, -1.86, 0.0), 0.1)
    e.flag(pair is not None)
    if pair is not None:
        e.num(-1.5, 1.5, pair)
    e.around(0.295)
    e.around(0.21)
    e.integer(0, gear)


def helicopter_record(e, blades=6, scheme=0, engines=2, apu_delay=0.0, pair=None, tail_wheel=False,
                      rotor_inertia=None):
    aerodyne_record(e, 7000.0, 12000.0, pair, tail_wheel=tail_wheel)
    e.blades(blades)
    e.wide(14.4)
    e.wide(300.0)
    e.flag(False)  # rpm keeps its sign
    e.wide(8300.0, 0.01, 1e5, rotor_inertia)
    for d in (7715.0, 0.53, 0.55):
        e.around(d)
    for d in (1670.0, 1670.0, 1670.0):
        e.around(d)
    for _ in range(4):
        for d in (0.0, -325.4, 2628.9):
            e.around(d, 1.0)
    for d in (2.045e-7, -0.0006328, 0.803, -0.08639, 0.24277, 0.84175, 9.1384):
        e.around(d)
    for d in (0.76, 5.9, 3.7):
        e.around(d)
    e.vec_around((-5.0, 0.0, 0.0), 0.3)
    for d in (4.58, 4.58, 2.94, 1.45):
        e.around(d)
    e.integer(0, scheme)
    e.around(0.13, 0.2)
    e.around(2.0)
    e.engines(engines)
    e.num(0.0, 100.0, apu_delay)


# ---- operations on flight models (opcodes below 128)

def build_helicopter(e, slot, **record):
    e.byte(1)
    e.byte(slot)
    helicopter_record(e, **record)
    e.flag(True)  # the constructor from the record


def build_aerodyne(e, slot, **record):
    e.byte(0)
    e.byte(slot)
    aerodyne_record(e, **record)
    if not e.sane:
        e.byte(5)  # a step length in range
    e.fraction(0.1)  # step length
    e.byte(2)  # the constructor from the record and the step


def copy(e, dest, src, assign, whole=True):
    e.byte(2)
    e.byte(dest)
    e.byte(src)
    e.flag(assign)
    e.flag(whole)


def air_start(e, slot, height):
    e.byte(5)
    e.byte(slot)
    e.num(-1e4, 1e4, 0.0)
    e.num(-100.0, 3000.0, height)
    e.num(-1e4, 1e4, 0.0)
    e.vec(-100.0, 100.0, (0.0, 0.0, 0.0))
    e.num(-7.0, 7.0, 0.0)
    e.num(-2.0, 2.0, 0.0)
    e.num(-4.0, 4.0, 0.0)


def ground_start(e, slot, hot, height):
    e.byte(6 if hot else 7)
    e.byte(slot)
    e.num(-1e4, 1e4, 0.0)
    e.num(-100.0, 3000.0, height)
    e.num(-1e4, 1e4, 0.0)
    e.num(-7.0, 7.0, 0.0)
    e.vec(-10.0, 10.0, (0.0, 0.0, 0.0))


def ground(e, slot, height=0.0, tilt=0.0):
    e.byte(9)
    e.byte(slot)
    e.num(-200.0, 3000.0, height)
    if not e.sane:
        e.flag(True)  # a unit normal
    e.fraction(tilt / 0.7)
    e.fraction(0.0)


def damage(e, slot, element, kind, integrity=0.3):
    """kind 0: destroyed, 1: intact, 2: the given integrity."""
    e.byte(11)
    e.byte(slot)
    e.integer(0, element)
    e.byte(kind)
    if kind == 2:
        e.num(0.0, 1.0, integrity)


def power(e, slot, what, on=False):
    """what 0: start, 1: stop, 2: rotor fixed, 3: pedal fade."""
    e.byte(12)
    e.byte(slot)
    e.byte(what)
    if what >= 2:
        e.flag(on)


def freeze(e, slot, state):
    e.byte(13)
    e.byte(slot)
    e.integer(0, state)


def fuel(e, slot, kg):
    e.byte(14)
    e.byte(slot)
    e.num(0.0, 3000.0, kg)


def payload(e, slot, kg, point):
    e.byte(15)
    e.byte(slot)
    e.num(-1000.0, 2000.0, kg)
    e.vec(-10.0, 10.0, point)
    e.flag(False)


def controls(e, slot, stick_x, stick_z, rudder, throttle, brake=None):
    e.byte(16 if brake is None else 17)
    e.byte(slot)
    for v in (stick_x, stick_z, rudder):
        e.num(-1.5, 1.5, v)
    e.num(-0.5, 1.5, throttle)
    if brake is not None:
        e.flag(brake)


def getters(e, slot, index=1):
    e.byte(18)
    e.byte(slot)
    e.integer(-1, index)


def frames(e, slot, n, throttle):
    """n frames of 1/60 s (sane) or of a wild length, at a fixed throttle."""
    e.byte(19)
    e.byte(slot)
    e.count(1, n)
    e.num(0.0, 1.0, throttle)
    e.byte(0 if e.sane else 5)


def frame(e, slot, huge=None):
    """One frame: 1/60 s, or (wild) a paused host's long one: 61 s, 1e3, 1e9, 1e14 s or DBL_MAX."""
    e.byte(31)
    e.byte(slot)
    if huge is None:
        e.byte(0 if e.sane else 5)
    else:
        e.byte(6)
        e.byte(huge)


def restore(e, src, dest, damage=0, at=100):
    """src's snapshot into dest after a damaged copy of it (0: a byte changed
    at `at`, 1: cut to `at` bytes, 2: a byte more) was refused."""
    e.byte(24)
    e.flag(False)
    e.byte(src)
    e.byte(dest)
    e.byte(damage)
    if damage == 0:
        e.data += struct.pack('<H', at)
        e.byte(0)
    elif damage == 1:
        e.data += struct.pack('<H', at)
    else:
        e.byte(0)


def snapshot_twin(e, slot, n, stick_x, throttle):
    """A default model of slot's kind restored from its snapshot flies n
    frames beside it."""
    e.byte(24)
    e.flag(True)
    e.byte(slot)
    e.count(1, n)
    e.num(-1.0, 1.0, stick_x)
    e.num(0.0, 1.0, throttle)
    e.byte(0 if e.sane else 5)


def ground_nan(e, slot):
    """A wild ground report whose height is NaN."""
    e.byte(9)
    e.byte(slot)
    e.byte(4)  # a special value ...
    e.byte(2)  # ... NaN
    e.flag(True)  # a unit normal
    e.fraction(0.0)
    e.fraction(0.0)


def set_atmosphere(e, slot, which, through_heli=False):
    """which: 0 the harness's static one, 1 and 2 the heap ones, 3 the built-in one."""
    e.byte(21)
    e.byte(slot)
    e.byte(which)
    e.flag(through_heli)


def replace_atmosphere(e, i, helicopters):
    """Deletes heap atmosphere i (1 or 2 above is 0 or 1 here) after re-pointing
    its holders to the static one; each helicopter among them, in slot order,
    through itself (True) or its base (False)."""
    e.byte(22)
    e.byte(i)
    e.byte(1)
    for through_heli in helicopters:
        e.flag(through_heli)


def global_atmosphere(e, which):
    e.byte(23)
    e.byte(which)


# ---- operations on parts (opcodes from 128)

def part(e, code, k):
    e.byte(128 + code)
    e.byte(k)


def body_state(e, k, height, velocity, mass):
    part(e, 0, k)
    e.num(-1e4, 1e4, 0.0)
    e.num(-100.0, 5000.0, height)
    e.num(-1e4, 1e4, 0.0)
    e.vec(-100.0, 100.0, velocity)
    e.num(-7.0, 7.0, 0.0)
    e.num(-1.5, 1.5, 0.0)
    e.num(-4.0, 4.0, 0.0)
    e.vec(-1.0, 1.0, (0.0, 0.0, 0.0))
    e.num(1000.0, 20000.0, mass)
    e.vec(1e3, 1e5, (12000.0, 35000.0, 40000.0))
    e.vec(-1.0, 1.0, (0.0, 0.0, 0.0))


def air_values(e, i, density, wind=(0.0, 0.0, 0.0)):
    """The values of heap atmosphere i: a standard day with this density (decades) and wind."""
    part(e, 22, i)
    e.num(200.0, 330.0, 288.15)
    e.num(20000.0, 110000.0, 101325.0)
    e.wide(1.225, 0.01, 1000.0, density)
    e.vec(-30.0, 30.0, wind)
    e.integer(0, 0)


def scenarios():
    # Hover and forward flight of a default helicopter at fixed collectives.
    e = Encoder(1)
    build_helicopter(e, 2)
    fuel(e, 2, 800.0)
    air_start(e, 2, 300.0)
    ground(e, 2)
    frames(e, 2, 240, 0.32)
    controls(e, 2, -0.3, 0.0, 0.0, 0.35)
    frames(e, 2, 240, 0.35)
    getters(e, 2)
    controls(e, 2, 0.2, 0.1, 0.3, 0.3)
    frames(e, 2, 240, 0.3)
    getters(e, 2, 0)
    yield 'heli-hover-forward', e

    # Cold start on the ground, start sequence, damage, stop.
    e = Encoder(1)
    build_helicopter(e, 3)
    fuel(e, 3, 500.0)
    ground_start(e, 3, False, 2.16)
    ground(e, 3)
    power(e, 3, 0)
    frames(e, 3, 240, 0.0)
    getters(e, 3, 0)
    damage(e, 3, 64, 0)
    damage(e, 3, 55, 0)
    damage(e, 3, 84, 2)
    frames(e, 3, 120, 0.0)
    power(e, 3, 1)
    frames(e, 3, 60, 0.0)
    getters(e, 3, 2)
    yield 'heli-cold-start-damage', e

    # Snapshots: a helicopter in its start sequence with a damaged blade
    # restored into one of another record (4 blades, 3 engines) and into an
    # aerodyne (refused), then twinned through a snapshot; an aerodyne's into
    # the helicopter (refused).
    e = Encoder(1)
    build_helicopter(e, 3)
    build_helicopter(e, 1, blades=4, engines=3)
    build_aerodyne(e, 0)
    fuel(e, 3, 500.0)
    ground_start(e, 3, False, 2.16)
    ground(e, 3)
    power(e, 3, 0)
    frames(e, 3, 240, 0.0)
    damage(e, 3, 65, 0)
    restore(e, 3, 1, 0, 300)
    restore(e, 3, 0, 1, 2000)
    restore(e, 0, 3, 2)
    snapshot_twin(e, 1, 60, 0.1, 0.2)
    frames(e, 1, 120, 0.0)
    yield 'snapshots', e

    # A parked aerodyne on a slope with the brakes on.
    e = Encoder(1)
    build_aerodyne(e, 0)
    ground_start(e, 0, False, 2.1)
    ground(e, 0, 0.0, 0.026)
    controls(e, 0, 0.0, 0.0, 0.0, 0.0, True)
    frames(e, 0, 240, 0.0)
    getters(e, 0, 1)
    frames(e, 0, 240, 0.0)
    yield 'aerodyne-parked-slope', e

    # Copies and assignments of flying models: a tandem helicopter on four legs.
    e = Encoder(1)
    build_helicopter(e, 2, scheme=2, pair=1.2)
    fuel(e, 2, 600.0)
    air_start(e, 2, 50.0)
    ground(e, 2)
    frames(e, 2, 120, 0.4)
    copy(e, 3, 2, False)
    copy(e, 1, 2, False, False)
    copy(e, 2, 3, True)
    frames(e, 3, 120, 0.4)
    frames(e, 1, 120, 0.0)
    copy(e, 0, 3, True, False)
    getters(e, 0)
    getters(e, 3)
    yield 'copies-tandem-pair', e

    # Hot start of a balanced-scheme helicopter, freeze and unfreeze, payload.
    e = Encoder(1)
    build_helicopter(e, 2, scheme=1, engines=1, blades=4)
    fuel(e, 2, 300.0)
    ground_start(e, 2, True, 2.16)
    ground(e, 2)
    freeze(e, 2, 1)
    frames(e, 2, 30, 0.6)
    freeze(e, 2, 0)
    payload(e, 2, 500.0, (1.0, 0.0, 0.0))
    frames(e, 2, 200, 0.6)
    getters(e, 2)
    yield 'heli-hot-start-freeze-payload', e

    # A tail-wheel helicopter loses its tail on the ground: the wheel becomes a skid.
    e = Encoder(1)
    build_helicopter(e, 1, scheme=1, tail_wheel=True)
    fuel(e, 1, 400.0)
    ground_start(e, 1, True, 1.8)
    ground(e, 1)
    frames(e, 1, 120, 0.2)
    damage(e, 1, 55, 0)
    frames(e, 1, 120, 0.2)
    getters(e, 1, 0)
    frames(e, 1, 240, 0.45)
    getters(e, 1, 0)
    yield 'heli-tailwheel-tail-loss', e

    # Wild: a negative blade count, then NaN in every field that follows.
    e = Encoder(0)
    e.byte(1)
    e.byte(2)
    aerodyne_record(e, 7000.0, 12000.0)
    e.byte(3)
    e.count(-3, -2)
    e.data += bytes([4, 2] * 60)
    yield 'wild-negative-blades-nan', e

    # Wild: every kind of part on the host's bodies, with mixed operands.
    e = Encoder(2)
    for code in (0, 3, 7, 11, 15, 19, 20, 6, 10, 14, 18, 4, 8, 12, 16, 1):
        e.byte(128 + code)
        e.data += bytes([0, 0, 0x80, 0x40, 4, 2, 4, 4, 0x10, 0x20, 5, 1, 2, 3, 4, 5, 6, 7, 8])
    yield 'wild-parts', e

    # Sane parts in the harness's windy atmosphere: a rotor under power and an airframe.
    e = Encoder(3)
    part(e, 19, 0)
    e.num(200.0, 330.0, 288.0)
    e.num(20000.0, 110000.0, 101325.0)
    e.num(0.3, 1.4, 1.2)
    part(e, 20, 0)
    e.vec(-30.0, 30.0, (10.0, 0.0, -5.0))
    body_state(e, 0, 50.0, (20.0, 0.0, 0.0), 7000.0)
    part(e, 7, 0)
    e.byte(0)
    e.flag(False)
    part(e, 9, 0)
    e.byte(2)
    e.num(-0.3, 0.5, 0.2)
    e.num(0.0, 5e6, 1.5e6)
    e.integer(0, 2)
    e.flag(False)
    e.flag(False)
    e.flag(False)
    e.num(-2.0, 100.0, 3.0)
    for _ in range(5):
        part(e, 10, 0)
        e.byte(2)
        e.fraction(0.3)
    part(e, 15, 0)
    e.byte(0)
    e.flag(False)
    for _ in range(5):
        part(e, 18, 0)
        e.byte(0)
        e.flag(True)
    yield 'parts-windy', e


def hardening():
    # A light rotor and a hundred blades, flown in air as dense as water.
    e = Encoder(1)
    air_values(e, 0, 1000.0, (5.0, 0.0, 0.0))
    global_atmosphere(e, 1)
    build_helicopter(e, 0, rotor_inertia=20.0)
    build_helicopter(e, 1, blades=100)
    for slot in (0, 1):
        fuel(e, slot, 800.0)
        air_start(e, slot, 100.0)
        ground(e, slot)
        frames(e, slot, 240, 0.5)
        getters(e, slot)
    yield 'heli-light-rotor-dense-air', e

    # Models re-pointed, their atmospheres deleted under them, flown again.
    e = Encoder(1)
    global_atmosphere(e, 1)
    build_helicopter(e, 0)
    build_aerodyne(e, 2)
    global_atmosphere(e, 2)
    copy(e, 3, 0, False)
    fuel(e, 0, 500.0)
    air_start(e, 0, 30.0)
    ground(e, 0)
    frames(e, 0, 60, 0.4)
    set_atmosphere(e, 0, 2)
    replace_atmosphere(e, 0, [True])  # the aerodyne in slot 2 and the copy in slot 3
    frames(e, 0, 60, 0.4)
    replace_atmosphere(e, 1, [False])  # the helicopter in slot 0
    frames(e, 3, 60, 0.4)
    frames(e, 2, 60, 0.0)
    getters(e, 0)
    yield 'atmosphere-swap-delete', e

    # A paused host hands in 1e14 s, then a NaN ground, to a parked aerodyne
    # and a helicopter on the ground.
    e = Encoder(0)
    build_aerodyne(e, 0)
    ground_start(e, 0, False, 2.1)
    ground(e, 0)
    frames(e, 0, 120, 0.0)
    frame(e, 0, 3)
    ground_nan(e, 0)
    frames(e, 0, 60, 0.0)
    build_helicopter(e, 1)
    fuel(e, 1, 500.0)
    ground_start(e, 1, True, 2.16)
    ground(e, 1)
    frame(e, 1, 4)
    ground_nan(e, 1)
    frames(e, 1, 60, 0.3)
    getters(e, 1)
    yield 'paused-host-nan-ground', e


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    os.makedirs(out, exist_ok=True)
    for name, e in list(scenarios()) + list(hardening()):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bytes(e.data))


if __name__ == '__main__':
    main()
