"""Snapshots from Python: bytes that restore a model or a fleet bit for bit,
pickle and deepcopy through them, ValueError for bytes the library refuses."""

import copy
import pickle
import zlib

import numpy as np
import pytest

import tobrin

FRAME = 1.0 / 60.0


def level(model):
    model.set_surface_prop(0.0, (0.0, 1.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0)


def fly(model, seconds, collective=0.45):
    for _ in range(int(round(seconds / FRAME))):
        model.set_throttle(collective)
        model.simulate(FRAME)
        level(model)


def readout(model):
    return (model.get_position(), model.get_velocity_w(), model.get_rotate_speed_w(), model.get_fuel(),
            model.get_rotor_phase(), model.get_engine_relative_rpm(1), model.get_rotor_if())


@pytest.fixture
def flying():
    h = tobrin.AIHelicopterFM()
    h.set_fuel(700.0)
    h.init_hot_start((0.0, 1.82, 0.0), 0.2)
    level(h)
    fly(h, 3.0)
    h.set_structure_if(68, 0.0)  # a damaged blade
    return h


def test_restored_model_flies_on_identically(flying):
    s = flying.save_state()
    assert isinstance(s, bytes) and len(s) < 4096
    assert s == flying.save_state()
    # The layout the format document gives: magic, version, kind, size, CRC-32 (zlib's).
    assert s[:4] == b"TBST" and int.from_bytes(s[4:6], "little") == 1 and int.from_bytes(s[6:8], "little") == 2
    assert int.from_bytes(s[8:16], "little") == len(s)
    assert zlib.crc32(s[:-4]) == int.from_bytes(s[-4:], "little")
    other = tobrin.AIHelicopterFM(tobrin.AIHelicopterInit(blades_num=4, engines_num=3))
    other.restore_state(bytearray(s))
    assert other.save_state() == s
    assert other.get_engines_num() == 2
    fly(flying, 4.0)
    fly(other, 4.0)
    assert readout(other) == readout(flying)


def test_pickle_and_deepcopy_fly_on_identically(flying):
    for twin in (pickle.loads(pickle.dumps(flying)), copy.deepcopy(flying)):
        assert type(twin) is tobrin.AIHelicopterFM
        assert twin.save_state() == flying.save_state()
    twin = pickle.loads(pickle.dumps(flying))
    fly(flying, 2.0)
    fly(twin, 2.0)
    assert readout(twin) == readout(flying)
    plane = tobrin.AIAerodyneFM(step=0.02)
    plane.simulate(0.5)
    back = pickle.loads(pickle.dumps(plane))
    assert type(back) is tobrin.AIAerodyneFM and back.save_state() == plane.save_state()


@pytest.mark.parametrize("bad", [
    b"",
    b"TBST",
    b"not a snapshot at all, just some bytes of the right sort of length",
])
def test_bad_bytes_raise_value_error_and_change_nothing(flying, bad):
    before = flying.save_state()
    with pytest.raises(ValueError):
        flying.restore_state(bad)
    assert flying.save_state() == before


def test_refusals_say_why(flying):
    s = flying.save_state()
    cases = {
        "cut short": s[:-1],
        "after its end": s + b"\0",
        "corrupted": s[:100] + bytes([s[100] ^ 1]) + s[101:],
        "helicopter": None,
    }
    for why, data in cases.items():
        if data is None:
            with pytest.raises(ValueError, match=why):
                tobrin.AIAerodyneFM().restore_state(s)
        else:
            with pytest.raises(ValueError, match=why):
                flying.restore_state(data)
    with pytest.raises(TypeError):
        flying.restore_state("a string is not bytes")


def test_fleet_snapshot_pickle_and_deepcopy():
    n = 6
    fleet = tobrin.HelicopterFleet(n)
    i = np.arange(n)
    fleet.set_fuel(np.full(n, 600.0))
    fleet.init_hot_start(np.stack([30.0 * i, np.full(n, 1.82), np.zeros(n)], axis=1), 0.1 * i)
    for _ in range(30):
        fleet.set_surface(np.zeros(n))
        fleet.set_controls(None, None, None, 0.4 + 0.01 * i)
        fleet.simulate(FRAME, 2)
    s = fleet.save_state()
    copies = [pickle.loads(pickle.dumps(fleet)), copy.deepcopy(fleet), tobrin.HelicopterFleet(n)]
    copies[2].restore_state(s)
    for twin in copies:
        assert len(twin) == n and twin.save_state() == s
    for f, threads in [(fleet, 1)] + [(c, 3) for c in copies]:
        for _ in range(30):
            f.set_surface(np.zeros(n))
            f.simulate(FRAME, threads)
    for twin in copies:
        np.testing.assert_array_equal(twin.positions(), fleet.positions())
    with pytest.raises(ValueError):
        tobrin.HelicopterFleet(n + 1).restore_state(s)
    with pytest.raises(ValueError):
        tobrin.AerodyneFleet(n).restore_state(s)
    # Unpickling checks the count against the length before it builds a fleet.
    noise = s[:16] + (2**60).to_bytes(8, "little") + s[24:100]
    with pytest.raises(ValueError):
        tobrin.HelicopterFleet.__new__(tobrin.HelicopterFleet).__setstate__(noise)
    planes = tobrin.AerodyneFleet(2)
    assert pickle.loads(pickle.dumps(planes)).save_state() == planes.save_state()
