// Aircraft files (libtobrin-files): records read from and written as JSON.
// A refused file raises ValueError (AircraftFileError is an invalid_argument)
// with the file, line, column and field in its message.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Module.h"
#include "Tobrin/AircraftFile.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;

namespace tobrin_py {

namespace {

template <class R>
std::string recordToJson(const R& r, const std::string& name, const std::string& source,
                         const std::string& description, std::optional<double> fuelCapacity) {
    AircraftInfo info{name, source, description, fuelCapacity};
    return toJson(r, info);
}

template <class Class>
void defineToJson(Class& c) {
    using R = typename Class::type;
    c.def("to_json", &recordToJson<R>, py::kw_only(), py::arg("name") = "", py::arg("source") = "",
          py::arg("description") = "", py::arg("fuel_capacity") = py::none(),
          "The record as an aircraft file's text (format tobrin-aircraft/1), every field one a line; the "
          "metadata keys are written where given. Reading the text back gives the same bits.");
}

}  // namespace

void defineFiles(py::module_& m) {
    // The record classes Records.cpp defined, given a method more.
    auto aerodyne = py::reinterpret_borrow<py::class_<AIAerodyneInit>>(py::type::of<AIAerodyneInit>());
    auto heli = py::reinterpret_borrow<py::class_<AIHelicopterInit>>(py::type::of<AIHelicopterInit>());
    defineToJson(aerodyne);
    defineToJson(heli);

    m.def(
         "read_helicopter_init",
         [](const std::filesystem::path& path) { return readHelicopterInit(path.string()); }, py::arg("path"),
         "The AIHelicopterInit an aircraft file describes (fields it leaves out keep the defaults). ValueError "
         "names the file, line, column and field of anything it refuses.")
        .def(
            "read_aerodyne_init",
            [](const std::filesystem::path& path) { return readAerodyneInit(path.string()); }, py::arg("path"),
            "The AIAerodyneInit an aircraft file describes, as read_helicopter_init.")
        .def("parse_helicopter_init", py::overload_cast<const std::string&>(&parseHelicopterInit),
             py::arg("text"), "read_helicopter_init from the text of a file (messages name it <string>).")
        .def("parse_aerodyne_init", py::overload_cast<const std::string&>(&parseAerodyneInit), py::arg("text"),
             "read_aerodyne_init from the text of a file (messages name it <string>).");
}

}  // namespace tobrin_py
