"""A fleet's two ground starts are the models' own, through Python as
through C: cold leaves the rotor braked and still and the engines stopped,
hot has them running."""

import numpy as np
import pytest

import tobrin


@pytest.mark.parametrize("cold", [True, False])
def test_fleet_ground_starts(cold):
    n = 3
    fleet = tobrin.HelicopterFleet(n)
    fleet.set_fuel(np.full(n, 500.0))
    positions = np.array([[30.0 * i, 1.82, 0.0] for i in range(n)])
    (fleet.init_cold_start if cold else fleet.init_hot_start)(positions, np.zeros(n))
    fleet.set_surface(None, None, None)
    fleet.simulate(1.0, threads=1)
    rpm = fleet.rotor_relative_rpm()
    for i in range(n):
        model = fleet.model(i)
        assert model.get_rotor().get_brake() == cold
        assert model.get_engine(1).get_mode() == (0 if cold else 1)
        assert (rpm[i] == 0.0) if cold else (rpm[i] > 0.85)
