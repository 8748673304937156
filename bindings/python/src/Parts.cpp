// Read-outs of a model's parts. Each comes to Python as a snapshot, a copy of
// the part as of the call: the C++ pointers die with the next init, and a
// Python object that outlived them would read freed memory.
#include <pybind11/pybind11.h>

#include "Convert.h"
#include "Module.h"
#include "Tobrin/AIGearPost.h"
#include "Tobrin/AIHAirplane.h"
#include "Tobrin/AIRotor.h"
#include "Tobrin/AITurboshaft.h"

namespace py = pybind11;
using namespace Karvex::Tobrin;

namespace tobrin_py {

void defineParts(py::module_& m) {
    py::class_<AIGearPost>(m, "AIGearPost", "A landing-gear leg as of the call that returned it (read-only).")
        .def("get_contact_flag", &AIGearPost::getContactFlag, "The wheel or skid touched the ground in the last step.")
        .def("get_normal_force", &AIGearPost::getNormalForce,
             "Strut force along the ground normal in the last step, N, >= 0; 0 in the air.")
        .def("get_force_l", &AIGearPost::getForce_l,
             "Whole contact force (strut and tyre friction), body axes, N, at get_strut_top_l().")
        .def("get_pos_l", &AIGearPost::getPos_l, "Wheel contact point with the strut extended, body axes, m.")
        .def("get_strut_top_l", &AIGearPost::getStrutTop_l, "Upper strut end, body axes, m.")
        .def("get_strut_compression", &AIGearPost::getStrutCompression, "0 extended .. 1 bottomed.")
        .def("get_relative_yaw", &AIGearPost::getRelativeYaw,
             "Wheel yaw as a fraction of its limit, -1..1, + to the left.")
        .def("get_wheel_rotation_phase", &AIGearPost::getWheelRotationPhase, "Fraction of a wheel turn, 0..1.")
        .def("get_wheel_radius", &AIGearPost::getWheelRadius, "m; 0 or less: a skid.")
        .def("get_static_hold", &AIGearPost::getStaticHold, "The tyre is held by static friction.")
        .def("get_wheel_speed", &AIGearPost::getWheelSpeed, "Rim speed, m/s, + rolling forwards.")
        .def("get_wheel_brake", &AIGearPost::getWheelBrake, "The brake is applied.")
        .def("get_wheel_integrity", &AIGearPost::getWheelIntegrity, "1 intact, < 0.51 flat tyre, 0 wheel lost.");

    py::class_<AIRotor>(m, "AIRotor", "The main rotor system as of the call that returned it (read-only).")
        .def("get_thrust", &AIRotor::getThrust, "Thrust along the shaft, N, + up (per rotor in tandem).")
        .def("get_flow_velocity", &AIRotor::getFlowVelocity, "Induced velocity, m/s, signed like the thrust.")
        .def("get_omega", &AIRotor::getOmega, "Angular speed, rad/s, >= 0.")
        .def("get_relative_rpm", &AIRotor::getRelativeRPM, "Speed, 1 at nominal.")
        .def("get_omega_sign", &AIRotor::getOmegaSign, "Direction of rotation, -1 or +1.")
        .def("get_blades_num", &AIRotor::getBladesNum)
        .def("get_diam", &AIRotor::getDiam, "Diameter, m.")
        .def("get_torque", &AIRotor::getTorque,
             "Aerodynamic torque about the shaft in the last step, N m, + resists the rotation.")
        .def("get_pitch", &AIRotor::getPitch, "Collective blade pitch, rad.")
        .def("get_shaft_power", &AIRotor::getShaftPower, "Power delivered to the shaft, W, >= 0.")
        .def("get_brake", &AIRotor::getBrake, "The rotor brake is applied.");

    py::class_<AITurboshaft>(m, "AITurboshaft", "One engine as of the call that returned it (read-only).")
        .def("get_power", &AITurboshaft::getPower, "Delivered shaft power, W, >= 0.")
        .def("get_fuel_flow", &AITurboshaft::getFuelFlow, "kg/s.")
        .def("get_relative_rpm", &AITurboshaft::getRelativeRPM, "Gas-generator speed, 1 nominal, >= 0.")
        .def("get_mode", &AITurboshaft::getMode, "0 stopped, 1 running (governed), 2 starting.")
        .def("get_failed", &AITurboshaft::getFailed, "Failed: held stopped.")
        .def("get_running", &AITurboshaft::getRunning, "Delivered power in the last step.")
        .def("get_throttle", &AITurboshaft::getThrottle, "Power lever, 0..1.")
        .def("get_table_temperature", &AITurboshaft::getTableTemperature,
             "Air temperature the power curve was last worked out for, K.");

    py::class_<AIHAirplane>(m, "AIHAirplane", "The airframe aerodynamics as of the call that returned it (read-only).")
        .def("get_force_l", &AIHAirplane::getForce_l, "Force at the mass centre, body axes, N.")
        .def("get_moment_l", &AIHAirplane::getMoment_l, "Moment about the mass centre, body axes, N m.")
        .def("get_wind_l", &AIHAirplane::getWind_l, "Wind at the body, body axes, m/s.")
        .def("get_tail_pos_l", &AIHAirplane::getTailPos_l, "Tail surfaces' point, body axes, m.");

    py::class_<Karvex::DynamicBody>(m, "DynamicBody", "The rigid body as of the call that returned it (read-only).")
        .def_property_readonly(
            "mass", [](const Karvex::DynamicBody& b) { return b.mass; }, "kg, fuel and payload included.")
        .def_property_readonly(
            "mass_center_l", [](const Karvex::DynamicBody& b) { return b.massCenter_l; }, "Body axes, m.")
        .def("get_last_force_w", &Karvex::DynamicBody::getLastForce_w,
             "Force sum the last step integrated, gravity included, world axes, N.")
        .def("get_last_moment_l", &Karvex::DynamicBody::getLastMoment_l,
             "Moment sum about the mass centre the last step integrated, body axes, N m.")
        .def("get_acceleration_l", &Karvex::DynamicBody::getAcceleration_l,
             "Mass-centre acceleration of the last step, body axes, m/s^2, gravity included.")
        .def("get_moment_of_inertia", &Karvex::DynamicBody::getMomentOfInertia,
             "Principal moments about body x, y, z, kg m^2.");
}

}  // namespace tobrin_py
