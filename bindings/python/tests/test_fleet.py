"""The vectorised fleets: every aircraft bit for bit a lone model given the
same calls, on any number of threads; shapes checked."""

import numpy as np
import pytest

import tobrin

FRAME = 1.0 / 30.0


def script(n, frame_index):
    """Per-aircraft controls that differ between aircraft and over time."""
    i = np.arange(n)
    t = frame_index * FRAME
    stick_x = 0.2 * np.sin(0.7 * t + i)
    stick_z = 0.1 * np.cos(0.3 * t + 2 * i)
    rudder = np.full(n, 0.05) * (i % 3 - 1)
    throttle = np.where(t > 2.0, 0.36 + 0.01 * (i % 4), 0.0)
    return stick_x, stick_z, rudder, throttle


def fly_fleet(fleet, frames, threads, heights):
    n = len(fleet)
    normals = np.tile([0.0, 1.0, 0.0], (n, 1))
    normals[1] = (0.05, 0.99875, 0.0)  # one aircraft on a slope
    velocities = np.zeros((n, 3))
    velocities[2] = (1.0, 0.0, 0.5)  # and one on a moving deck
    for k in range(frames):
        fleet.set_surface(heights, normals, velocities)
        fleet.set_controls(*script(n, k))
        fleet.simulate(FRAME, threads)
    return normals, velocities


def place(n):
    i = np.arange(n)
    positions = np.stack([30.0 * i, np.full(n, 1.82) + 0.1 * (i % 2), np.zeros(n)], axis=1)
    yaws = 0.3 * i - 1.0
    return positions, yaws


@pytest.mark.parametrize("threads", [1, 3])
def test_a_helicopter_of_the_fleet_flies_as_a_lone_model(threads):
    n, frames = 5, 240
    record = tobrin.AIHelicopterInit(engines_num=3)
    positions, yaws = place(n)
    heights = 0.1 * np.arange(n)
    fuel = np.linspace(300.0, 900.0, n)

    fleet = tobrin.HelicopterFleet(n, record)
    fleet.set_fuel(fuel)
    fleet.init_hot_start(positions + [0.0, heights[0], 0.0], yaws)
    normals, velocities = fly_fleet(fleet, frames, threads, heights)
    assert fleet.threads == threads

    for j in range(n):
        heli = tobrin.AIHelicopterFM(record)
        heli.set_fuel(fuel[j])
        heli.init_hot_start(positions[j] + [0.0, heights[0], 0.0], yaws[j], (0.0, 0.0, 0.0))
        for k in range(frames):
            heli.set_surface_prop(heights[j], normals[j], velocities[j], (0.0, 0.0, 0.0), 0.0, 0.0)
            controls = [c[j] for c in script(n, k)]
            heli.set_stick_x(controls[0])
            heli.set_stick_z(controls[1])
            heli.set_rudder(controls[2])
            heli.set_throttle(controls[3])
            heli.simulate(FRAME)
        assert fleet.positions()[j].tobytes() == np.array(heli.get_position()).tobytes(), j
        assert fleet.velocities()[j].tobytes() == np.array(heli.get_velocity_w()).tobytes(), j
        attitude = np.array([heli.get_yaw(), heli.get_pitch(), heli.get_roll()])
        assert fleet.attitudes()[j].tobytes() == attitude.tobytes(), j
        assert fleet.rotor_relative_rpm()[j] == heli.get_rotor_relative_rpm()
    assert fleet.positions()[:, 1].max() > 5.0  # they flew


def test_threads_do_not_change_a_bit():
    n, frames = 9, 90
    positions, yaws = place(n)
    results = []
    for threads in (1, 2, 4):
        fleet = tobrin.HelicopterFleet(n)
        fleet.set_fuel(np.full(n, 700.0))
        fleet.init_cold_start(positions, yaws)
        fleet.model(4).start()  # one aircraft through the single-model API
        fly_fleet(fleet, frames, threads, np.zeros(n))
        results.append((fleet.positions().tobytes(), fleet.attitudes().tobytes(),
                        fleet.rotor_relative_rpm().tobytes(), fleet.model(4).get_engine_relative_rpm(0)))
    assert results[0] == results[1] == results[2]
    assert results[0][3] != 0.0  # the APU of the started one turns


def test_an_aerodyne_fleet_flies_as_lone_aerodynes():
    n = 3
    positions = np.array([[0.0, 1.96, 0.0], [40.0, 1.96, 0.0], [80.0, 1.96, 0.0]])
    fleet = tobrin.AerodyneFleet(n)
    fleet.init_hot_start(positions, np.zeros(n), np.array([[3.0, 0, 0], [0, 0, 0], [-2.0, 0, 1.0]]))
    lone = tobrin.AIAerodyneFM()
    lone.init_hot_start(positions[2], 0.0, (-2.0, 0.0, 1.0))
    for _ in range(120):
        fleet.set_surface(np.zeros(n))
        fleet.simulate(FRAME, 2)
        lone.set_surface_prop(0.0)
        lone.simulate(FRAME)
    assert fleet.positions()[2].tobytes() == np.array(lone.get_position()).tobytes()
    assert not hasattr(fleet, "rotor_relative_rpm")


def test_fleet_arrays_are_checked():
    fleet = tobrin.HelicopterFleet(4)
    for call in (lambda: fleet.set_fuel(np.zeros(3)),
                 lambda: fleet.set_fuel(np.zeros((4, 1))),
                 lambda: fleet.init_hot_start(np.zeros((4, 2)), np.zeros(4)),
                 lambda: fleet.init_hot_start(np.zeros(12), np.zeros(4)),
                 lambda: fleet.set_controls(np.zeros(4), np.zeros(4), np.zeros(5), None),
                 lambda: fleet.set_surface(np.zeros(4), normals=np.zeros((3, 3))),
                 lambda: fleet.simulate(0.1, -1),
                 lambda: tobrin.HelicopterFleet(-1)):
        with pytest.raises(ValueError):
            call()
    with pytest.raises(TypeError):
        fleet.set_fuel(None)
    with pytest.raises(TypeError):
        tobrin.HelicopterFleet(2, tobrin.AIAerodyneInit())
    with pytest.raises(IndexError):
        fleet.model(4)
    with pytest.raises(ValueError, match="blades_num: a negative number of blades"):
        tobrin.HelicopterFleet(2, tobrin.AIHelicopterInit(blades_num=-1))

    # Lists convert; None leaves a control as it is; outputs are fresh arrays.
    fleet.init_hot_start([[0, 1.82, 0]] * 4, [0, 0, 0, 0])
    fleet.set_controls(None, None, None, [1, 1, 1, 1])
    fleet.simulate(2.0, 1)
    assert fleet.model(0).get_throttle_pos() > 0.5 and fleet.model(0).get_stick_x_pos() == 0.0
    out = fleet.positions()
    out[:] = 0.0
    assert fleet.positions()[0, 1] > 1.0
    assert fleet.model(-1).get_position() == tuple(fleet.positions()[3])


def test_frames_in_one_call_are_the_frames_one_by_one():
    n = 6
    positions, yaws = place(n)
    runs = []
    for frames_per_call in (1, 30):
        fleet = tobrin.HelicopterFleet(n)
        fleet.init_hot_start(positions, yaws)
        fleet.set_surface(np.zeros(n))
        fleet.set_controls(None, None, None, np.full(n, 0.4))
        for _ in range(90 // frames_per_call):
            if frames_per_call == 1:
                fleet.simulate(FRAME, 3)
            else:
                fleet.simulate(FRAME, 3, frames=frames_per_call)
        runs.append(fleet.positions().tobytes())
    assert runs[0] == runs[1]
    with pytest.raises(ValueError):
        fleet.simulate(FRAME, 1, frames=0)
