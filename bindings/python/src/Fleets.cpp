// The vectorised fleets: numpy arrays in and out, the library's fleet inside.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Module.h"

namespace py = pybind11;

namespace tobrin_py {

void defineFleets(py::module_&) {}

}  // namespace tobrin_py
