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


@pytest.fixture(scope="module")
def capi():
    lib = ctypes.CDLL("libtobrin.so.0")
    files = ctypes.CDLL("libtobrin-files.so.0")
    lib.tobrin_last_error.restype = ctypes.c_char_p
    for f in (files.tobrin_helicopter_init_parse, files.tobrin_aerodyne_init_parse):
        f.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    for f in (files.tobrin_helicopter_init_write, files.tobrin_aerodyne_init_write):
        f.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]
    return lib, files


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
    ptr = ctypes.c_void_p
    vec = ctypes.c_double * 3
    lib.tobrin_helicopter_create.argtypes = [ptr, ctypes.POINTER(ptr)]
    lib.tobrin_helicopter_as_aerodyne.restype = ptr
    lib.tobrin_helicopter_as_aerodyne.argtypes = [ptr]
    lib.tobrin_helicopter_destroy.argtypes = [ptr]
    lib.tobrin_aerodyne_set_fuel.argtypes = [ptr, ctypes.c_double]
    lib.tobrin_aerodyne_init_hot_start.argtypes = [ptr, vec, ctypes.c_float, vec]
    lib.tobrin_aerodyne_set_surface_prop.argtypes = [ptr, ctypes.c_double, vec, vec, vec, ctypes.c_float,
                                                     ctypes.c_float]
    lib.tobrin_aerodyne_set_structure_if.argtypes = [ptr, ctypes.c_int, ctypes.c_double]
    lib.tobrin_aerodyne_set_wheel_brake.argtypes = [ptr, ctypes.c_int]
    for name in ("stick_z", "throttle"):
        getattr(lib, f"tobrin_aerodyne_set_{name}").argtypes = [ptr, ctypes.c_double]
    lib.tobrin_aerodyne_simulate.argtypes = [ptr, ctypes.c_double]

    h = ptr()
    assert lib.tobrin_helicopter_create(None, ctypes.byref(h)) == 0
    a = lib.tobrin_helicopter_as_aerodyne(h)
    py = tobrin.AIHelicopterFM()
    lib.tobrin_aerodyne_set_fuel(a, 600.0)
    py.set_fuel(600.0)
    lib.tobrin_aerodyne_init_hot_start(a, vec(0.0, 2.6, 0.0), 0.2, vec(1.0, 0.0, 0.3))
    py.init_hot_start((0.0, 2.6, 0.0), 0.2, (1.0, 0.0, 0.3))
    lib.tobrin_aerodyne_set_structure_if(a, 85, 0.4)
    py.set_structure_if(85, 0.4)
    lib.tobrin_aerodyne_set_wheel_brake(a, 1)
    py.set_wheel_brake_on_off(True)
    for _ in range(120):
        lib.tobrin_aerodyne_set_surface_prop(a, 0.0, vec(0.0, 1.0, 0.0), vec(), vec(), 0.0, 0.0)
        py.set_surface_prop(0.0, (0.0, 1.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0)
        lib.tobrin_aerodyne_set_throttle(a, 0.3)
        py.set_throttle(0.3)
        lib.tobrin_aerodyne_set_stick_z(a, 0.2)
        py.set_stick_z(0.2)
        lib.tobrin_aerodyne_simulate(a, FRAME)
        py.simulate(FRAME)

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
    lib.tobrin_helicopter_destroy(h)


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
