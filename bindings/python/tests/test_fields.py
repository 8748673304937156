"""Every record field and read-out through Python against the C interface:
a distinct value set in every field through Python arrives in the C struct
member of the same name and back, and every part method gives what the C
read-out struct holds for the same flight. Also the aircraft files from
Python."""

import ctypes
import json

import pytest

import tobrin
from tobrin import _tobrin

FRAME = 1.0 / 60.0


def field_names(record):
    """The fields in list order, as the aircraft-file writer gives them."""
    return [k for k in json.loads(record.to_json()) if k not in ("format", "kind")]


def c_struct(record, names):
    """The C struct of a record, laid out from the fields' Python shapes (the
    C structs hold the fields in list order; whole numbers are 32-bit)."""
    members = []
    for name in names:
        value = getattr(record, name)
        if isinstance(value, int):
            members.append((name, ctypes.c_int32))
        elif isinstance(value, float):
            members.append((name, ctypes.c_double))
        elif isinstance(value[0], float):
            members.append((name, ctypes.c_double * len(value)))
        else:
            members.append((name, (ctypes.c_double * len(value[0])) * len(value)))
    return type("CRecord", (ctypes.Structure,), {"_fields_": members})


def c_value(v):
    if isinstance(v, (int, float)):
        return v
    return tuple(c_value(x) for x in v)


def distinct(record, names):
    """A distinct value in every field, each near its default (so within its
    bounds): whole numbers one up (the schemes and gear types wrap at 3)."""
    k = 0
    for name in names:
        value = getattr(record, name)
        if isinstance(value, int):
            setattr(record, name, (value + 1) % 3 if name in ("gear_type", "rotor_scheme") else value + 1)
            k += 1
            continue

        def bump(v):
            nonlocal k
            if isinstance(v, float):
                k += 1
                return v + 0.25 + k / 1024.0
            return tuple(bump(x) for x in v)

        setattr(record, name, bump(value))
    return record


PTR = ctypes.c_void_p
VEC = ctypes.c_double * 3


@pytest.fixture(scope="module")
def capi():
    lib = ctypes.CDLL("libtobrin.so.0")
    files = ctypes.CDLL("libtobrin-files.so.0")
    lib.tobrin_last_error.restype = ctypes.c_char_p
    for f in (files.tobrin_helicopter_init_parse, files.tobrin_aerodyne_init_parse):
        f.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    for f in (files.tobrin_helicopter_init_write, files.tobrin_aerodyne_init_write):
        f.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    lib.tobrin_helicopter_create.argtypes = [PTR, ctypes.POINTER(PTR)]
    lib.tobrin_helicopter_as_aerodyne.restype = PTR
    lib.tobrin_helicopter_as_aerodyne.argtypes = [PTR]
    lib.tobrin_helicopter_destroy.argtypes = [PTR]
    lib.tobrin_aerodyne_init_hot_start.argtypes = [PTR, VEC, ctypes.c_float, VEC]
    lib.tobrin_aerodyne_init_air_start.argtypes = [PTR, VEC, VEC, ctypes.c_float, ctypes.c_float, ctypes.c_float]
    lib.tobrin_aerodyne_set_surface_prop.argtypes = [PTR, ctypes.c_double, VEC, VEC, VEC, ctypes.c_float,
                                                     ctypes.c_float]
    lib.tobrin_aerodyne_set_structure_if.argtypes = [PTR, ctypes.c_int, ctypes.c_double]
    lib.tobrin_aerodyne_set_wheel_brake.argtypes = [PTR, ctypes.c_int]
    for name in ("fuel", "stick_x", "stick_z", "rudder", "throttle", "steering"):
        getattr(lib, f"tobrin_aerodyne_set_{name}").argtypes = [PTR, ctypes.c_double]
    lib.tobrin_aerodyne_simulate.argtypes = [PTR, ctypes.c_double]
    return lib, files


class Twins:
    """A helicopter through C and one through Python, given the same calls:
    they fly the same bits."""

    PYTHON = {"set_wheel_brake": "set_wheel_brake_on_off"}

    def __init__(self, lib):
        self.lib = lib
        self.h = PTR()
        assert lib.tobrin_helicopter_create(None, ctypes.byref(self.h)) == 0
        self.a = lib.tobrin_helicopter_as_aerodyne(self.h)
        self.py = tobrin.AIHelicopterFM()

    def __call__(self, name, *args):
        getattr(self.lib, f"tobrin_aerodyne_{name}")(self.a, *[VEC(*x) if isinstance(x, tuple) else x for x in args])
        getattr(self.py, self.PYTHON.get(name, name))(*args)

    def fly(self, frames, **controls):
        for _ in range(frames):
            self("set_surface_prop", 0.0, (0.0, 1.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0)
            for name, value in controls.items():
                self(f"set_{name}", value)
            self("simulate", FRAME)

    def close(self):
        self.lib.tobrin_helicopter_destroy(self.h)


@pytest.mark.parametrize("kind", ["helicopter", "aerodyne"])
def test_every_field_crosses_between_python_and_c(capi, kind):
    lib, files = capi
    Record = tobrin.AIHelicopterInit if kind == "helicopter" else tobrin.AIAerodyneInit
    names = field_names(Record())
    # Python has each field as an attribute and no other.
    attributes = [n for n in dir(Record) if isinstance(getattr(Record, n), property)]
    assert sorted(attributes) == sorted(names)

    record = distinct(Record(), names)
    defaults = Record()
    for name in names:
        assert getattr(record, name) != getattr(defaults, name), name
    CRecord = c_struct(record, names)
    assert ctypes.sizeof(CRecord) == (472 if kind == "helicopter" else 128)

    # Python -> C: every member of the C struct holds what Python set.
    c = CRecord()
    parse = getattr(files, f"tobrin_{kind}_init_parse")
    assert parse(record.to_json().encode(), ctypes.byref(c)) == 0, lib.tobrin_last_error()
    for name in names:
        member = getattr(c, name)
        got = member if isinstance(member, (int, float)) else c_value(
            [list(row) if hasattr(row, "__len__") else row for row in member])
        assert got == getattr(record, name), name

    # C -> Python: a member changed in C arrives in Python under its name.
    c.empty_mass = 1234.5
    c.main_gear_pos_l[2] = -1.25
    write = getattr(files, f"tobrin_{kind}_init_write")
    length = ctypes.c_size_t()
    assert write(ctypes.byref(c), None, 0, ctypes.byref(length)) == 0
    buffer = ctypes.create_string_buffer(length.value + 1)
    assert write(ctypes.byref(c), buffer, len(buffer), ctypes.byref(length)) == 0
    back = getattr(tobrin, f"parse_{kind}_init")(buffer.value.decode())
    assert back.empty_mass == 1234.5 and back.main_gear_pos_l[2] == -1.25
    for name in names:
        if name not in ("empty_mass", "main_gear_pos_l"):
            assert getattr(back, name) == getattr(record, name), name


def read_out_struct(layout, present):
    types = {"double": ctypes.c_double, "int": ctypes.c_int, "int32_t": ctypes.c_int32}
    members = [("present", ctypes.c_int)] if present else []
    for name, c_type, count, _ in layout:
        t = types[c_type]
        members.append((name, t * 3 if count == 3 else t))
    return type("CState", (ctypes.Structure,), {"_fields_": members})


def test_every_read_out_is_the_c_one(capi):
    """The same flight through Python and through C (the same bits), then every
    part method against the C read-out member of the same field."""
    lib, _ = capi
    twins = Twins(lib)
    twins("set_fuel", 600.0)
    twins("init_hot_start", (0.0, 2.6, 0.0), 0.2, (1.0, 0.0, 0.3))
    twins("set_structure_if", 85, 0.4)  # a flat right main tyre
    twins("set_wheel_brake", 1)
    twins.fly(120, throttle=0.3, stick_z=0.2)
    h, a, py = twins.h, twins.a, twins.py
    ptr = PTR

    layouts = _tobrin._c_read_outs

    def compare(part, state, layout):
        for name, _, count, method in layout:
            c = getattr(state, name)
            value = getattr(part, method)()
            assert (tuple(c) if count == 3 else c) == (tuple(value) if count == 3 else value), (name, method)

    Gear = read_out_struct(layouts["AIGearPost"], present=True)
    lib.tobrin_aerodyne_get_gear_post.argtypes = [ptr, ctypes.c_int, ctypes.POINTER(Gear)]
    for i in range(5):
        g = Gear()
        assert lib.tobrin_aerodyne_get_gear_post(a, i, ctypes.byref(g)) == 0
        part = py.get_gear_post(i)
        assert bool(g.present) == (part is not None), i
        if part is not None:
            compare(part, g, layouts["AIGearPost"])
    Engine = read_out_struct(layouts["AITurboshaft"], present=True)
    lib.tobrin_helicopter_get_engine.argtypes = [ptr, ctypes.c_int, ctypes.POINTER(Engine)]
    for i in (1, 2):
        e = Engine()
        assert lib.tobrin_helicopter_get_engine(h, i, ctypes.byref(e)) == 0 and e.present
        compare(py.get_engine(i), e, layouts["AITurboshaft"])
    for kind, getter in (("AIRotor", "get_rotor"), ("AIHAirplane", "get_airframe")):
        State = read_out_struct(layouts[kind], present=False)
        s = State()
        getattr(lib, f"tobrin_helicopter_{getter}").argtypes = [ptr, ctypes.POINTER(State)]
        assert getattr(lib, f"tobrin_helicopter_{getter}")(h, ctypes.byref(s)) == 0
        compare(getattr(py, getter)(), s, layouts[kind])
    assert py.get_rotor().get_thrust() > 0.0
    twins.close()


def test_aircraft_files_from_python(tmp_path):
    record = tobrin.AIHelicopterInit(diam=12.3456789012345, blades_num=4)
    record.power_table = [[0.1 * i + j / 3.0 for j in range(3)] for i in range(4)]
    text = record.to_json(name="test", fuel_capacity=650.0)
    assert json.loads(text)["fuel_capacity"] == 650.0
    path = tmp_path / "heli.json"
    path.write_text(text)
    for back in (tobrin.read_helicopter_init(path), tobrin.read_helicopter_init(str(path)),
                 tobrin.parse_helicopter_init(text)):
        assert isinstance(back, tobrin.AIHelicopterInit)
        for name in field_names(record):
            assert getattr(back, name) == getattr(record, name), name

    back, info = tobrin.read_helicopter_init(path, with_info=True)
    assert info == {"name": "test", "fuel_capacity": 650.0} and back.diam == record.diam
    assert tobrin.parse_aerodyne_init(tobrin.AIAerodyneInit().to_json(), with_info=True)[1] == {}

    aero = tobrin.parse_aerodyne_init('{"format": "tobrin-aircraft/1", "kind": "aerodyne", "max_mass": 9e3}')
    assert type(aero) is tobrin.AIAerodyneInit and aero.max_mass == 9000.0
    assert '"kind": "aerodyne"' in aero.to_json()

    bad = tmp_path / "bad.json"
    bad.write_text('{\n  "format": "tobrin-aircraft/1",\n  "kind": "helicopter",\n  "blade_num": 4\n}\n')
    with pytest.raises(ValueError, match=r"bad\.json:4:3: blade_num: unknown field \(did you mean blades_num\?\)"):
        tobrin.read_helicopter_init(bad)
    with pytest.raises(ValueError, match="read here as an aerodyne"):
        tobrin.read_aerodyne_init(path)
    with pytest.raises(ValueError, match="cannot be opened"):
        tobrin.read_aerodyne_init(tmp_path / "missing.json")


HEADER = __import__("pathlib").Path(__file__).resolve().parents[3] / "include" / "Tobrin" / "tobrin_c.h"
# C read-outs Python has elsewhere than under the same method name.
C_ONLY = {
    "get_mass": lambda m: m.get_dynamic_body().mass,
    "get_last_force_w": lambda m: m.get_dynamic_body().get_last_force_w(),
    "get_last_moment_l": lambda m: m.get_dynamic_body().get_last_moment_l(),
}


def test_every_model_getter_of_the_c_header_is_pythons(capi):
    """Every one-number, indexed and vector getter tobrin_c.h declares, called
    on a C model, against the Python method of the same name on a Python model
    flown with the same calls."""
    import re

    lib, _ = capi
    text = HEADER.read_text()
    decl = re.compile(r"TOBRIN_C_API\s+(double|int|unsigned|TobrinStatus)\s+tobrin_(aerodyne|helicopter)_"
                      r"((?:get|is|calc)_\w+)\(\s*(?:const\s+)?Tobrin(?:Aerodyne|Helicopter)\*\s+model"
                      r"(\s*,\s*int\s+\w+|\s*,\s*double\s+out\[3\])?\s*\)")
    found = decl.findall(text)
    assert len(found) > 40

    twins = Twins(lib)
    twins("set_fuel", 700.0)
    twins("init_air_start", (5.0, 8.0, -3.0), (10.0, 1.0, -2.0), 0.3, 0.05, -0.04)
    twins.fly(90, stick_x=0.1, stick_z=-0.2, rudder=0.15, throttle=0.55, steering=0.3)
    h, a, py = twins.h, twins.a, twins.py
    ptr, vec = PTR, VEC

    for returns, kind, name, extra in found:
        f = getattr(lib, f"tobrin_{kind}_{name}")
        handle = a if kind == "aerodyne" else h
        assert name in C_ONLY or hasattr(py, name), f"tobrin_{kind}_{name} has no Python method {name}"
        read = C_ONLY.get(name) or (lambda m, *index, n=name: getattr(m, n)(*index))
        if "out[3]" in extra:
            f.argtypes = [ptr, vec]
            out = vec()
            assert f(handle, out) == 0
            assert tuple(out) == tuple(read(py)), name
            continue
        f.restype = {"double": ctypes.c_double, "int": ctypes.c_int, "unsigned": ctypes.c_uint}[returns]
        if extra:
            f.argtypes = [ptr, ctypes.c_int]
            for i in range(-1, 5):
                assert f(handle, i) == read(py, i), (name, i)
        else:
            f.argtypes = [ptr]
            expected = read(py)
            assert f(handle) == (expected if returns == "double" else int(expected)), name
    assert py.get_rotor_thrust() > 0.0 and py.get_roll() != 0.0
    twins.close()
