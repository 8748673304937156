// The parameter records, with every field in snake_case and its unit.
#include <pybind11/pybind11.h>

#include <string>

#include "Convert.h"
#include "Module.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;

namespace tobrin_py {

namespace {

// Keyword arguments set fields by name; an unknown name is a TypeError, as
// for any Python call with an unexpected keyword.
template <class R>
R fromKeywords(const py::kwargs& kwargs) {
    py::object self = py::cast(R());
    for (const auto& item : kwargs) {
        const std::string name = py::str(item.first);
        if (name.rfind("_", 0) == 0 || !py::hasattr(py::type::of(self), name.c_str()))
            throw py::type_error("unexpected field '" + name + "'");
        self.attr(name.c_str()) = item.second;
    }
    return self.cast<R>();
}

template <class Class>
void defineAerodyneFields(Class& c) {
    using R = typename Class::type;
    c.def_readwrite("empty_mass", &R::emptyMass, "Mass before fuel and payload, kg.")
        .def_readwrite("max_mass", &R::maxMass, "Largest mass, kg; only sizes the gear springs.")
        .def_readwrite("mass_center_x", &R::massCenterX, "Mass centre along body x (forward), m.")
        .def_readwrite("mass_center_y", &R::massCenterY, "Mass centre along body y (up), m; z is always 0.")
        .def_readwrite("moment_of_inertia", &R::momentOfInertia,
                       "Principal moments about body x, y, z through the mass centre, kg m^2 (3-tuple).")
        .def_readwrite("main_gear_pos_l", &R::mainGearPos_l,
                       "Main wheel contact point, strut extended, body axes, m. The two legs stand at z = -|z| "
                       "and +|z|; the sign given is ignored.")
        .def_readwrite("support_gear_pos_l", &R::supportGearPos_l,
                       "Support (nose or tail) wheel contact point, body axes, m. |z| > 0.5 makes it a pair of "
                       "legs at -|z| and +|z|.")
        .def_readwrite("main_strut_length", &R::mainStrutLength, "Stroke of each main leg, m.")
        .def_readwrite("support_strut_length", &R::supportStrutLength, "Stroke of each support leg, m.")
        .def_readwrite("gear_type", &R::gearType,
                       "0 skids on every leg, 1 wheels on the main legs only, 2 wheels on all legs.");
}

template <class R, class B, class T, std::size_t N>
void defineArray(py::class_<R, AIAerodyneInit>& c, const char* name, T (B::*member)[N], const char* doc) {
    c.def_property(
        name, [member](const R& r) { return toTuple(r.*member); },
        [member, name](R& r, py::handle v) { fromSequence(v, r.*member, name); }, doc);
}

// AIHelicopterInit(empty_mass=7000.0, ...): every field, base fields first,
// in the order they are defined, so that the text builds the same record.
std::string recordRepr(const py::object& self) {
    py::list types = py::type::of(self).attr("__mro__");
    std::string text;
    for (py::ssize_t t = py::ssize_t(types.size()) - 1; t >= 0; --t) {
        const py::dict fields = types[py::size_t(t)].attr("__dict__");
        for (const auto& item : fields) {
            const std::string name = py::str(item.first);
            if (name.rfind("_", 0) == 0 || !py::isinstance(item.second, py::module_::import("builtins").attr("property")))
                continue;
            text += (text.empty() ? "" : ", ") + name + "=" + std::string(py::repr(self.attr(name.c_str())));
        }
    }
    return std::string(py::str(py::type::of(self).attr("__name__"))) + "(" + text + ")";
}

}  // namespace

void defineRecords(py::module_& m) {
    py::class_<AIAerodyneInit> aerodyne(m, "AIAerodyneInit",
                                        "Parameters of an aerodyne: mass, inertia and gear geometry. Fields may "
                                        "also be given as keyword arguments.");
    aerodyne.def(py::init(&fromKeywords<AIAerodyneInit>)).def("__repr__", &recordRepr);
    defineAerodyneFields(aerodyne);

    py::class_<AIHelicopterInit, AIAerodyneInit> heli(
        m, "AIHelicopterInit",
        "Parameters of a helicopter (a 7 t twin by default): the aerodyne's, the rotor's, the engine's (every "
        "engine is built from it), the airframe's and the helicopter's own. Fields may also be given as keyword "
        "arguments.");
    heli.def(py::init(&fromKeywords<AIHelicopterInit>));
    heli.def_readwrite("blades_num", &AIHelicopterInit::bladesNum,
                       "Number of blades, 0..100 (a model built from a record beyond that raises ValueError).")
        .def_readwrite("diam", &AIHelicopterInit::diam, "Rotor diameter, m.")
        .def_readwrite("rpm", &AIHelicopterInit::rpm,
                       "Nominal rotor speed, rev/min; a negative value turns the rotor the other way.")
        .def_readwrite("rotor_inertia", &AIHelicopterInit::rotorInertia, "Rotor inertia about its shaft, kg m^2.")
        .def_readwrite("engine_inertia", &AIHelicopterInit::engineInertia,
                       "Inertia added to the rotor system per engaged engine, kg m^2.")
        .def_readwrite("blade_chord", &AIHelicopterInit::bladeChord, "Blade chord, m.")
        .def_readwrite("thrust_factor", &AIHelicopterInit::thrustFactor,
                       "Scales the blade lift (thrust), not the blade drag.");
    defineArray(heli, "power_limit", &AIHelicopterInit::powerLimit,
                "Engine power values, kW (3 numbers); [1] caps the power available.");
    defineArray(heli, "power_table", &AIHelicopterInit::powerTable,
                "Power available P(h) = a h^2 + b h + c, kW over altitude h in km: 4 rows of (a, b, c) for air "
                "at 243, 258, 288 and 318 K.");
    defineArray(heli, "fuel_coef", &AIHelicopterInit::fuelCoef,
                "Specific fuel consumption sfc(P) = f0 P^2 + f1 P + f2, kg/kWh over delivered power P in kW.");
    defineArray(heli, "rpm_coef", &AIHelicopterInit::rpmCoef,
                "Relative gas-generator speed over relative power, n(p) = r0 p^2 + r1 p + r2.");
    heli.def_readwrite("rpm_power_divisor", &AIHelicopterInit::rpmPowerDivisor,
                       "The relative power is never less than the relative speed divided by this (> 0).")
        .def_readwrite("drag_coef0", &AIHelicopterInit::dragCoef0, "Airframe drag coefficient, airflow along body x.")
        .def_readwrite("drag_coef90", &AIHelicopterInit::dragCoef90,
                       "Airframe drag coefficient, airflow across body x.")
        .def_readwrite("drag_area", &AIHelicopterInit::dragArea, "Reference area of the drag, m^2.")
        .def_readwrite("tail_pos_l", &AIHelicopterInit::tailPos_l, "Tail surfaces' point, body axes, m.")
        .def_readwrite("h_stab_lift_factor", &AIHelicopterInit::hStabLiftFactor,
                       "Horizontal stabiliser: factor on sin(angle of attack).")
        .def_readwrite("v_stab_side_factor", &AIHelicopterInit::vStabSideFactor, "Fin: factor on sin(sideslip).")
        .def_readwrite("h_stab_area", &AIHelicopterInit::hStabArea, "Stabiliser area, m^2.")
        .def_readwrite("v_stab_area", &AIHelicopterInit::vStabArea, "Fin area, m^2.")
        .def_readwrite("rotor_scheme", &AIHelicopterInit::rotorScheme,
                       "0 main and tail rotor, 1 balanced (no tail rotor), 2 tandem.")
        .def_readwrite("rotor_pos_x", &AIHelicopterInit::rotorPosX, "Main rotor hub, body x, m.")
        .def_readwrite("rotor_pos_y", &AIHelicopterInit::rotorPosY, "Main rotor hub, body y, m (z is 0).")
        .def_readwrite("engines_num", &AIHelicopterInit::enginesNum,
                       "Number of engines, 0..64 (a model built from a record beyond that raises ValueError).")
        .def_readwrite("apu_rpm_delay", &AIHelicopterInit::APU_RPM_Delay,
                       "Seconds from the start of the start sequence until the APU spins up.");
}

}  // namespace tobrin_py
