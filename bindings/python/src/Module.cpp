// The extension module behind the Python package tobrin.
#include <pybind11/pybind11.h>

#include <stdexcept>

#include "Module.h"

namespace py = pybind11;

PYBIND11_MODULE(_tobrin, m) {
    m.doc() = "Tobrin flight models (C++), the extension module of the package tobrin.";
    m.attr("__version__") = TOBRIN_VERSION;
    // pybind11 already raises MemoryError for std::bad_alloc and ValueError
    // for invalid_argument, length_error and domain_error. A record or value
    // the library refuses as out of range is a bad argument too, not an index.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const std::out_of_range& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
    tobrin_py::defineRecords(m);
    tobrin_py::defineParts(m);
    tobrin_py::defineAtmosphere(m);
    tobrin_py::defineModels(m);
    tobrin_py::definePilots(m);
    tobrin_py::defineFleets(m);
    tobrin_py::defineFiles(m);
}
