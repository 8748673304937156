// The extension module behind the Python package tobrin.
#include <pybind11/pybind11.h>

#include "Module.h"

PYBIND11_MODULE(_tobrin, m) {
    m.doc() = "Tobrin flight models (C++), the extension module of the package tobrin.";
    m.attr("__version__") = TOBRIN_VERSION;
    tobrin_py::defineRecords(m);
    tobrin_py::defineParts(m);
    tobrin_py::defineAtmosphere(m);
    tobrin_py::defineModels(m);
    tobrin_py::defineFleets(m);
}
