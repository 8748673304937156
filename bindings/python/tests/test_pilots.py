"""The pilots from Python: goals in snake_case, refused goals as ValueError,
fleet goals as arrays, fleet pilots bit for bit as lone pilots."""

import math

import numpy as np
import pytest

import tobrin

FRAME = 1.0 / 60.0



def resting_height(record):
    """Body origin over level ground with the struts extended, in the pitch a
    hot start gives (main and support wheels touching together)."""
    (mx, my, _), (sx, sy, _) = record.main_gear_pos_l, record.support_gear_pos_l
    pitch = math.atan((my - sy) / (sx - mx))
    return -(mx * math.sin(pitch) + my * math.cos(pitch))


RESTING = resting_height(tobrin.AIHelicopterInit())
Mode = tobrin.HelicopterPilot.Mode


def hot_helicopter(x=0.0):
    h = tobrin.AIHelicopterFM()
    h.set_fuel(1000.0)
    h.init_hot_start((x, RESTING, 0.0), 0.0, (0.0, 0.0, 0.0))
    return h


def ground(model):
    model.set_surface_prop(0.0, (0.0, 1.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0)


def test_a_pilot_takes_off_and_holds_its_height():
    h, p = hot_helicopter(), tobrin.HelicopterPilot()
    assert p.mode() == Mode.IDLE
    p.take_off(20.0)
    assert p.mode() == Mode.TAKING_OFF
    for _ in range(int(60 / FRAME)):
        ground(h)
        p.fly(h, FRAME)
        h.simulate(FRAME)
        if p.arrived():
            break
    assert p.arrived()
    gear_height = h.get_position()[1] - RESTING
    assert abs(gear_height - 20.0) < 2.0


@pytest.mark.parametrize(
    "call",
    [
        lambda p: p.take_off(math.nan),
        lambda p: p.hover((0.0, math.inf, 0.0), 0.0),
        lambda p: p.fly_to((0.0, 0.0, 0.0), 0.0),
        lambda p: p.land((0.0, 0.0, 0.0), math.nan),
        lambda p: p.land((0.0, 0.0, 0.0), 0.0, (math.nan, 0.0, 0.0)),
    ],
)
def test_goals_that_are_not_finite_are_refused(call):
    p = tobrin.HelicopterPilot()
    p.hover((1.0, 2.0, 3.0), 0.0)
    with pytest.raises(ValueError):
        call(p)
    assert p.mode() == Mode.HOVERING


def test_fleet_goals_fly_as_lone_pilots():
    n = 3
    fleet = tobrin.HelicopterFleet(n)
    fleet.set_fuel(np.full(n, 1000.0))
    positions = np.array([[40.0 * i, RESTING, 0.0] for i in range(n)])
    fleet.init_hot_start(positions, np.zeros(n))
    lone = [hot_helicopter(40.0 * i) for i in range(n)]
    pilots = [tobrin.HelicopterPilot() for _ in range(n)]
    heights = np.array([10.0, 15.0, 20.0])
    fleet.take_off(heights)
    for p, height in zip(pilots, heights):
        p.take_off(height)
    assert list(fleet.pilot_modes()) == [int(Mode.TAKING_OFF)] * n
    targets = positions + np.array([30.0, 40.0, 20.0])
    for k in range(int(40 / FRAME)):
        if k == int(20 / FRAME):
            fleet.fly_to(targets, np.array([8.0, 10.0, 12.0]))
            for p, t, s in zip(pilots, targets, (8.0, 10.0, 12.0)):
                p.fly_to(tuple(t), s)
        fleet.set_surface(np.zeros(n))
        fleet.simulate(FRAME, 2)
        for h, p in zip(lone, pilots):
            ground(h)
            p.fly(h, FRAME)
            h.simulate(FRAME)
    assert np.array_equal(fleet.positions(), np.array([h.get_position() for h in lone]))
    assert list(fleet.arrived()) == [p.arrived() for p in pilots]
    assert fleet.pilot(0).mode() == pilots[0].mode()
    # One goal refused refuses them all.
    with pytest.raises(ValueError):
        fleet.land(targets, np.array([0.0, math.nan, 0.0]))
    assert fleet.pilot(1).mode() != Mode.LANDING
    fleet.land(targets)
    assert list(fleet.pilot_modes()) == [int(Mode.LANDING)] * n
    with pytest.raises(ValueError):
        fleet.take_off(np.zeros(n + 1))


def test_a_taxi_pilot_drives_to_a_point():
    a = tobrin.AIAerodyneFM()
    a.set_fuel(500.0)
    a.init_hot_start((0.0, 1.9, 0.0), 0.0, (0.0, 0.0, 0.0))
    t = tobrin.TaxiPilot()
    t.taxi_to((40.0, 0.0, 0.0), 5.0)
    for _ in range(int(60 / FRAME)):
        ground(a)
        t.fly(a, FRAME)
        a.simulate(FRAME)
        if t.arrived():
            break
    assert t.arrived()
    x, _, z = a.get_position()
    assert math.hypot(x - 40.0, z) < 2.5
    with pytest.raises(ValueError):
        t.taxi_to((math.nan, 0.0, 0.0), 5.0)


def test_an_aerodyne_fleet_drives_its_taxi_pilots_as_lone_pilots():
    n = 2
    fleet = tobrin.AerodyneFleet(n)
    positions = np.array([[0.0, 1.9, 30.0 * i] for i in range(n)])
    fleet.init_hot_start(positions, np.zeros(n))
    lone, pilots = [], []
    for i in range(n):
        a = tobrin.AIAerodyneFM()
        a.init_hot_start(tuple(positions[i]), 0.0, (0.0, 0.0, 0.0))
        lone.append(a)
        pilots.append(tobrin.TaxiPilot())
    for i in range(n):
        fleet.pilot(i).taxi_to((50.0, 0.0, 30.0 * i + 10.0), 4.0 + i)
        pilots[i].taxi_to((50.0, 0.0, 30.0 * i + 10.0), 4.0 + i)
    for _ in range(int(20 / FRAME)):
        fleet.set_surface(np.zeros(n))
        fleet.simulate(FRAME, 2)
        for a, p in zip(lone, pilots):
            ground(a)
            p.fly(a, FRAME)
            a.simulate(FRAME)
    assert np.array_equal(fleet.positions(), np.array([a.get_position() for a in lone]))
    assert fleet.positions()[0, 0] > 30.0
