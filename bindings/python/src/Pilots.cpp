// The library's pilots, HelicopterPilot and TaxiPilot, in snake_case. A goal
// with a NaN or an infinity in it raises ValueError (std::invalid_argument)
// and the goal flown stays.
#include <pybind11/pybind11.h>

#include "Convert.h"
#include "Module.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/HelicopterPilot.h"
#include "Tobrin/TaxiPilot.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace tobrin_py {

void definePilots(py::module_& m) {
    using P = HelicopterPilot;
    py::class_<P> p(m, "HelicopterPilot",
                    "A computer pilot that flies an AIHelicopterFM to goals. Give it a goal whenever you like and "
                    "call fly(model, dt) before each model.simulate(dt); it sets stick, pedals, collective and "
                    "brakes. World axes (y up), m, m/s, headings as the models' yaw (rad). Its gains come from the "
                    "model's record.");
    py::enum_<P::Mode>(p, "Mode", "What the pilot is doing.")
        .value("IDLE", P::Mode::Idle, "no goal yet: the controls are left alone")
        .value("TAKING_OFF", P::Mode::TakingOff, "lifting off to a height over the ground")
        .value("HOVERING", P::Mode::Hovering, "going to a point and holding it")
        .value("CRUISING", P::Mode::Cruising, "flying to a point at a ground speed")
        .value("LANDING", P::Mode::Landing, "approaching and touching down on a point")
        .value("LANDED", P::Mode::Landed, "on the ground, collective down, brakes on");
    p.def(py::init<>())
        .def("take_off", &P::takeOff, py::arg("height"),
             "Lift off vertically and hold `height` m of gear height over the ground below.")
        .def("hover", &P::hover, py::arg("position"), py::arg("yaw"), "Go to the point and hold it, nose at yaw.")
        .def("fly_to", &P::flyTo, py::arg("position"), py::arg("speed"),
             "Fly there at `speed` m/s over the ground, climbing or descending to position's y, nose on the track; "
             "end in a hover there.")
        .def("land", &P::land, py::arg("point"), py::arg("yaw"), py::arg("velocity") = Vec(),
             "Approach and touch down on the surface point, nose at yaw; velocity: the point's (a moving deck). "
             "Call it again every frame with a moving point's new position.")
        .def("stop", &P::stop, "Hold where it is (a hover, or the brakes on the ground).")
        .def(
            "fly", [](P& self, AIHelicopterFM& model, double dt) { self.fly(model, dt); }, py::arg("model"),
            py::arg("dt"), "Sets the model's controls for the next simulate(dt).")
        .def("mode", &P::mode, "The Mode it is in.")
        .def("arrived", &P::arrived,
             "The goal reached and held: within a few metres and nearly still, or landed with every leg loaded.");
    defineCopy(p);

    using T = TaxiPilot;
    py::class_<T> t(m, "TaxiPilot",
                    "A computer pilot that drives an aerodyne on its wheels: it steers the nose wheel, holds a speed "
                    "with a pushed throttle and the brakes, slows for turns and stops on the point. The aerodyne "
                    "model has no engine, so the pilot pushes it (at most 0.1 g) along its nose.");
    t.def(py::init<>())
        .def("taxi_to", &T::taxiTo, py::arg("point"), py::arg("speed"),
             "Drive to the point (x, z; y ignored) at `speed` m/s and stop on it.")
        .def("stop", &T::stop, "Stop where it is and hold still on the brakes.")
        .def(
            "fly", [](T& self, AIAerodyneFM& model, double dt) { self.fly(model, dt); }, py::arg("model"),
            py::arg("dt"), "Sets the model's controls for the next simulate(dt).")
        .def("arrived", &T::arrived, "Stopped on the goal's point (or, after stop(), stopped).");
    defineCopy(t);
}

}  // namespace tobrin_py
