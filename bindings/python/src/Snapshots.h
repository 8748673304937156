// Snapshots from Python: save_state() -> bytes, restore_state(data) from any
// bytes-like object (ValueError on bytes the library refuses), and pickle
// through them. The models' here; the fleets' in Fleets.cpp, under the
// fleet's lock.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Module.h"
#include "Tobrin/State.h"

namespace tobrin_py {

// The bytes of a bytes-like object, kept alive by `view` while they are read.
inline const std::uint8_t* snapshotBytes(const pybind11::object& data, pybind11::buffer_info& view) {
    if (!PyObject_CheckBuffer(data.ptr()))
        throw pybind11::type_error("a snapshot is bytes (or bytearray, memoryview), got " +
                                   std::string(pybind11::str(pybind11::type::of(data).attr("__name__"))));
    view = pybind11::reinterpret_borrow<pybind11::buffer>(data).request();
    if (view.ndim > 1 || (view.ndim == 1 && view.strides[0] != view.itemsize))
        throw pybind11::value_error("a snapshot is one contiguous block of bytes");
    return static_cast<const std::uint8_t*>(view.ptr);
}

inline std::size_t snapshotSize(const pybind11::buffer_info& view) {
    return std::size_t(view.size) * std::size_t(view.itemsize);
}

inline pybind11::bytes toBytes(const std::vector<std::uint8_t>& s) {
    return pybind11::bytes(reinterpret_cast<const char*>(s.data()), s.size());
}

// save_state, restore_state and pickle of a model class. A model unpickled
// is built from the default record and takes the snapshot's (its parts
// rebuilt), and reads the atmosphere new models read.
template <class Class>
void defineModelState(Class& c) {
    using T = typename Class::type;
    namespace py = pybind11;
    c.def(
         "save_state", [](const T& self) { return toBytes(Karvex::Tobrin::saveState(self)); },
         "The model's whole state as bytes (a snapshot, format in docs/state-format.md): restore_state on any "
         "model of the same kind, in this process or another, makes it fly on bit for bit as this one. A "
         "helicopter's snapshot is a helicopter's, whichever class it is saved through.")
        .def(
            "restore_state",
            [](T& self, const py::object& data) {
                py::buffer_info view;
                const std::uint8_t* p = snapshotBytes(data, view);
                Karvex::Tobrin::restoreState(self, p, snapshotSize(view));
            },
            py::arg("data"),
            "Makes the model what the snapshot says, its record and parts included; it keeps its atmosphere. "
            "Raises ValueError, the model left exactly as it was, for bytes that are not a good snapshot of this "
            "kind of model (empty, cut short, too long, corrupted, a newer format, the other kind).")
        .def(py::pickle([](const T& self) { return toBytes(Karvex::Tobrin::saveState(self)); },
                        [](const py::bytes& data) {
                            py::buffer_info view;
                            const std::uint8_t* p = snapshotBytes(data, view);
                            std::unique_ptr<Owned<T>> m(new Owned<T>());
                            Karvex::Tobrin::restoreState(*m, p, snapshotSize(view));
                            return static_cast<T*>(m.release());
                        }));
}

}  // namespace tobrin_py
