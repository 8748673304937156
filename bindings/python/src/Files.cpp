// Aircraft files (libtobrin-files): records read from and written as JSON.
// A refused file raises ValueError (AircraftFileError is an invalid_argument)
// with the file, line, column and field in its message.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include "Module.h"
#include "Tobrin/AircraftFile.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;

namespace tobrin_py {

namespace {

template <class R>
std::string recordToJson(const R& r, const std::string& name, const std::string& source, const std::string& description,
                         std::optional<double> fuelCapacity) {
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

py::object withInfo(const py::object& record, const AircraftInfo& info, bool wanted) {
    if (!wanted)
        return record;
    py::dict d;
    if (!info.name.empty())
        d["name"] = info.name;
    if (!info.source.empty())
        d["source"] = info.source;
    if (!info.description.empty())
        d["description"] = info.description;
    if (info.fuelCapacity)
        d["fuel_capacity"] = *info.fuelCapacity;
    return py::make_tuple(record, d);
}

template <class R>
py::object read(const std::filesystem::path& path, bool info) {
    AircraftInfo i;
    R r;
    if constexpr (std::is_same_v<R, AIHelicopterInit>)
        r = readHelicopterInit(path.string(), i);
    else
        r = readAerodyneInit(path.string(), i);
    return withInfo(py::cast(r), i, info);
}

template <class R>
py::object parse(const std::string& text, bool info) {
    AircraftInfo i;
    R r;
    if constexpr (std::is_same_v<R, AIHelicopterInit>)
        r = parseHelicopterInit(text, i);
    else
        r = parseAerodyneInit(text, i);
    return withInfo(py::cast(r), i, info);
}

}  // namespace

void defineFiles(py::module_& m) {
    // The record classes Records.cpp defined, given a method more.
    auto aerodyne = py::reinterpret_borrow<py::class_<AIAerodyneInit>>(py::type::of<AIAerodyneInit>());
    auto heli = py::reinterpret_borrow<py::class_<AIHelicopterInit>>(py::type::of<AIHelicopterInit>());
    defineToJson(aerodyne);
    defineToJson(heli);

    const char* withInfo =
        " With with_info=True, a pair (record, info): info a dict of the metadata keys the file gives (name, "
        "source, description, fuel_capacity).";
    m.def("read_helicopter_init", &read<AIHelicopterInit>, py::arg("path"), py::kw_only(), py::arg("with_info") = false,
          (std::string("The AIHelicopterInit an aircraft file describes (fields it leaves out keep the defaults). "
                       "ValueError names the file, line, column and field of anything it refuses.") +
           withInfo)
              .c_str())
        .def(
            "read_aerodyne_init", &read<AIAerodyneInit>, py::arg("path"), py::kw_only(), py::arg("with_info") = false,
            (std::string("The AIAerodyneInit an aircraft file describes, as read_helicopter_init.") + withInfo).c_str())
        .def("parse_helicopter_init", &parse<AIHelicopterInit>, py::arg("text"), py::kw_only(),
             py::arg("with_info") = false,
             (std::string("read_helicopter_init from the text of a file (messages name it <string>).") + withInfo)
                 .c_str())
        .def("parse_aerodyne_init", &parse<AIAerodyneInit>, py::arg("text"), py::kw_only(),
             py::arg("with_info") = false,
             (std::string("read_aerodyne_init from the text of a file (messages name it <string>).") + withInfo)
                 .c_str());
}

}  // namespace tobrin_py
