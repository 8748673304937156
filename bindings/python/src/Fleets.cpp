// The vectorised fleets: the library's HelicopterFleet and AerodyneFleet
// behind numpy arrays. Every array is checked for its shape, (n,) or (n, 3),
// and converted to contiguous doubles once per call; the stepping runs in
// C++ with the GIL released, so Python does no work per aircraft.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "Module.h"
#include "Snapshots.h"
#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;

namespace tobrin_py {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// An input array of n values (width 1) or n x 3 values (width 3), or None
// (a null pointer: the fleet's documented default). The array is kept alive
// in `keep` for the call.
const double* input(const py::object& o, std::size_t n, int width, const char* name, Doubles& keep) {
    if (o.is_none())
        return nullptr;
    keep = Doubles::ensure(o);
    if (!keep)
        throw py::type_error(std::string(name) + " must be an array of numbers");
    const bool ok = width == 1 ? keep.ndim() == 1 && std::size_t(keep.shape(0)) == n
                               : keep.ndim() == 2 && std::size_t(keep.shape(0)) == n && keep.shape(1) == 3;
    if (!ok) {
        std::string shape = "(";
        for (py::ssize_t d = 0; d < keep.ndim(); ++d)
            shape += (d ? ", " : "") + std::to_string(keep.shape(d));
        shape += keep.ndim() == 1 ? ",)" : ")";
        throw py::value_error(std::string(name) + " must have shape (" + std::to_string(n) +
                              (width == 1 ? ",)" : ", 3)") + ", got " + shape);
    }
    return keep.data();
}

template <class Fleet, class Base>
py::array_t<double> output(const Fleet& f, int width, void (Base::*read)(double*) const) {
    py::array_t<double> out = width == 1 ? py::array_t<double>(py::ssize_t(f.size()))
                                         : py::array_t<double>({py::ssize_t(f.size()), py::ssize_t(3)});
    (f.*read)(out.mutable_data());
    return out;
}

std::size_t fleetSize(py::ssize_t n) {
    if (n < 0)
        throw py::value_error("a fleet has 0 or more aircraft, got " + std::to_string(n));
    return std::size_t(n);
}

unsigned threadCount(int threads) {
    if (threads < 0)
        throw py::value_error("threads must be 0 (one per core) or more, got " + std::to_string(threads));
    return unsigned(threads);
}

// A start call (hot or cold) over the arrays.
template <class Fleet, class Base>
auto startCall(void (Base::*start)(const double*, const double*, const double*)) {
    return [start](Fleet& f, const py::object& positions, const py::object& yaws, const py::object& velocities) {
        Doubles a, b, v;
        (f.*start)(input(positions, f.size(), 3, "positions", a), input(yaws, f.size(), 1, "yaws", b),
                   input(velocities, f.size(), 3, "velocities", v));
    };
}

const char* kArraysDoc =
    "Arrays: one value per aircraft (shape (n,)) or one vector per aircraft (shape (n, 3), x, y, z; world axes, y "
    "up). Units as for a single model: m, m/s, rad, kg. Aircraft i evolves bit for bit as a lone model given the "
    "same calls in the same order, whatever the number of threads. model(i) gives the whole single-model API of "
    "aircraft i (do not use it while simulate runs in another thread).";

template <class Fleet, class Model>
void defineCommon(py::class_<Fleet>& c) {
    c.def("__len__", &Fleet::size)
        .def_property_readonly("size", &Fleet::size, "Number of aircraft.")
        .def(
            "model",
            [](Fleet& f, py::ssize_t i) -> Model& {
                if (i < 0)
                    i += py::ssize_t(f.size());
                if (i < 0 || std::size_t(i) >= f.size())
                    throw py::index_error("no aircraft " + std::to_string(i));
                return f.model(std::size_t(i));
            },
            py::arg("i"), py::return_value_policy::reference_internal,
            "Aircraft i (negative counts from the end), the model itself, valid while the fleet lives.")
        .def(
            "set_fuel",
            [](Fleet& f, const py::object& kg) {
                Doubles k;
                const double* p = input(kg, f.size(), 1, "fuel", k);
                if (!p)
                    throw py::type_error("fuel must be an array of numbers");
                f.setFuel(p);
            },
            py::arg("fuel"), "Fuel on board of each aircraft, kg, shape (n,) (negative gives 0).")
        .def("init_hot_start", startCall<Fleet>(&Fleet::initHotStart), py::arg("positions"), py::arg("yaws"),
             py::arg("velocities") = py::none(),
             "init_hot_start on each aircraft: positions (n, 3) of the body origin, m (None: where each is); yaws "
             "(n,), rad, + nose from +x toward -z (None: 0); velocities (n, 3), m/s (None: at rest).")
        .def("init_cold_start", startCall<Fleet>(&Fleet::initColdStart), py::arg("positions"), py::arg("yaws"),
             py::arg("velocities") = py::none(),
             "init_cold_start on each aircraft (everything off), arrays as for init_hot_start.")
        .def(
            "set_controls",
            [](Fleet& f, const py::object& sx, const py::object& sz, const py::object& r, const py::object& t) {
                Doubles a, b, c, d;
                const std::size_t n = f.size();
                f.setControls(input(sx, n, 1, "stick_x", a), input(sz, n, 1, "stick_z", b), input(r, n, 1, "rudder", c),
                              input(t, n, 1, "throttle", d));
            },
            py::arg("stick_x"), py::arg("stick_z"), py::arg("rudder"), py::arg("throttle"),
            "Controls of each aircraft, each shape (n,), clamped as by the single model: stick_x -1..1 (+ nose up), "
            "stick_z -1..1 (+ to the right), rudder -1..1 (+ nose to the right), throttle 0..1 (the collective). "
            "None leaves that control as it is.")
        .def(
            "set_surface",
            [](Fleet& f, const py::object& heights, const py::object& normals, const py::object& velocities) {
                Doubles h, nn, v;
                f.setSurface(input(heights, f.size(), 1, "heights", h), input(normals, f.size(), 3, "normals", nn),
                             input(velocities, f.size(), 3, "velocities", v));
            },
            py::arg("heights"), py::arg("normals") = py::none(), py::arg("velocities") = py::none(),
            "The ground under each aircraft: heights (n,), m (None: 0); unit normals (n, 3) (None: level); "
            "velocities (n, 3), m/s (None: still). The ground does not turn; for a turning deck use "
            "model(i).set_surface_prop.")
        .def(
            "simulate",
            [](Fleet& f, double dt, int threads, py::ssize_t frames) {
                const unsigned t = threadCount(threads);
                if (frames < 1)
                    throw py::value_error("frames must be 1 or more, got " + std::to_string(frames));
                py::gil_scoped_release release;
                if (frames == 1)
                    f.simulate(dt, t);
                else
                    f.simulateFrames(dt, std::size_t(frames), t, [](std::size_t, Model&) {});
            },
            py::arg("dt"), py::arg("threads") = 0, py::arg("frames") = 1,
            "Advances every aircraft by dt seconds (the host's frame) on `threads` threads (0: one per core), with "
            "the GIL released; `frames` > 1 runs that many frames of dt with the inputs held, the same bits as "
            "that many calls, each thread through its frames without waiting for the others. A NaN, infinite or "
            "negative "
            "dt is ignored, as by the single model.")
        .def(
            "positions", [](const Fleet& f) { return output(f, 3, &Fleet::positions); },
            "Body origins, world axes, m, a new array (n, 3).")
        .def(
            "velocities", [](const Fleet& f) { return output(f, 3, &Fleet::velocities); },
            "Velocities, world axes, m/s, a new array (n, 3).")
        .def(
            "attitudes", [](const Fleet& f) { return output(f, 3, &Fleet::attitudes); },
            "Yaw, pitch, roll of each aircraft, rad, a new array (n, 3) (as get_yaw, get_pitch, get_roll).")
        .def_property_readonly("threads", &Fleet::threads, "Threads of the latest simulate (1 before the first).");
}

}  // namespace

void defineFleets(py::module_& m) {
    py::class_<HelicopterFleet> h(
        m, "HelicopterFleet", (std::string("N helicopters owned and stepped together in C++. ") + kArraysDoc).c_str());
    h.def(py::init([](py::ssize_t n, const py::object& init) {
              const std::size_t size = fleetSize(n);
              return init.is_none() ? new HelicopterFleet(size)
                                    : new HelicopterFleet(size, record<AIHelicopterInit>(init));
          }),
          py::arg("n"), py::arg("init") = py::none(), "n helicopters, each built as AIHelicopterFM(init) is.");
    defineCommon<HelicopterFleet, AIHelicopterFM>(h);
    defineFleetState(h);
    h.def(
        "rotor_relative_rpm", [](const HelicopterFleet& f) { return output(f, 1, &HelicopterFleet::rotorRelativeRPM); },
        "Rotor speed of each helicopter, 1 at nominal, a new array (n,).");

    py::class_<AerodyneFleet> a(m, "AerodyneFleet",
                                (std::string("N aerodynes owned and stepped together in C++. ") + kArraysDoc).c_str());
    a.def(py::init([](py::ssize_t n, const py::object& init, double step) {
              const std::size_t size = fleetSize(n);
              return new AerodyneFleet(size, init.is_none() ? AIAerodyneInit() : record<AIAerodyneInit>(init), step);
          }),
          py::arg("n"), py::arg("init") = py::none(), py::arg("step") = 0.006,
          "n aerodynes, each built as AIAerodyneFM(init, step) is.");
    defineCommon<AerodyneFleet, AIAerodyneFM>(a);
    defineFleetState(a);
}

}  // namespace tobrin_py
