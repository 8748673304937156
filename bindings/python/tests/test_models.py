"""The single models from Python: the same bits as the C++ models through the
C interface, physics the numbers must obey, and the error mapping."""

import copy
import ctypes
import math
import struct

import pytest

import tobrin

FRAME = 1.0 / 60.0
G = 9.81


def level(model):
    model.set_surface_prop(0.0, (0.0, 1.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0)


def bits(values):
    return struct.pack(f"{len(values)}d", *values)


@pytest.fixture(scope="module")
def capi():
    """libtobrin's C interface, already loaded with the extension module."""
    lib = ctypes.CDLL("libtobrin.so.0")
    vec = ctypes.c_double * 3
    ptr = ctypes.c_void_p
    lib.tobrin_helicopter_create.argtypes = [ptr, ctypes.POINTER(ptr)]
    lib.tobrin_helicopter_as_aerodyne.restype = ptr
    lib.tobrin_helicopter_as_aerodyne.argtypes = [ptr]
    lib.tobrin_helicopter_destroy.argtypes = [ptr]
    lib.tobrin_aerodyne_set_fuel.argtypes = [ptr, ctypes.c_double]
    lib.tobrin_aerodyne_init_hot_start.argtypes = [ptr, vec, ctypes.c_float, vec]
    lib.tobrin_aerodyne_set_surface_prop.argtypes = [ptr, ctypes.c_double, vec, vec, vec, ctypes.c_float,
                                                     ctypes.c_float]
    for name in ("stick_x", "stick_z", "rudder", "throttle"):
        getattr(lib, f"tobrin_aerodyne_set_{name}").argtypes = [ptr, ctypes.c_double]
    lib.tobrin_aerodyne_simulate.argtypes = [ptr, ctypes.c_double]
    for name in ("position", "velocity_w", "rotate_speed_w"):
        getattr(lib, f"tobrin_aerodyne_get_{name}").argtypes = [ptr, vec]
    lib.vec = vec
    return lib


def test_a_python_helicopter_flies_as_the_cpp_one(capi):
    """Hot start, lift-off on the collective, cyclic and pedals: every call
    forwarded with its arguments in their places (the ground starts take
    position, yaw, velocity)."""
    vec = capi.vec
    handle = ctypes.c_void_p()
    assert capi.tobrin_helicopter_create(None, ctypes.byref(handle)) == 0
    a = capi.tobrin_helicopter_as_aerodyne(handle)
    heli = tobrin.AIHelicopterFM()

    capi.tobrin_aerodyne_set_fuel(a, 700.0)
    capi.tobrin_aerodyne_init_hot_start(a, vec(1.0, 1.82, -2.0), 0.4, vec(0.5, 0.0, 0.0))
    heli.set_fuel(700.0)
    heli.init_hot_start([1.0, 1.82, -2.0], 0.4, (0.5, 0.0, 0.0))
    for i in range(60 * 12):
        controls = (0.1 * math.sin(i / 50), -0.05, 0.2, 0.45 if i > 120 else 0.0)
        capi.tobrin_aerodyne_set_surface_prop(a, 0.0, vec(0, 1, 0), vec(), vec(), 0.0, 0.0)
        for name, value in zip(("stick_x", "stick_z", "rudder", "throttle"), controls):
            getattr(capi, f"tobrin_aerodyne_set_{name}")(a, value)
        capi.tobrin_aerodyne_simulate(a, FRAME)
        level(heli)
        heli.set_stick_x(controls[0])
        heli.set_stick_z(controls[1])
        heli.set_rudder(controls[2])
        heli.set_throttle(controls[3])
        heli.simulate(FRAME)

    assert heli.get_position()[1] > 5.0  # it flew: the comparison covers the air, not only the ground
    for name, getter in (("position", heli.get_position), ("velocity_w", heli.get_velocity_w),
                         ("rotate_speed_w", heli.get_rotate_speed_w)):
        out = vec()
        getattr(capi, f"tobrin_aerodyne_get_{name}")(a, out)
        assert bits(getter()) == bits(tuple(out)), name
    capi.tobrin_helicopter_destroy(handle)


def test_an_aerodyne_falls_freely_and_stands_on_its_legs():
    """No aerodynamics on an aerodyne: in the air the last force is the
    weight and the velocity grows by g t; standing, the legs carry the weight."""
    plane = tobrin.AIAerodyneFM()
    plane.init_air_start((0.0, 500.0, 0.0), (10.0, 0.0, 0.0), 0.0, 0.0, 0.0)
    level(plane)
    plane.simulate(1.0)
    mass = plane.get_dynamic_body().mass
    vy = plane.get_velocity_w()[1]
    plane.simulate(1.0)
    assert plane.get_velocity_w()[1] - vy == pytest.approx(-G, abs=G * 0.021)  # within one 0.02 s step
    assert plane.get_dynamic_body().get_last_force_w()[1] == pytest.approx(-mass * G, rel=1e-9)
    assert plane.get_gear_post(1).get_normal_force() == 0.0

    plane.init_hot_start((0.0, 1.96, 0.0), 0.0)
    for _ in range(600):
        level(plane)
        plane.simulate(FRAME)
    carried = sum(plane.get_gear_post(i).get_normal_force() for i in range(3))
    assert carried == pytest.approx(mass * G, rel=0.01)
    assert plane.get_gear_post(3) is None  # one support leg


def test_records_take_fields_by_keyword_and_check_their_shapes():
    r = tobrin.AIHelicopterInit(blades_num=4, engines_num=3, tail_pos_l=[-6, 0, 0])
    assert (r.blades_num, r.engines_num, r.tail_pos_l) == (4, 3, (-6.0, 0.0, 0.0))
    assert r.empty_mass == 7000.0 and tobrin.AIAerodyneInit().empty_mass == 10000.0
    r.power_table = [[0.0, -300.0, 2500.0]] * 4
    assert r.power_table[3] == (0.0, -300.0, 2500.0)
    heli = tobrin.AIHelicopterFM(r)
    assert heli.get_engines_num() == 3 and heli.get_rotor().get_blades_num() == 4
    assert isinstance(r, tobrin.AIAerodyneInit)  # a helicopter record is an aerodyne record, as in C++


@pytest.mark.parametrize("call, error", [
    (lambda: tobrin.AIHelicopterInit(blade_count=4), TypeError),           # no such field
    (lambda: tobrin.AIHelicopterInit(blades_num=2.5), TypeError),          # an int field
    (lambda: setattr(tobrin.AIHelicopterInit(), "power_limit", [1, 2]), ValueError),
    (lambda: setattr(tobrin.AIHelicopterInit(), "power_table", [[1, 2, 3]] * 3), ValueError),
    (lambda: setattr(tobrin.AIHelicopterInit(), "fuel_coef", "abc"), TypeError),
    (lambda: setattr(tobrin.AIAerodyneInit(), "main_gear_pos_l", (1, 2)), ValueError),
    (lambda: setattr(tobrin.AIAerodyneInit(), "main_gear_pos_l", (1, "a", 2)), TypeError),
    (lambda: tobrin.AIHelicopterFM().set_stick_x("full"), TypeError),
    (lambda: tobrin.AIHelicopterFM().init_hot_start((0, 1), 0.0), ValueError),
    (lambda: tobrin.AIHelicopterFM().set_surface_prop(0.0, normal="up"), TypeError),
    (lambda: tobrin.AIHelicopterFM(tobrin.AIAerodyneInit()), TypeError),   # needs a helicopter record
])
def test_bad_arguments_raise_the_usual_exceptions(call, error):
    with pytest.raises(error):
        call()


@pytest.mark.parametrize("fields, message", [
    ({"blades_num": -1}, "blades_num: a negative number of blades"),
    ({"blades_num": 101}, "blades_num: more than 100 blades"),
    ({"engines_num": 65}, "engines_num: more than 64 engines"),
])
def test_a_record_beyond_the_counts_is_a_value_error_that_names_the_field(fields, message):
    """Not a MemoryError: nothing ran out, the record asked for too much."""
    record = tobrin.AIHelicopterInit(**fields)
    with pytest.raises(ValueError, match=message):
        tobrin.AIHelicopterFM(record)
    kept = tobrin.AIHelicopterFM()
    with pytest.raises(ValueError, match=message):
        kept.init(record)
    assert kept.get_engines_num() == 2


def test_values_are_clamped_and_ignored_as_in_cpp():
    heli = tobrin.AIHelicopterFM()
    heli.init_hot_start((0.0, 1.82, 0.0), 0.0)
    level(heli)
    heli.set_stick_x(7.0)       # clamped to 1
    heli.set_throttle(-3.0)     # clamped to 0
    heli.set_fuel(-5.0)         # gives 0
    heli.set_steering(5.0)      # clamped to 1 (kept, though a helicopter's wheel castors)
    heli.simulate(float("nan"))  # ignored
    heli.simulate(-1.0)          # ignored
    assert heli.get_position() == (0.0, 1.82, 0.0)
    heli.simulate(5.0)
    assert 0.999 < heli.get_stick_x_pos() <= 1.0
    assert heli.get_throttle_pos() == 0.0 and heli.get_fuel() == 0.0
    assert heli.get_steering() == 1.0
    assert heli.get_strut_compression(9) == 0.0 and heli.get_engine(7) is None


def test_a_copy_flies_on_its_own():
    heli = tobrin.AIHelicopterFM()
    heli.init_air_start((0.0, 300.0, 0.0), (30.0, 0.0, 0.0), 0.0, 0.0, 0.0)
    twin = copy.deepcopy(heli)
    twin.simulate(2.0)
    assert heli.get_position() == (0.0, 300.0, 0.0)
    heli.simulate(2.0)
    assert bits(heli.get_position()) == bits(twin.get_position())
    rotor = heli.get_rotor()  # a snapshot: it outlives init without reading freed memory
    speed = heli.get_rotor_relative_rpm()
    heli.init(tobrin.AIHelicopterInit())
    assert rotor.get_relative_rpm() == speed


@pytest.fixture
def atmosphere():
    """The built-in atmosphere, put back to the standard day afterwards."""
    atm = tobrin.atmosphere()
    yield atm
    atm.set_temperature_offset(0.0)
    atm.set_wind((0.0, 0.0, 0.0))


def test_the_models_fly_in_the_built_in_atmosphere(atmosphere):
    # A hot day: the same pressure, the density of the gas law.
    atmosphere.set_temperature_offset(30.0)
    pressure, temperature, _, density = atmosphere.get_air_state((0.0, 0.0, 0.0))
    assert temperature == pytest.approx(288.15 + 30.0)
    assert density == pytest.approx(pressure / (287.05 * temperature), rel=1e-3)
    atmosphere.set_temperature_offset(0.0)

    def drift(wind):
        atmosphere.set_wind(wind)
        heli = tobrin.AIHelicopterFM()
        heli.init_air_start((0.0, 300.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0, 0.0)
        level(heli)
        heli.simulate(5.0)
        return heli.get_velocity_w()[2]

    calm, windy = drift((0.0, 0.0, 0.0)), drift((0.0, 0.0, 10.0))
    assert windy - calm > 0.5  # carried toward +z, the way the air moves


def drift_in(heli, seconds=5.0):
    """Velocity toward +z after an air start high up, m/s."""
    heli.init_air_start((0.0, 300.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0, 0.0)
    level(heli)
    heli.simulate(seconds)
    return heli.get_velocity_w()[2]


def test_a_model_flies_in_the_atmosphere_it_is_pointed_at_and_keeps_it_alive():
    """The model holds a plain pointer: the Python atmosphere must live as
    long as a model reads it, whoever else lets go of it."""
    import gc
    import weakref

    windy = tobrin.StandardAtmosphere()
    windy.set_wind((0.0, 0.0, 10.0))
    gone = weakref.ref(windy)
    heli, calm = tobrin.AIHelicopterFM(), tobrin.AIHelicopterFM()
    heli.set_atmosphere(windy)
    assert heli.get_atmosphere() is windy and calm.get_atmosphere() is tobrin.atmosphere()
    del windy
    gc.collect()
    assert gone() is not None  # kept by the model
    assert drift_in(heli) - drift_in(calm) > 0.5  # blown toward +z; the built-in air is calm
    twin = copy.copy(heli)  # a copy reads the same air, and keeps it too
    assert twin.get_atmosphere() is gone()
    heli.set_atmosphere(tobrin.atmosphere())
    del heli
    gc.collect()
    assert gone() is not None
    del twin
    gc.collect()
    assert gone() is None  # no model reads it any more

    # A fleet's aircraft: the fleet keeps it, though the model object is gone.
    fleet = tobrin.HelicopterFleet(2)
    cold = tobrin.StandardAtmosphere()
    cold.set_wind((0.0, 0.0, 10.0))
    gone = weakref.ref(cold)
    fleet.model(1).set_atmosphere(cold)
    del cold
    gc.collect()
    assert gone() is not None and fleet.model(1).get_atmosphere() is gone()
    for i in range(2):
        fleet.model(i).init_air_start((30.0 * i, 300.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0, 0.0)
    fleet.set_surface(0.0)
    fleet.simulate(5.0, 2)
    assert fleet.velocities()[1, 2] - fleet.velocities()[0, 2] > 0.5
    fleet.set_atmosphere(tobrin.atmosphere())
    gc.collect()
    assert gone() is None
    with pytest.raises(TypeError):
        fleet.model(0).set_atmosphere("calm")


def test_models_and_records_say_what_they_are():
    heli = tobrin.AIHelicopterFM()
    heli.init_hot_start((5.0, 1.82, -2.0), 0.5)
    text = repr(heli)
    assert text.startswith("<tobrin.AIHelicopterFM at (5.00, 1.82, -2.00) m, yaw 0.500") and "rotor" in text
    assert repr(tobrin.AIAerodyneFM()).startswith("<tobrin.AIAerodyneFM at (0.00, 0.00, 0.00) m")
    record = tobrin.AIHelicopterInit(blades_num=4, diam=11.0)
    text = repr(record)
    assert text.startswith("AIHelicopterInit(empty_mass=7000.0, ")
    assert "blades_num=4, diam=11.0" in text
    again = eval(text, vars(tobrin))  # the text builds the same record
    assert repr(again) == text
    assert repr(tobrin.AIAerodyneInit()).startswith("AIAerodyneInit(empty_mass=10000.0, max_mass=")


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
def test_atmosphere_setters_refuse_what_is_not_finite(atmosphere, bad):
    # A NaN wind reached every model in the process: refused, nothing changes.
    atmosphere.set_wind((1.0, 0.0, 2.0))
    atmosphere.set_temperature_offset(10.0)
    with pytest.raises(ValueError):
        atmosphere.set_wind((0.0, bad, 0.0))
    with pytest.raises(ValueError):
        atmosphere.set_wind_profile((bad, 0.0, 0.0), 10.0, 0.2)
    with pytest.raises(ValueError):
        atmosphere.set_wind_profile((1.0, 0.0, 0.0), bad, 0.2)
    with pytest.raises(ValueError):
        atmosphere.set_wind_profile((1.0, 0.0, 0.0), 10.0, bad)
    with pytest.raises(ValueError):
        atmosphere.set_temperature_offset(bad)
    assert atmosphere.get_wind() == pytest.approx((1.0, 0.0, 2.0))
    assert atmosphere.get_temperature_offset() == 10.0
    # The rest is limited: 100 m/s in the direction given, +-100 K.
    atmosphere.set_wind((0.0, 0.0, 1e9))
    assert atmosphere.get_wind() == pytest.approx((0.0, 0.0, 100.0))
    atmosphere.set_temperature_offset(-1e9)
    assert atmosphere.get_temperature_offset() == -100.0
