// AIAerodyneFM and AIHelicopterFM one to one in snake_case. Values are handled
// as in C++: setters clamp, a non-finite value is ignored where C++ ignores
// it, an index out of range reads 0.
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "Convert.h"
#include "Module.h"
#include "Snapshots.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Halvek/Atmosphere.h"
#include "Weather/StandardAtmosphere.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace tobrin_py {

namespace {

py::tuple matrixTuple(const Math::Matrix<3, float>& m) {
    return py::make_tuple(py::make_tuple(m[0][0], m[0][1], m[0][2]), py::make_tuple(m[1][0], m[1][1], m[1][2]),
                          py::make_tuple(m[2][0], m[2][1], m[2][2]));
}

// copy.copy and copy.deepcopy: a model of its own that reads the same
// atmosphere as its source (as a C++ copy does), and so keeps it alive too.
template <class Class>
void defineModelCopy(Class& c) {
    using T = typename Class::type;
    auto copy = [](const T& self) -> T* {
        std::unique_ptr<Owned<T>> made(new Owned<T>(self));
        made->atmosphere = atmosphereSlot(const_cast<T&>(self));
        return made.release();
    };
    c.def("__copy__", copy).def(
        "__deepcopy__", [copy](const T& self, py::dict) { return copy(self); }, py::arg("memo"));
}

// The state a reader wants first: where, which way, how fast, and the fuel.
std::string describe(const AIAerodyneFM& m, const char* kind, const std::string& more) {
    const Vec p = m.getPosition(), v = m.getVelocity_w();
    char text[256];
    std::snprintf(text, sizeof text,
                  "<tobrin.%s at (%.2f, %.2f, %.2f) m, yaw %.3f pitch %.3f roll %.3f rad, %.2f m/s, fuel %.1f kg%s>",
                  kind, p.x + 0.0, p.y + 0.0, p.z + 0.0, m.getYaw() + 0.0, m.getPitch() + 0.0, m.getRoll() + 0.0, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z),
                  m.getFuel(), more.c_str());
    return text;
}

// The atmosphere's Python object for the model: the one that keeps it alive
// if it is the one read, the built-in one, or None (one a C++ host set).
py::object atmosphereOf(AIAerodyneFM& m) {
    const py::object& kept = atmosphereSlot(m);
    if (kept && !kept.is_none() && &kept.cast<Weather::StandardAtmosphere&>() == m.getAtmosphere())
        return kept;
    if (m.getAtmosphere() == Karvex::defaultAtmosphere())
        return py::module_::import("tobrin._tobrin").attr("atmosphere")();
    return py::none();
}

}  // namespace

Weather::StandardAtmosphere& standardAtmosphere(const py::object& o) {
    if (!py::isinstance<Weather::StandardAtmosphere>(o))
        throw py::type_error("expected StandardAtmosphere, got " +
                             std::string(py::str(py::type::of(o).attr("__name__"))));
    return o.cast<Weather::StandardAtmosphere&>();
}

namespace {

void pointAt(AIAerodyneFM& m, const py::object& atmosphere) {
    auto& air = standardAtmosphere(atmosphere);
    if (auto* h = dynamic_cast<AIHelicopterFM*>(&m))
        h->setAtmosphere(&air);
    else
        m.setAtmosphere(&air);
    atmosphereSlot(m) = atmosphere;
}

const char* kAtmosphereDoc =
    "Points the whole model (every part) at a StandardAtmosphere: tobrin.StandardAtmosphere() for one of its own, "
    "tobrin.atmosphere() for the built-in one every model reads until then. The model keeps the atmosphere "
    "object alive as long as it reads it (a fleet's aircraft: the fleet does); a copy reads the same one. Not "
    "while a simulate that steps the model runs in another thread.";

const char* kPlacementDoc =
    "pos: body origin, world axes (y up), m; vel: world axes, m/s; yaw about world y (+ turns the nose from +x "
    "toward -z, to the left), pitch (+ nose up), roll (+ right side down): rad.";

}  // namespace

void defineModels(py::module_& m) {
    py::enum_<AIFreezeState>(m, "AIFreezeState", "Freeze states of set_freeze.")
        .value("NONE", AIFreezeNone, "runs normally")
        .value("MOTION", AIFreezeMotion, "controls and fuel mass follow; no force, no motion")
        .value("ALL", AIFreezeAll, "the step does nothing");
    py::enum_<AIRotorScheme>(m, "AIRotorScheme", "Rotor schemes of AIHelicopterInit.rotor_scheme.")
        .value("TAIL_ROTOR", RotorSchemeTailRotor)
        .value("BALANCED", RotorSchemeBalanced)
        .value("TANDEM", RotorSchemeTandem);

    using A = AIAerodyneFM;
    py::class_<A> a(m, "AIAerodyneFM",
                    "Flight model of a heavier-than-air aircraft: a rigid body on three or four landing-gear legs "
                    "with lagged controls, fuel and payload; only gravity and the gear act on it.\n\n"
                    "World axes x and z horizontal, y up; body axes x forward, y up (along the struts), z right. "
                    "Gear index 0 the support leg, 1 left main, 2 right main; any other index reads 0. Steps of "
                    "0.006 s within 15 m of the ground, 0.02 s higher up.");
    a.def(py::init([](const py::object& init, double step) -> A* {
              return new Owned<A>(init.is_none() ? AIAerodyneInit() : record<AIAerodyneInit>(init), step);
          }),
          py::arg("init") = py::none(), py::arg("step") = 0.006,
          "init: an AIAerodyneInit (None: the defaults); step: the first step's length, s (one that is not "
          "positive and finite gives 0.006).");
    defineModelCopy(a);
    defineModelState(a);
    a.def("__repr__", [](const A& self) { return describe(self, "AIAerodyneFM", ""); })
        .def("set_atmosphere", &pointAt, py::arg("atmosphere"), kAtmosphereDoc)
        .def("get_atmosphere", &atmosphereOf,
             "The StandardAtmosphere the model reads (tobrin.atmosphere() unless set_atmosphere pointed it "
             "elsewhere).");
    a.def("init", &A::init, py::arg("record"),
          "Loads a record into the body (mass, inertia, mass centre; position and attitude reset) and sizes the "
          "gear so that the static load compresses every leg to half its stroke.")
        .def("set_position_state", &A::setPositionState, py::arg("pos"), py::arg("vel"), py::arg("yaw"),
             py::arg("pitch"), py::arg("roll"),
             (std::string("Sets position, velocity and attitude; the rest of the state is kept. ") + kPlacementDoc)
                 .c_str())
        .def("init_air_start", &A::initAirStart, py::arg("pos"), py::arg("vel"), py::arg("yaw"), py::arg("pitch"),
             py::arg("roll"),
             (std::string("In the air at the given attitude (a helicopter with engines and rotor running). ") +
              kPlacementDoc)
                 .c_str())
        .def("init_hot_start", &A::initHotStart, py::arg("pos"), py::arg("yaw"), py::arg("vel") = Vec(),
             (std::string("On the gear, pitched so that every wheel touches a level surface; a helicopter's "
                          "engines run. Note the order: pos, yaw, vel. ") +
              kPlacementDoc)
                 .c_str())
        .def("init_cold_start", &A::initColdStart, py::arg("pos"), py::arg("yaw"), py::arg("vel") = Vec(),
             (std::string("On the gear with everything off (a helicopter's rotor brake on). ") + kPlacementDoc).c_str())
        .def("set_surface_prop", &A::setSurfaceProp, py::arg("height"), py::arg("normal") = Vec(0.0, 1.0, 0.0),
             py::arg("velocity") = Vec(), py::arg("centre") = Vec(), py::arg("yaw_rate") = 0.0f, py::arg("yaw") = 0.0f,
             "The ground under the aircraft: world height (m), normal (world axes, unit length, stored as given), "
             "velocity (world, m/s), and a turn about the vertical through centre (world, x and z used) at "
             "yaw_rate (rad/s, + turns +x toward -z). yaw does not change the result.")
        .def("set_structure_if", &A::setStructureIF, py::arg("element"), py::arg("integrity"),
             "Damage to a structure element: integrity 1 intact, 0 destroyed. On a helicopter 11, 12 engines; 55 "
             "tail; 63 rotor; 64..81 blades; 83 support, 84 and 85 main wheels. Nothing on a plain aerodyne.")
        .def("start", &A::start, "Helicopter: begins the start sequence (ignored while one runs).")
        .def("stop", &A::stop, "Helicopter: rotor brake on, APU off, engines stopped.")
        .def("get_fuel", &A::getFuel, "Fuel on board, kg.")
        .def("get_engine_relative_rpm", &A::getEngineRelativeRPM, py::arg("engine"),
             "Speed relative to nominal: 0 the APU (0..1; -1 while started but not yet turning), 1..n the "
             "engines; any other index 0. Always 0 on a plain aerodyne.")
        .def("get_strut_compression", &A::getStrutCompression, py::arg("gear"),
             "Relative strut compression of gear 0 (support), 1 or 2 (mains): 0 extended .. 1 bottomed.")
        .def("get_wheel_rotation_phase", &A::getWheelRotationPhase, py::arg("gear"),
             "Fraction of a wheel turn of gear 0, 1 or 2, 0..1.")
        .def("get_support_gear_post_relative_yaw", &A::getSupportGearPostRelativeYaw,
             "Steering of the support leg as a fraction of its limit, -1..1.")
        .def("set_freeze", &A::setFreeze, py::arg("state"), "Freezes motion or everything (AIFreezeState).")
        .def("get_freeze", &A::getFreeze)
        .def("set_payload", &A::setPayload, py::arg("mass"), py::arg("point_l"),
             "Adds mass kg (negative removes) at point_l (body axes, m); (99999.9, 99999.9, 99999.9) means the "
             "current mass centre. Inertia is not changed.")
        .def("set_fuel", &A::setFuel, py::arg("fuel"),
             "Fuel on board, kg, limited to 0..1e6 (negative gives 0); NaN is ignored. The body's mass follows in the "
             "next step.")
        .def("set_stick_x", &A::setStickX, py::arg("x"), "Fore-and-aft stick, -1..1 (clamped), + nose up.")
        .def("set_stick_z", &A::setStickZ, py::arg("z"), "Lateral stick, -1..1 (clamped), + to the right.")
        .def("set_rudder", &A::setRudder, py::arg("r"), "Pedals, -1..1 (clamped), + nose to the right.")
        .def("set_throttle", &A::setThrottle, py::arg("t"),
             "Throttle, 0..1 (clamped); on a helicopter the collective, blade pitch (15 t + 3) deg.")
        .def("set_wheel_brake_on_off", &A::setWheelBrakeOnOff, py::arg("on"), "Brakes of both main legs.")
        .def("set_steering", &A::setSteering, py::arg("s"),
             "Steering of the support leg or legs, -1..1 (clamped), + turns the nose to the right, lagged like the "
             "other controls (0.17 s, at most a full deflection per second). A castoring leg ignores it, as on "
             "every helicopter. NaN is ignored.")
        .def("get_steering", &A::getSteering, "The steering command, -1..1, + nose to the right.")
        .def("get_steering_pos", &A::getSteeringPos,
             "Yaw of the support wheel as a fraction of its limit, -1..1, + to the right.")
        .def("simulate", &A::simulate, py::arg("dt"), py::call_guard<py::gil_scoped_release>(),
             "Advances by dt seconds in whole steps; the remainder carries over. A NaN, infinite or negative dt "
             "is ignored.")
        .def("get_position", &A::getPosition, "Body origin, world axes, m.")
        .def("get_time_position", &A::getTimePosition,
             "Position extrapolated to the host's time (position + carried-over time * velocity), m.")
        .def("get_velocity_w", &A::getVelocity_w, "Velocity of the body origin, world axes, m/s.")
        .def("get_rotate_speed_w", &A::getRotateSpeed_w, "Rotation rate, world axes, rad/s.")
        .def("get_velocity_l", &A::getVelocity_l, "Velocity, body axes, m/s.")
        .def("get_rotate_speed_l", &A::getRotateSpeed_l, "Rotation rate, body axes, rad/s.")
        .def(
            "get_orientation", [](const A& self) { return matrixTuple(self.getOrientation()); },
            "Orientation as three rows (single precision): row i is body axis i (x, y, z) in world axes.")
        .def("get_yaw", &A::getYaw, "Yaw, rad (+ nose from +x toward -z).")
        .def("get_pitch", &A::getPitch, "Pitch, rad, nose up +, -pi/2..pi/2.")
        .def("get_roll", &A::getRoll, "Roll about body x, rad, + right side down.")
        .def("get_common_aoa", &A::getCommonAoA, "Angle of attack of the body velocity, rad (air from below +).")
        .def("get_common_aos", &A::getCommonAoS, "Sideslip, rad (motion toward body +z +), -pi/2..pi/2.")
        .def("calc_g_factor", &A::calcGFactor, "Load factor in body axes, g: (0, 1, 0) at rest on level ground.")
        .def("get_stick_x_pos", &A::getStickXPos, "Lagged stick X position, -1..1.")
        .def("get_stick_z_pos", &A::getStickZPos, "Lagged stick Z position, -1..1.")
        .def("get_rudder_pos", &A::getRudderPos, "Lagged pedal position, -1..1.")
        .def("get_throttle_pos", &A::getThrottlePos, "Lagged throttle (collective) position, 0..1.")
        .def(
            "get_gear_post", [](const A& self, int index) { return snapshot(self.getGearPost(index)); },
            py::arg("index"),
            "A snapshot of the leg with that index (AIGearPost), or None: 0 support, 1 left main, 2 right main, 3 "
            "the second support leg of a pair, on a helicopter 4 the tail skid.")
        .def(
            "get_dynamic_body", [](const A& self) { return snapshot(self.getDynamicBody()); },
            "A snapshot of the rigid body (DynamicBody): mass, last force and moment sums.")
        .def("is_ground_mobility", &A::isGroundMobility,
             "The aircraft can roll on its wheels (main wheels present, no leg's wheel at or below half "
             "integrity).");

    using H = AIHelicopterFM;
    py::class_<H, A> h(m, "AIHelicopterFM",
                       "Flight model of a helicopter: the aerodyne's body, fuel, controls and gear, plus airframe "
                       "aerodynamics, a rotor, turboshaft engines with a governor, an APU with a timed start "
                       "sequence and a damage model. The throttle is the collective; engines and rotor step every "
                       "0.1 s, the airframe every 0.04 s.");
    h.def(py::init([](const py::object& init) -> H* {
              return init.is_none() ? new Owned<H>() : new Owned<H>(record<AIHelicopterInit>(init));
          }),
          py::arg("init") = py::none(), "init: an AIHelicopterInit (None: the defaults, a 7 t twin).");
    defineModelCopy(h);
    defineModelState(h);
    h.def("__repr__",
          [](const H& self) {
              char rotor[64];
              std::snprintf(rotor, sizeof rotor, ", rotor %.3f of nominal", self.getRotorRelativeRPM());
              return describe(self, "AIHelicopterFM", rotor);
          })
        .def("init", &H::init, py::arg("record"),
             "Re-initialises the whole helicopter from a record. A record with a negative blade count, more than 100 "
             "blades or more than 64 engines raises ValueError (the message names the field) and leaves the model "
             "as it was.")
        .def("set_rotor_fixed", &H::setRotorFixed, py::arg("fixed"), "Holds the rotor still (True) or releases it.")
        .def("get_rotor_fixed", &H::getRotorFixed)
        .def("get_rotor_rpm", &H::getRotorRPM, "Rotor speed, rev/min.")
        .def("get_rotor_relative_rpm", &H::getRotorRelativeRPM, "Rotor speed, 1 at nominal, >= 0.")
        .def("get_rotor_phase", &H::getRotorPhase, "Rotor phase, rad, [0, 2 pi).")
        .def("get_flow_velocity", &H::getFlowVelocity,
             "Induced velocity through the disc, m/s, signed like the thrust.")
        .def("get_elec_power", &H::getElecPower, "An engine or the APU turns above 8 %.")
        .def("get_engines_num", &H::getEnginesNum)
        .def("get_engines_safe_num", &H::getEnginesSafeNum, "Engines that have not failed.")
        .def("get_apu_rpm_delay", &H::getAPU_RPM_Delay, "s")
        .def("get_rotor_if", &H::getRotorIF, "Mean blade integrity, 0..1.")
        .def("get_tail_broken", &H::getTailBroken, "True only for the tail-rotor scheme with the tail lost.")
        .def("set_pedal_fade", &H::setPedalFade, py::arg("on"),
             "Balanced scheme only: pedal authority falls off with airspeed (to nothing at 88 m/s).")
        .def("get_pedal_fade", &H::getPedalFade)
        .def(
            "get_rotor", [](const H& self) { return snapshot(self.getRotor()); },
            "A snapshot of the main rotor system (AIRotor).")
        .def(
            "get_engine", [](const H& self, int index) { return snapshot(self.getEngine(index)); }, py::arg("index"),
            "A snapshot of engine 1..n (AITurboshaft), or None for any other index (0 the APU).")
        .def(
            "get_airframe", [](const H& self) { return snapshot(self.getAirframe()); },
            "A snapshot of the airframe aerodynamics (AIHAirplane).")
        .def(
            "get_tail_gear_post", [](const H& self) { return snapshot(self.getTailGearPost()); },
            "A snapshot of the tail skid, or None (none behind a tail wheel, none once the tail is lost).")
        .def("get_rotor_thrust", &H::getRotorThrust,
             "Thrust the rotor system applied in the last step along its tilted disc, N, + lifts.")
        .def("is_starting", &H::isStarting, "A start sequence runs.")
        .def("get_apu_on", &H::getAPUOn, "The APU is switched on.")
        .def("get_apu_relative_rpm", &H::getAPURelativeRPM, "APU speed, 0..1.");
}

}  // namespace tobrin_py
