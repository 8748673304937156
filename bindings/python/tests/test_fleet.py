"""The vectorised fleets: every aircraft bit for bit a lone model given the
same calls, on any number of threads; shapes checked and broadcast; calls
from several threads serialised; Ctrl-C seen between frames."""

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


def run_script(source):
    """Runs source in a fresh interpreter, so that a hang fails the test
    after the timeout instead of holding the whole run."""
    import os
    import subprocess
    import sys
    import textwrap
    out = subprocess.run([sys.executable, "-c", textwrap.dedent(source)], capture_output=True, text=True,
                         timeout=90, env=dict(os.environ))
    assert out.returncode == 0, out.stderr
    return out.stdout


def test_calls_from_several_threads_take_turns():
    """Two threads simulating one fleet, and a third setting its controls
    (600 aircraft on 2 threads: the array calls run on the fleet's threads)
    hung the process for good. Serialised, each call runs whole: the fleet
    ends with the bits of the same calls made one after another."""
    out = run_script("""
        import threading
        import numpy as np
        import tobrin

        zero, collective = np.zeros(600), np.full(600, 0.4)

        def fleet():
            f = tobrin.HelicopterFleet(600)
            f.init_hot_start(30.0 * np.stack([np.arange(600), np.zeros(600), np.zeros(600)], axis=1), zero)
            f.set_controls(zero, zero, zero, collective)
            f.set_surface(zero)
            return f

        f = fleet()
        def simulate():
            for _ in range(25):
                f.simulate(0.02, 2)
        def controls():
            for _ in range(200):
                f.set_controls(zero, zero, zero, collective)
                f.set_fuel(zero)
                f.positions()
        workers = [threading.Thread(target=t) for t in (simulate, simulate, controls)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()

        alone = fleet()
        for _ in range(50):
            alone.simulate(0.02, 2)
        assert f.positions().tobytes() == alone.positions().tobytes()
        print("ok")
    """)
    assert out.strip() == "ok"


def test_ctrl_c_is_seen_between_frames_and_leaves_the_fleet_whole():
    """A long simulate(..., frames=k) ran to its end whatever Ctrl-C said.
    Falling freely far above the ground, alike, the aircraft must all be at
    the same frame when the KeyboardInterrupt comes out."""
    out = run_script("""
        import os, signal, threading
        import numpy as np
        import tobrin

        f = tobrin.AerodyneFleet(5)
        for i in range(5):
            f.model(i).init_air_start((0.0, 1000.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0, 0.0)
        f.set_surface(np.full(5, -1.0e5))
        threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        try:
            f.simulate(1.0e-4, 2, frames=10**10)  # days of frames
            print("not interrupted")
        except KeyboardInterrupt:
            pass
        p = f.positions()
        assert np.all(p == p[0]) and p[0, 1] < 1000.0, p
        f.simulate(0.1, 2)  # and it goes on
        assert np.all(f.positions() == f.positions()[0])
        print("whole")
    """)
    assert out.strip() == "whole"


def test_setters_broadcast_scalars_and_vectors_as_numpy_does():
    n = 4
    positions, yaws = place(n)
    a, b = tobrin.HelicopterFleet(n), tobrin.HelicopterFleet(n)
    a.set_fuel(np.full(n, 800.0))
    b.set_fuel(800.0)
    a.init_hot_start(positions, np.zeros(n), np.tile([1.0, 0.0, 0.5], (n, 1)))
    b.init_hot_start(positions, 0.0, (1.0, 0.0, 0.5))
    for _ in range(30):
        a.set_surface(np.full(n, 0.1), np.tile([0.0, 1.0, 0.0], (n, 1)))
        b.set_surface(0.1, (0.0, 1.0, 0.0))
        a.set_controls(np.full(n, 0.1), None, np.zeros(n), np.full(n, 0.5))
        b.set_controls(0.1, None, [0.0], 0.5)
        a.simulate(FRAME, 1)
        b.simulate(FRAME, 1)
    assert a.positions().tobytes() == b.positions().tobytes()
    assert b.model(3).get_fuel() < 800.0  # the fuel was there and burns
    for bad in (lambda: b.set_fuel(np.zeros(3)), lambda: b.set_surface(0.0, normals=(0.0, 1.0))):
        with pytest.raises(ValueError):
            bad()


def test_indices_and_thread_counts_are_refused_by_name():
    fleet = tobrin.AerodyneFleet(5)
    with pytest.raises(IndexError, match=r"no aircraft -6 in a fleet of 5"):
        fleet.model(-6)
    with pytest.raises(IndexError, match=r"no aircraft 5 in a fleet of 5"):
        fleet.model(5)
    assert fleet.model(-5).get_position() == fleet.model(0).get_position()
    with pytest.raises(ValueError, match="0 \\(one per core\\) to 1024, got 1025"):
        fleet.simulate(0.1, 1025)
    with pytest.raises(ValueError, match="got -1"):
        fleet.simulate(0.1, -1)
    fleet.simulate(0.1, 1024)  # the cap itself: as many as there are aircraft
    assert fleet.threads == 5
    assert repr(fleet) == "<tobrin.AerodyneFleet of 5 aircraft on 5 threads>"
