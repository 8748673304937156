// The pieces of the extension module tobrin._tobrin, each defined in its own file.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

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

// A part read-out: a copy of the part, or None for a null pointer.
template <class Part>
pybind11::object snapshot(const Part* part) {
    return part ? pybind11::cast(Part(*part)) : pybind11::none();
}

}  // namespace tobrin_py
