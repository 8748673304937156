// The pieces of the extension module tobrin._tobrin, each defined in its own file.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace Karvex {
namespace Tobrin {
class AIAerodyneFM;
}
}  // namespace Karvex
namespace Weather {
class StandardAtmosphere;
}

namespace tobrin_py {

void defineRecords(pybind11::module_& m);
void defineParts(pybind11::module_& m);
void defineAtmosphere(pybind11::module_& m);
void defineModels(pybind11::module_& m);
void defineFleets(pybind11::module_& m);
void definePilots(pybind11::module_& m);
void defineFiles(pybind11::module_& m);

// copy.copy and copy.deepcopy of a class bound with a C++ copy constructor.
template <class Class>
void defineCopy(Class& c) {
    using T = typename Class::type;
    c.def("__copy__", [](const T& self) { return T(self); })
        .def(
            "__deepcopy__", [](const T& self, pybind11::dict) { return T(self); }, pybind11::arg("memo"));
}

// A record argument of exactly that kind (or derived): anything else is a
// TypeError, as for any argument of the wrong type.
template <class R>
R record(const pybind11::object& o) {
    if (!pybind11::isinstance<R>(o))
        throw pybind11::type_error("expected " + std::string(pybind11::str(pybind11::type::of<R>().attr("__name__"))) +
                                   ", got " + std::string(pybind11::str(pybind11::type::of(o).attr("__name__"))));
    return o.cast<R>();
}

// A model holds a plain pointer to the atmosphere it reads, so the Python
// object of that atmosphere must live as long as the model reads it. The
// owner of the model's memory keeps it: a model made in Python keeps it in
// itself (Owned), a fleet's aircraft in its fleet. Both are reached under
// the GIL only.
struct AtmosphereKeeper {
    pybind11::object atmosphere;  // None: the one the model was built with
    virtual ~AtmosphereKeeper() = default;
};

// A model made from Python: the model and what keeps its atmosphere alive.
template <class Model>
struct Owned : Model, AtmosphereKeeper {
    using Model::Model;
    Owned(const Model& m) : Model(m) {}
};

// Fleets that own models register here, so that a model can find the slot
// that keeps its atmosphere alive.
struct ModelOwner {
    // The slot of aircraft m, or null if m is not one of this owner's.
    virtual pybind11::object* atmosphereSlot(const Karvex::Tobrin::AIAerodyneFM& m) = 0;
    virtual ~ModelOwner() = default;
};
void registerOwner(ModelOwner* owner);
void unregisterOwner(ModelOwner* owner);
// The slot that keeps the atmosphere of m alive (a TypeError for a model
// that neither Python nor a Python fleet made).
pybind11::object& atmosphereSlot(Karvex::Tobrin::AIAerodyneFM& m);
// The StandardAtmosphere behind a Python object, or a TypeError.
Weather::StandardAtmosphere& standardAtmosphere(const pybind11::object& o);

// A part read-out: a copy of the part, or None for a null pointer.
template <class Part>
pybind11::object snapshot(const Part* part) {
    return part ? pybind11::cast(Part(*part)) : pybind11::none();
}

}  // namespace tobrin_py
