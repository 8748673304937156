// The vectorised fleets: the library's HelicopterFleet and AerodyneFleet
// behind numpy arrays. Every array is broadcast to its shape, (n,) or (n, 3),
// as numpy broadcasts, and converted to contiguous doubles once per call; the
// stepping runs in C++ with the GIL released, so Python does no work per
// aircraft.
//
// Calls on one fleet are serialised by a lock in the fleet: simulate holds it
// while it runs without the GIL, so a second thread's call waits for it
// (with the GIL released while it waits) instead of handing a second job to
// threads that are busy, which hung the process.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Module.h"
#include "Snapshots.h"
#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
#include "Weather/StandardAtmosphere.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;

namespace tobrin_py {

namespace {

std::vector<ModelOwner*>& owners() {
    static std::vector<ModelOwner*> registered;
    return registered;
}

}  // namespace

void registerOwner(ModelOwner* owner) { owners().push_back(owner); }
void unregisterOwner(ModelOwner* owner) {
    auto& o = owners();
    o.erase(std::remove(o.begin(), o.end(), owner), o.end());
}

py::object& atmosphereSlot(AIAerodyneFM& m) {
    if (auto* kept = dynamic_cast<AtmosphereKeeper*>(&m))
        return kept->atmosphere;
    for (ModelOwner* o : owners())
        if (py::object* slot = o->atmosphereSlot(m))
            return *slot;
    throw py::type_error("this model was made neither by Python nor by a Python fleet");
}

namespace {

// A fleet as Python holds it: the library's fleet, the lock that serialises
// calls on it, and what keeps each aircraft's atmosphere alive.
template <class Base>
struct PyFleet : Base, ModelOwner {
    template <class... Args>
    explicit PyFleet(Args&&... args) : Base(std::forward<Args>(args)...), atmospheres(this->size()) {
        registerOwner(this);
    }
    ~PyFleet() override { unregisterOwner(this); }

    py::object* atmosphereSlot(const AIAerodyneFM& m) override {
        if (this->size() == 0)
            return nullptr;
        const char* first = reinterpret_cast<const char*>(&this->model(0));
        const char* p = reinterpret_cast<const char*>(&m);
        const std::less<const char*> before;
        if (before(p, first) || !before(p, first + this->size() * sizeof(this->model(0))))
            return nullptr;
        const std::size_t i = std::size_t(p - first) / sizeof(this->model(0));
        return static_cast<const AIAerodyneFM*>(&this->model(i)) == &m ? &atmospheres[i] : nullptr;
    }

    std::mutex mutex;
    std::atomic<std::thread::id> holder{};  // the thread that holds mutex
    std::vector<py::object> atmospheres;    // per aircraft; null: the one it was built with
};

// Holds a fleet's lock for one call. Waiting for it releases the GIL, so
// that the holder, which may need the GIL between frames, can finish. A call
// on the fleet from the thread that holds it (a signal handler run between
// simulate's frames) is refused: it would wait for itself.
template <class Fleet>
class Hold {
public:
    explicit Hold(Fleet& f) : fleet_(f) {
        if (f.holder.load() == std::this_thread::get_id())
            throw std::runtime_error("a call on a fleet from within a call on the same fleet");
        if (!f.mutex.try_lock()) {
            py::gil_scoped_release released;
            f.mutex.lock();
        }
        f.holder = std::this_thread::get_id();
    }
    ~Hold() {
        fleet_.holder = std::thread::id();
        fleet_.mutex.unlock();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Fleet& fleet_;
};

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// An input array of n values (width 1) or n x 3 values (width 3), or None
// (a null pointer: the fleet's documented default). Anything numpy
// broadcasts to that shape is taken (a number for every aircraft, one
// vector (3,) for every aircraft). The array is kept alive in `keep` for the
// call.
const double* input(const py::object& o, std::size_t n, int width, const char* name, Doubles& keep) {
    if (o.is_none())
        return nullptr;
    keep = Doubles::ensure(o);
    if (!keep)
        throw py::type_error(std::string(name) + " must be an array of numbers");
    auto fits = [&] {
        return width == 1 ? keep.ndim() == 1 && std::size_t(keep.shape(0)) == n
                          : keep.ndim() == 2 && std::size_t(keep.shape(0)) == n && keep.shape(1) == 3;
    };
    if (!fits() && keep.ndim() <= width) {
        const py::tuple shape = width == 1 ? py::make_tuple(n) : py::make_tuple(n, 3);
        try {
            keep = Doubles::ensure(py::module_::import("numpy").attr("broadcast_to")(keep, shape));
        } catch (const py::error_already_set& e) {
            if (!e.matches(PyExc_ValueError))
                throw;
        }
    }
    if (!fits()) {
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
py::array_t<double> output(Fleet& f, int width, void (Base::*read)(double*) const) {
    const Hold<Fleet> hold(f);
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

unsigned threadCount(long long threads) {
    if (threads < 0 || threads > static_cast<long long>(HelicopterFleet::kMaxThreads))
        throw py::value_error("threads must be 0 (one per core) to " + std::to_string(HelicopterFleet::kMaxThreads) +
                              ", got " + std::to_string(threads));
    return unsigned(threads);
}

// How long simulate's frames run between two looks for a signal (Ctrl-C).
constexpr std::chrono::milliseconds kSignalCheck{20};

// `frames` frames in runs of frames, each run without the GIL, with a look
// for a pending signal between runs: a KeyboardInterrupt comes out within
// about kSignalCheck, every aircraft at the same frame. The runs grow or
// shrink to last about kSignalCheck; since a run of k frames gives the bits
// of k single frames, how the frames are cut changes no result.
template <class Fleet>
void runFrames(Fleet& f, double dt, std::size_t frames, unsigned threads) {
    using Model = std::remove_reference_t<decltype(f.model(0))>;
    std::size_t run = 1;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t k = std::min(run, frames - done);
        const auto start = std::chrono::steady_clock::now();
        {
            py::gil_scoped_release released;
            if (k == 1)
                f.simulate(dt, threads);
            else
                f.simulateFrames(dt, k, threads, [](std::size_t, Model&) {});
        }
        done += k;
        if (done == frames)
            return;
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        const auto took = std::chrono::steady_clock::now() - start;
        if (took < kSignalCheck / 2)
            run = std::min(2 * run, frames);
        else if (took > 2 * kSignalCheck && run > 1)
            run /= 2;
    }
}

// A start call (hot or cold) over the arrays.
template <class Fleet, class Base>
auto startCall(void (Base::*start)(const double*, const double*, const double*)) {
    return [start](Fleet& f, const py::object& positions, const py::object& yaws, const py::object& velocities) {
        const Hold<Fleet> hold(f);
        Doubles a, b, v;
        (f.*start)(input(positions, f.size(), 3, "positions", a), input(yaws, f.size(), 1, "yaws", b),
                   input(velocities, f.size(), 3, "velocities", v));
    };
}

const char* kArraysDoc =
    "Arrays: one value per aircraft (shape (n,)) or one vector per aircraft (shape (n, 3), x, y, z; world axes, y "
    "up). Units as for a single model: m, m/s, rad, kg. Aircraft i evolves bit for bit as a lone model given the "
    "same calls in the same order, whatever the number of threads. Anything numpy broadcasts to an argument's "
    "shape is taken: set_fuel(800.0), yaws 0.0, one velocity (3,) for all. Calls on one fleet are serialised: a "
    "call from a second thread waits (with the GIL released) until the running one has returned, so one thread "
    "may simulate while another sets the controls of the next frame. model(i) gives the whole single-model API "
    "of aircraft i; its calls are not serialised with the fleet's: do not use it while simulate runs in another "
    "thread.";

// Index i of a fleet of n aircraft, negative counting from the end.
template <class Fleet>
std::size_t aircraftIndex(const Fleet& f, py::ssize_t asked) {
    const py::ssize_t i = asked < 0 ? asked + py::ssize_t(f.size()) : asked;
    if (i < 0 || std::size_t(i) >= f.size())
        throw py::index_error("no aircraft " + std::to_string(asked) + " in a fleet of " + std::to_string(f.size()));
    return std::size_t(i);
}

template <class Fleet, class Model>
void defineCommon(py::class_<Fleet>& c) {
    c.def("__len__", &Fleet::size)
        .def_property_readonly("size", &Fleet::size, "Number of aircraft.")
        .def(
            "model",
            [](Fleet& f, py::ssize_t i) -> Model& { return f.model(aircraftIndex(f, i)); }, py::arg("i"),
            py::return_value_policy::reference_internal,
            "Aircraft i (negative counts from the end), the model itself, valid while the fleet lives.")
        .def(
            "pilot",
            [](Fleet& f, py::ssize_t i) -> decltype(f.pilot(0)) {
                const Hold<Fleet> hold(f);
                return f.pilot(aircraftIndex(f, i));
            },
            py::arg("i"), py::return_value_policy::reference_internal,
            "Aircraft i's pilot (a HelicopterPilot or a TaxiPilot). Once one is asked for, simulate flies every "
            "pilot with a goal right before its aircraft's step, bit for bit as a lone pilot.")
        .def(
            "set_fuel",
            [](Fleet& f, const py::object& kg) {
                const Hold<Fleet> hold(f);
                Doubles k;
                const double* p = input(kg, f.size(), 1, "fuel", k);
                if (!p)
                    throw py::type_error("fuel must be an array of numbers");
                f.setFuel(p);
            },
            py::arg("fuel"),
            "Fuel on board of each aircraft, kg, shape (n,) or one number for all, each limited to 0..1e6 (negative "
            "gives 0).")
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
                const Hold<Fleet> hold(f);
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
                const Hold<Fleet> hold(f);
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
            [](Fleet& f, double dt, long long threads, py::ssize_t frames) {
                const unsigned t = threadCount(threads);
                if (frames < 1)
                    throw py::value_error("frames must be 1 or more, got " + std::to_string(frames));
                const Hold<Fleet> hold(f);
                runFrames(f, dt, std::size_t(frames), t);
            },
            py::arg("dt"), py::arg("threads") = 0, py::arg("frames") = 1,
            "Advances every aircraft by dt seconds (the host's frame) on `threads` threads (0: one per core, at "
            "most 1024), with the GIL released and the fleet's lock held (other calls on the fleet wait); "
            "`frames` > 1 runs that many frames of dt with the inputs held, the same bits as that many calls, each "
            "thread through its frames without waiting for the others. Ctrl-C (a signal) is seen between frames, "
            "about every 20 ms: the KeyboardInterrupt leaves every aircraft at the same frame. A NaN, infinite or "
            "negative dt is ignored, as by the single model.")
        .def(
            "positions", [](Fleet& f) { return output(f, 3, &Fleet::positions); },
            "Body origins, world axes, m, a new array (n, 3).")
        .def(
            "velocities", [](Fleet& f) { return output(f, 3, &Fleet::velocities); },
            "Velocities, world axes, m/s, a new array (n, 3).")
        .def(
            "attitudes", [](Fleet& f) { return output(f, 3, &Fleet::attitudes); },
            "Yaw, pitch, roll of each aircraft, rad, a new array (n, 3) (as get_yaw, get_pitch, get_roll).")
        .def(
            "set_atmosphere",
            [](Fleet& f, const py::object& atmosphere) {
                const Hold<Fleet> hold(f);
                auto& air = standardAtmosphere(atmosphere);
                for (std::size_t i = 0; i < f.size(); ++i) {
                    f.model(i).setAtmosphere(&air);
                    f.atmospheres[i] = atmosphere;
                }
            },
            py::arg("atmosphere"),
            "Points every aircraft at a StandardAtmosphere (as model(i).set_atmosphere does for one); the fleet "
            "keeps it alive as long as an aircraft reads it.")
        .def_property_readonly(
            "threads",
            [](Fleet& f) {
                const Hold<Fleet> hold(f);
                return f.threads();
            },
            "Threads of the latest simulate (1 before the first).")
        .def("__repr__", [](Fleet& f) {
            const Hold<Fleet> hold(f);
            return "<tobrin." + std::string(std::is_same<Model, AIHelicopterFM>::value ? "Helicopter" : "Aerodyne") +
                   "Fleet of " + std::to_string(f.size()) + " aircraft on " + std::to_string(f.threads()) +
                   (f.threads() == 1 ? " thread>" : " threads>");
        });
}

// The number of aircraft a fleet's snapshot says it holds, bounded by its
// length (every aircraft's part takes more than 20 bytes), so that noise
// cannot make a huge fleet before the snapshot is checked.
std::size_t fleetSnapshotCount(const std::uint8_t* p, std::size_t size) {
    if (size < 28)
        throw pybind11::value_error("snapshot is too short to be a fleet's");
    std::uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
        n |= std::uint64_t(p[16 + i]) << (8 * i);
    if (n > (size - 28) / 20)
        throw pybind11::value_error("snapshot is corrupted: more aircraft than its length holds");
    return std::size_t(n);
}

// The fleet's snapshot, taken under its lock without the GIL.
template <class F>
std::vector<std::uint8_t> savedFleet(F& self) {
    const Hold<F> hold(self);
    pybind11::gil_scoped_release release;
    return self.saveState();
}

template <class Class>
void defineFleetState(Class& c) {
    using F = typename Class::type;
    namespace py = pybind11;
    // A fleet of the snapshot's size, default aircraft then the snapshot's.
    auto rebuilt = [](const py::bytes& data) -> F* {
        py::buffer_info view;
        const std::uint8_t* p = snapshotBytes(data, view);
        const std::size_t size = snapshotSize(view);
        std::unique_ptr<F> f(new F(fleetSnapshotCount(p, size)));
        py::gil_scoped_release release;
        f->restoreState(p, size);
        return f.release();
    };
    c.def(
         "save_state",
         [](F& self) { return toBytes(savedFleet(self)); },
         "Every aircraft's snapshot in one block of bytes (format in docs/state-format.md).")
        .def(
            "restore_state",
            [](F& self, const py::object& data) {
                py::buffer_info view;
                const std::uint8_t* p = snapshotBytes(data, view);
                const Hold<F> hold(self);
                py::gil_scoped_release release;
                self.restoreState(p, snapshotSize(view));
            },
            py::arg("data"),
            "Makes every aircraft what the fleet's snapshot says. Raises ValueError, every aircraft left as it "
            "was, for bytes that are not a good snapshot of a fleet of this kind and size. Threads are not part "
            "of the state: a restored fleet flies the same bits on any number of them.")
        .def(
            "__deepcopy__",
            [rebuilt](F& self, const py::dict&) { return rebuilt(toBytes(savedFleet(self))); },
            py::arg("memo"))
        .def(py::pickle([](F& self) { return toBytes(savedFleet(self)); }, rebuilt));
}

}  // namespace

void defineFleets(py::module_& m) {
    using HelicopterFleet = PyFleet<Karvex::Tobrin::HelicopterFleet>;
    using AerodyneFleet = PyFleet<Karvex::Tobrin::AerodyneFleet>;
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
        "rotor_relative_rpm", [](HelicopterFleet& f) { return output(f, 1, &HelicopterFleet::rotorRelativeRPM); },
        "Rotor speed of each helicopter, 1 at nominal, a new array (n,).");
    h.def(
            "take_off",
            [](HelicopterFleet& f, const py::object& heights) {
                const Hold<HelicopterFleet> hold(f);
                Doubles a;
                const double* p = input(heights, f.size(), 1, "heights", a);
                if (!p)
                    throw py::type_error("heights must be an array of numbers");
                f.takeOff(p);
            },
            py::arg("heights"), "take_off for each pilot: gear heights over the ground, m, shape (n,).")
        .def(
            "hover",
            [](HelicopterFleet& f, const py::object& positions, const py::object& yaws) {
                const Hold<HelicopterFleet> hold(f);
                Doubles a, b;
                const double* p = input(positions, f.size(), 3, "positions", a);
                if (!p)
                    throw py::type_error("positions must be an array of numbers");
                f.hover(p, input(yaws, f.size(), 1, "yaws", b));
            },
            py::arg("positions"), py::arg("yaws") = py::none(),
            "hover for each pilot: points (n, 3), m; headings (n,), rad (None: 0).")
        .def(
            "fly_to",
            [](HelicopterFleet& f, const py::object& positions, const py::object& speeds) {
                const Hold<HelicopterFleet> hold(f);
                Doubles a, b;
                const double* p = input(positions, f.size(), 3, "positions", a);
                const double* s = input(speeds, f.size(), 1, "speeds", b);
                if (!p || !s)
                    throw py::type_error("positions and speeds must be arrays of numbers");
                f.flyTo(p, s);
            },
            py::arg("positions"), py::arg("speeds"),
            "fly_to for each pilot: points (n, 3), m; ground speeds (n,), m/s.")
        .def(
            "land",
            [](HelicopterFleet& f, const py::object& points, const py::object& yaws, const py::object& velocities) {
                const Hold<HelicopterFleet> hold(f);
                Doubles a, b, c;
                const double* p = input(points, f.size(), 3, "points", a);
                if (!p)
                    throw py::type_error("points must be an array of numbers");
                f.land(p, input(yaws, f.size(), 1, "yaws", b), input(velocities, f.size(), 3, "velocities", c));
            },
            py::arg("points"), py::arg("yaws") = py::none(), py::arg("velocities") = py::none(),
            "land for each pilot: surface points (n, 3), m; headings (n,), rad (None: 0); the points' velocities "
            "(n, 3), m/s (None: still). Every value is checked first: one that is not finite raises ValueError "
            "and no goal changes (so for every goal call).")
        .def(
            "arrived",
            [](HelicopterFleet& f) {
                const Hold<HelicopterFleet> hold(f);
                py::array_t<bool> out(py::ssize_t(f.size()));
                static_assert(sizeof(bool) == 1, "numpy bools are bytes");
                f.arrived(reinterpret_cast<std::uint8_t*>(out.mutable_data()));
                return out;
            },
            "arrived() of each pilot, a new bool array (n,).")
        .def(
            "pilot_modes",
            [](HelicopterFleet& f) {
                const Hold<HelicopterFleet> hold(f);
                py::array_t<std::int32_t> out(py::ssize_t(f.size()));
                f.pilotModes(out.mutable_data());
                return out;
            },
            "mode() of each pilot as its number (HelicopterPilot.Mode: IDLE 0 .. LANDED 5), a new int32 array (n,).");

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
