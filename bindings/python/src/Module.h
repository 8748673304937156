// The pieces of the extension module tobrin._tobrin, each defined in its own file.
#pragma once

#include <pybind11/pybind11.h>

namespace tobrin_py {

void defineRecords(pybind11::module_& m);
void defineParts(pybind11::module_& m);
void defineModels(pybind11::module_& m);
void defineFleets(pybind11::module_& m);

// copy.copy and copy.deepcopy of a class bound with a C++ copy constructor.
template <class Class>
void defineCopy(Class& c) {
    using T = typename Class::type;
    c.def("__copy__", [](const T& self) { return T(self); })
        .def(
            "__deepcopy__", [](const T& self, pybind11::dict) { return T(self); }, pybind11::arg("memo"));
}

// A part read-out: a copy of the part, or None for a null pointer.
template <class Part>
pybind11::object snapshot(const Part* part) {
    return part ? pybind11::cast(Part(*part)) : pybind11::none();
}

}  // namespace tobrin_py
