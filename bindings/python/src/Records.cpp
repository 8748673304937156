// The parameter records, with every field in snake_case and its unit.
#include <pybind11/pybind11.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "Convert.h"
#include "FieldList.h"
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

// "Mass before fuel and payload. [kg, 1 .. 1e+06]": the list's doc, unit and bounds.
std::string docstring(const fields::FieldInfo& f) {
    std::ostringstream s;
    s << f.doc << " [";
    if (std::string(f.unit) != "1")
        s << f.unit << ", ";
    if (f.max >= fields::kAny)
        s << "any finite value]";
    else
        s << f.min << " .. " << f.max << "]";
    return s.str();
}

template <class M>
struct MemberOf;
template <class T, class C>
struct MemberOf<T C::*> {
    using type = C;
};

// Scalars and vectors as attributes (a vector is a 3-tuple), fixed arrays
// as nested tuples that take nested sequences of the same shape.
template <class Class>
void defineFields(Class& c) {
    using R = typename Class::type;
    fields::forEachFieldPointer<R>([&c](const fields::FieldInfo& f, auto member) {
        using M = std::remove_reference_t<decltype(std::declval<R&>().*member)>;
        // The helicopter's class inherits the aerodyne's fields.
        if constexpr (!std::is_same_v<R, AIAerodyneInit> &&
                      std::is_same_v<typename MemberOf<decltype(member)>::type, AIAerodyneInit>)
            return;
        const std::string doc = docstring(f);
        if constexpr (std::is_array_v<M>) {
            const char* name = f.name;
            c.def_property(
                name, [member](const R& r) { return toTuple(r.*member); },
                [member, name](R& r, py::handle v) { fromSequence(v, r.*member, name); }, doc.c_str());
        } else {
            c.def_readwrite(f.name, member, doc.c_str());
        }
    });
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
    defineFields(aerodyne);

    py::class_<AIHelicopterInit, AIAerodyneInit> heli(
        m, "AIHelicopterInit",
        "Parameters of a helicopter (a 7 t twin by default): the aerodyne's, the rotor's, the engine's (every "
        "engine is built from it), the airframe's and the helicopter's own. Fields may also be given as keyword "
        "arguments.");
    heli.def(py::init(&fromKeywords<AIHelicopterInit>));
    defineFields(heli);
}

}  // namespace tobrin_py
