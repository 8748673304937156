// Snapshots from Python: save_state() -> bytes, restore_state(data) from any
// bytes-like object (ValueError on bytes the library refuses), and pickle
// through them, for the models and the fleets.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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
// rebuilt), and queries the atmosphere new models get.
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
                            std::unique_ptr<T> m(new T());
                            Karvex::Tobrin::restoreState(*m, p, snapshotSize(view));
                            return m;
                        }));
}

// The number of aircraft a fleet's snapshot says it holds, bounded by its
// length (every aircraft's part takes more than 20 bytes), so that noise
// cannot make a huge fleet before the snapshot is checked.
inline std::size_t fleetSnapshotCount(const std::uint8_t* p, std::size_t size) {
    if (size < 28)
        throw pybind11::value_error("snapshot is too short to be a fleet's");
    std::uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
        n |= std::uint64_t(p[16 + i]) << (8 * i);
    if (n > (size - 28) / 20)
        throw pybind11::value_error("snapshot is corrupted: more aircraft than its length holds");
    return std::size_t(n);
}

template <class Class>
void defineFleetState(Class& c) {
    using F = typename Class::type;
    namespace py = pybind11;
    // A fleet of the snapshot's size, default aircraft then the snapshot's.
    auto rebuilt = [](const py::bytes& data) {
        py::buffer_info view;
        const std::uint8_t* p = snapshotBytes(data, view);
        const std::size_t size = snapshotSize(view);
        std::unique_ptr<F> f(new F(fleetSnapshotCount(p, size)));
        py::gil_scoped_release release;
        f->restoreState(p, size);
        return f;
    };
    c.def(
         "save_state",
         [](const F& self) {
             std::vector<std::uint8_t> s;
             {
                 py::gil_scoped_release release;
                 s = self.saveState();
             }
             return toBytes(s);
         },
         "Every aircraft's snapshot in one block of bytes (format in docs/state-format.md).")
        .def(
            "restore_state",
            [](F& self, const py::object& data) {
                py::buffer_info view;
                const std::uint8_t* p = snapshotBytes(data, view);
                py::gil_scoped_release release;
                self.restoreState(p, snapshotSize(view));
            },
            py::arg("data"),
            "Makes every aircraft what the fleet's snapshot says. Raises ValueError, every aircraft left as it "
            "was, for bytes that are not a good snapshot of a fleet of this kind and size. Threads are not part "
            "of the state: a restored fleet flies the same bits on any number of them.")
        .def(
            "__deepcopy__",
            [rebuilt](const F& self, const py::dict&) {
                std::vector<std::uint8_t> s;
                {
                    py::gil_scoped_release release;
                    s = self.saveState();
                }
                return rebuilt(toBytes(s));
            },
            py::arg("memo"))
        .def(py::pickle(
            [](const F& self) {
                std::vector<std::uint8_t> s;
                {
                    py::gil_scoped_release release;
                    s = self.saveState();
                }
                return toBytes(s);
            },
            rebuilt));
}

}  // namespace tobrin_py
