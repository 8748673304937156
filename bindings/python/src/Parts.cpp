// Read-outs of a model's parts. Each comes to Python as a snapshot, a copy of
// the part as of the call: the C++ pointers die with the next init, and a
// Python object that outlived them would read freed memory.
#include <pybind11/pybind11.h>

#include <deque>
#include <string>

#include "Convert.h"
#include "Module.h"
#include "Tobrin/AIGearPost.h"
#include "Tobrin/AIHAirplane.h"
#include "Tobrin/AIRotor.h"
#include "Tobrin/AITurboshaft.h"
#include "Tobrin/tobrin_fields.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;

namespace tobrin_py {

// The read-outs of Tobrin/tobrin_fields.h as methods, unit after the doc.
#define TOBRIN_PY_READOUT(c_type, name, c_dims, cpp_getter, py_method, unit, doc) \
    .def(#py_method, &Part::cpp_getter, unitDoc(doc, unit))
#define TOBRIN_PY_ONLY(cpp_getter, py_method, unit, doc) .def(#py_method, &Part::cpp_getter, unitDoc(doc, unit))

namespace {

const char* unitDoc(const char* doc, const char* unit) {
    // Kept for the module's lifetime, whatever pybind11 does with the pointer.
    static std::deque<std::string> docs;
    docs.push_back(std::string(unit) == "1" ? std::string(doc) : std::string(doc) + " [" + unit + "]");
    return docs.back().c_str();
}

template <class Part>
void defineGearPost(py::module_& m) {
    py::class_<Part>(m, "AIGearPost", "A landing-gear leg as of the call that returned it (read-only).")
        TOBRIN_GEAR_POST_STATE_FIELDS(TOBRIN_PY_READOUT, TOBRIN_PY_ONLY);
}
template <class Part>
void defineRotor(py::module_& m) {
    py::class_<Part>(m, "AIRotor", "The main rotor system as of the call that returned it (read-only).")
        TOBRIN_ROTOR_STATE_FIELDS(TOBRIN_PY_READOUT, TOBRIN_PY_ONLY);
}
template <class Part>
void defineEngine(py::module_& m) {
    py::class_<Part>(m, "AITurboshaft", "One engine as of the call that returned it (read-only).")
        TOBRIN_ENGINE_STATE_FIELDS(TOBRIN_PY_READOUT, TOBRIN_PY_ONLY);
}
template <class Part>
void defineAirframe(py::module_& m) {
    py::class_<Part>(m, "AIHAirplane", "The airframe aerodynamics as of the call that returned it (read-only).")
        TOBRIN_AIRFRAME_STATE_FIELDS(TOBRIN_PY_READOUT, TOBRIN_PY_ONLY);
}

}  // namespace

#undef TOBRIN_PY_READOUT
#undef TOBRIN_PY_ONLY

// The read-outs as the C structs hold them, (C name, C type, count, method),
// for the test that compares the two bindings.
#define TOBRIN_PY_C_MEMBER(c_type, name, c_dims, cpp_getter, py_method, unit, doc) \
    list.append(py::make_tuple(#name, #c_type, std::string(#c_dims) == "[3]" ? 3 : 1, #py_method));
#define TOBRIN_PY_NO_C_MEMBER(cpp_getter, py_method, unit, doc)
namespace {
py::dict readOutLayouts() {
    py::dict d;
    py::list list;
    TOBRIN_GEAR_POST_STATE_FIELDS(TOBRIN_PY_C_MEMBER, TOBRIN_PY_NO_C_MEMBER)
    d["AIGearPost"] = list;
    list = py::list();
    TOBRIN_ROTOR_STATE_FIELDS(TOBRIN_PY_C_MEMBER, TOBRIN_PY_NO_C_MEMBER)
    d["AIRotor"] = list;
    list = py::list();
    TOBRIN_ENGINE_STATE_FIELDS(TOBRIN_PY_C_MEMBER, TOBRIN_PY_NO_C_MEMBER)
    d["AITurboshaft"] = list;
    list = py::list();
    TOBRIN_AIRFRAME_STATE_FIELDS(TOBRIN_PY_C_MEMBER, TOBRIN_PY_NO_C_MEMBER)
    d["AIHAirplane"] = list;
    return d;
}
}  // namespace
#undef TOBRIN_PY_C_MEMBER
#undef TOBRIN_PY_NO_C_MEMBER

void defineParts(py::module_& m) {
    defineGearPost<AIGearPost>(m);
    defineRotor<AIRotor>(m);
    defineEngine<AITurboshaft>(m);
    defineAirframe<AIHAirplane>(m);
    m.attr("_c_read_outs") = readOutLayouts();

    py::class_<Karvex::DynamicBody>(m, "DynamicBody", "The rigid body as of the call that returned it (read-only).")
        .def_property_readonly(
            "mass", [](const Karvex::DynamicBody& b) { return b.mass; }, "kg, fuel and payload included.")
        .def_property_readonly(
            "mass_center_l", [](const Karvex::DynamicBody& b) { return b.massCenter_l; }, "Body axes, m.")
        .def("get_last_force_w", &Karvex::DynamicBody::getLastForce_w,
             "Force sum the last step integrated, gravity included, world axes, N.")
        .def("get_last_moment_l", &Karvex::DynamicBody::getLastMoment_l,
             "Moment sum about the mass centre the last step integrated, body axes, N m.")
        .def("get_acceleration_l", &Karvex::DynamicBody::getAcceleration_l,
             "Mass-centre acceleration of the last step, body axes, m/s^2, gravity included.")
        .def("get_moment_of_inertia", &Karvex::DynamicBody::getMomentOfInertia,
             "Principal moments about body x, y, z, kg m^2.");
}

}  // namespace tobrin_py
