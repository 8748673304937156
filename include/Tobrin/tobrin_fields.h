/* Every field of the parameter records and of the parts' read-outs, listed
 * once. The C structs of tobrin_c.h, their conversions to and from the C++
 * records, the Python classes and their docstrings, the aircraft files'
 * reader and writer and the completeness tests are all expanded from these
 * lists, so a field added here appears in C, C++, Python and JSON at once.
 * Plain C11 and C++17; the file itself declares nothing.
 *
 * Record fields: F(c_type, name, c_dims, cpp_member, unit, min, max, doc)
 *   c_type, name, c_dims  the C member, `c_type name c_dims;` (name is also
 *                         the Python attribute and the aircraft-file key)
 *   cpp_member            the member of AIAerodyneInit / AIHelicopterInit;
 *                         a C double[3] is a C++ Math::Vector<3, double>
 *   unit                  SI unit, "1" for a pure number
 *   min, max              the documented bounds of every number in the field
 *                         (both included); aircraft files refuse values
 *                         outside them, while the C, C++ and Python records
 *                         take any value and the models do what their
 *                         headers say with it
 *   doc                   one line, the field's doc string everywhere
 * Order is the C structs' member order, which is the C ABI: new fields go at
 * the end of a list, and only together with a new soname.
 *
 * Read-outs: F(c_type, name, c_dims, cpp_getter, py_method, unit, doc) for
 * the members of the C state structs, each filled from cpp_getter() of the
 * part and bound in Python as py_method(); P(cpp_getter, py_method, unit,
 * doc) for methods only Python has. */
#ifndef TOBRIN_TOBRIN_FIELDS_H
#define TOBRIN_TOBRIN_FIELDS_H

/* The bound of a field whose numbers may take any finite value. */
#define TOBRIN_FIELD_ANY 1.0e300

/* clang-format off */

/* ---- AIAerodyneInit / TobrinAerodyneInit (the first fields of a helicopter's record too) */
#define TOBRIN_AERODYNE_INIT_FIELDS(F) \
    F(double, empty_mass, , emptyMass, "kg", 1.0, 1.0e6, \
      "Mass before fuel and payload.") \
    F(double, max_mass, , maxMass, "kg", 1.0, 1.0e6, \
      "Largest mass; only sizes the gear springs (the static load is the mean of empty and largest mass).") \
    F(double, mass_center_x, , massCenterX, "m", -100.0, 100.0, \
      "Mass centre along body x (forward).") \
    F(double, mass_center_y, , massCenterY, "m", -100.0, 100.0, \
      "Mass centre along body y (up); z is always 0.") \
    F(double, moment_of_inertia, [3], momentOfInertia, "kg m^2", 1.0e-3, 1.0e10, \
      "Principal moments about body x, y, z through the mass centre.") \
    F(double, main_gear_pos_l, [3], mainGearPos_l, "m", -100.0, 100.0, \
      "Main wheel contact point, strut extended, body axes; legs at z = -|z| and +|z| (the sign is ignored).") \
    F(double, support_gear_pos_l, [3], supportGearPos_l, "m", -100.0, 100.0, \
      "Support (nose or tail) wheel contact point, body axes; |z| > 0.5 makes a pair of legs at -|z| and +|z|.") \
    F(double, main_strut_length, , mainStrutLength, "m", 1.0e-3, 10.0, \
      "Stroke of each main leg.") \
    F(double, support_strut_length, , supportStrutLength, "m", 1.0e-3, 10.0, \
      "Stroke of each support leg.") \
    F(int32_t, gear_type, , gearType, "1", 0, 2, \
      "0 skids on every leg, 1 wheels on the main legs only, 2 wheels on all legs (other values act as 1).")

/* ---- the rest of AIHelicopterInit / TobrinHelicopterInit: rotor, engine
 * (every engine is built from this one record), airframe, the helicopter's own */
#define TOBRIN_HELICOPTER_INIT_FIELDS(F) \
    F(int32_t, blades_num, , bladesNum, "1", 0, 100, \
      "Number of blades, 0..AIHelicopterFM::kMaxBlades; a model is not built from a record beyond that.") \
    F(double, diam, , diam, "m", 0.1, 200.0, \
      "Rotor diameter.") \
    F(double, rpm, , rpm, "rev/min", -1.0e4, 1.0e4, \
      "Nominal rotor speed; a negative value turns the rotor the other way, 0 gives a rotor that is never driven.") \
    F(double, rotor_inertia, , rotorInertia, "kg m^2", 1.0e-3, 1.0e8, \
      "Rotor inertia about its shaft.") \
    F(double, engine_inertia, , engineInertia, "kg m^2", 0.0, 1.0e8, \
      "Inertia added to the rotor system per engaged engine.") \
    F(double, blade_chord, , bladeChord, "m", 1.0e-3, 10.0, \
      "Blade chord.") \
    F(double, thrust_factor, , thrustFactor, "1", 0.0, 10.0, \
      "Scales the blade lift (thrust), not the blade drag.") \
    F(double, power_limit, [3], powerLimit, "kW", 0.0, 1.0e6, \
      "Engine power values; [1] caps the power available, [0] and [2] are carried only.") \
    F(double, power_table, [4][3], powerTable, "kW", -TOBRIN_FIELD_ANY, TOBRIN_FIELD_ANY, \
      "Power available P(h) = a h^2 + b h + c over altitude h in km: rows (a, b, c) for air at 243, 258, 288, 318 K.") \
    F(double, fuel_coef, [3], fuelCoef, "1", -TOBRIN_FIELD_ANY, TOBRIN_FIELD_ANY, \
      "Specific fuel consumption sfc(P) = f0 P^2 + f1 P + f2, kg/kWh over delivered power P in kW.") \
    F(double, rpm_coef, [3], rpmCoef, "1", -TOBRIN_FIELD_ANY, TOBRIN_FIELD_ANY, \
      "Relative gas-generator speed over relative power, n(p) = r0 p^2 + r1 p + r2.") \
    F(double, rpm_power_divisor, , rpmPowerDivisor, "1", 1.0e-3, 1.0e3, \
      "The relative power is never less than the relative gas-generator speed divided by this.") \
    F(double, drag_coef0, , dragCoef0, "1", 0.0, 100.0, \
      "Airframe drag coefficient, airflow along body x.") \
    F(double, drag_coef90, , dragCoef90, "1", 0.0, 100.0, \
      "Airframe drag coefficient, airflow across body x.") \
    F(double, drag_area, , dragArea, "m^2", 0.0, 1.0e4, \
      "Reference area of the airframe drag.") \
    F(double, tail_pos_l, [3], tailPos_l, "m", -100.0, 100.0, \
      "Tail surfaces' point, body axes.") \
    F(double, h_stab_lift_factor, , hStabLiftFactor, "1", -100.0, 100.0, \
      "Horizontal stabiliser: factor on sin(angle of attack).") \
    F(double, v_stab_side_factor, , vStabSideFactor, "1", -100.0, 100.0, \
      "Fin: factor on sin(sideslip).") \
    F(double, h_stab_area, , hStabArea, "m^2", 0.0, 1.0e4, \
      "Horizontal stabiliser area.") \
    F(double, v_stab_area, , vStabArea, "m^2", 0.0, 1.0e4, \
      "Fin area.") \
    F(int32_t, rotor_scheme, , rotorScheme, "1", 0, 2, \
      "0 main and tail rotor, 1 balanced (no tail rotor), 2 tandem.") \
    F(double, rotor_pos_x, , rotorPosX, "m", -100.0, 100.0, \
      "Main rotor hub, body x.") \
    F(double, rotor_pos_y, , rotorPosY, "m", -100.0, 100.0, \
      "Main rotor hub, body y (z is 0).") \
    F(uint32_t, engines_num, , enginesNum, "1", 0, 64, \
      "Number of engines, 0..AIHelicopterFM::kMaxEngines; a model is not built from a record beyond that.") \
    F(double, apu_rpm_delay, , APU_RPM_Delay, "s", 0.0, 3600.0, \
      "Time from the start of the start sequence until the APU spins up.")

/* ---- read-outs: one landing-gear leg (AIGearPost / TobrinGearPostState) */
#define TOBRIN_GEAR_POST_STATE_FIELDS(F, P) \
    F(int, contact, , getContactFlag, get_contact_flag, "1", \
      "The wheel or skid touched the ground in the last step.") \
    F(double, normal_force, , getNormalForce, get_normal_force, "N", \
      "Strut force along the ground normal in the last step, >= 0; 0 in the air.") \
    F(double, force_l, [3], getForce_l, get_force_l, "N", \
      "Whole contact force (strut and tyre friction), body axes, acting at the strut top.") \
    F(double, pos_l, [3], getPos_l, get_pos_l, "m", \
      "Wheel contact point with the strut extended, body axes.") \
    F(double, strut_top_l, [3], getStrutTop_l, get_strut_top_l, "m", \
      "Upper strut end, body axes.") \
    F(double, strut_compression, , getStrutCompression, get_strut_compression, "1", \
      "0 extended .. 1 bottomed.") \
    F(double, relative_yaw, , getRelativeYaw, get_relative_yaw, "1", \
      "Wheel yaw as a fraction of its limit, -1..1, + to the left.") \
    F(double, wheel_rotation_phase, , getWheelRotationPhase, get_wheel_rotation_phase, "1", \
      "Fraction of a wheel turn, 0..1.") \
    F(double, wheel_radius, , getWheelRadius, get_wheel_radius, "m", \
      "Wheel radius; 0 or less: a skid.") \
    F(double, wheel_speed, , getWheelSpeed, get_wheel_speed, "m/s", \
      "Rim speed, + rolling forwards.") \
    F(double, wheel_integrity, , getWheelIntegrity, get_wheel_integrity, "1", \
      "1 intact, < 0.51 flat tyre, 0 wheel lost.") \
    F(int, wheel_brake, , getWheelBrake, get_wheel_brake, "1", \
      "The brake is applied.") \
    F(int, static_hold, , getStaticHold, get_static_hold, "1", \
      "The tyre is held by static friction.")

/* ---- read-outs: the main rotor system (AIRotor / TobrinRotorState) */
#define TOBRIN_ROTOR_STATE_FIELDS(F, P) \
    F(double, thrust, , getThrust, get_thrust, "N", \
      "Thrust along the shaft, + up (per rotor in tandem).") \
    F(double, flow_velocity, , getFlowVelocity, get_flow_velocity, "m/s", \
      "Induced velocity through the disc, signed like the thrust.") \
    F(double, omega, , getOmega, get_omega, "rad/s", \
      "Angular speed, >= 0.") \
    F(double, relative_rpm, , getRelativeRPM, get_relative_rpm, "1", \
      "Speed, 1 at nominal.") \
    F(double, torque, , getTorque, get_torque, "N m", \
      "Aerodynamic torque about the shaft in the last step, + resists the rotation.") \
    F(double, pitch, , getPitch, get_pitch, "rad", \
      "Collective blade pitch.") \
    F(double, shaft_power, , getShaftPower, get_shaft_power, "W", \
      "Power delivered to the shaft, >= 0.") \
    F(int, brake, , getBrake, get_brake, "1", \
      "The rotor brake is applied.") \
    F(int, blades_num, , getBladesNum, get_blades_num, "1", \
      "Number of blades.") \
    F(double, diam, , getDiam, get_diam, "m", \
      "Diameter.") \
    P(getOmegaSign, get_omega_sign, "1", \
      "Direction of rotation, -1 or +1.")

/* ---- read-outs: one engine (AITurboshaft / TobrinEngineState) */
#define TOBRIN_ENGINE_STATE_FIELDS(F, P) \
    F(double, power, , getPower, get_power, "W", \
      "Delivered shaft power, >= 0.") \
    F(double, fuel_flow, , getFuelFlow, get_fuel_flow, "kg/s", \
      "Fuel flow.") \
    F(double, relative_rpm, , getRelativeRPM, get_relative_rpm, "1", \
      "Gas-generator speed, 1 nominal, >= 0.") \
    F(int32_t, mode, , getMode, get_mode, "1", \
      "0 stopped, 1 running (governed), 2 starting.") \
    F(int, failed, , getFailed, get_failed, "1", \
      "Failed: held stopped.") \
    F(int, running, , getRunning, get_running, "1", \
      "Delivered power in the last step.") \
    F(double, throttle, , getThrottle, get_throttle, "1", \
      "Power lever, 0..1.") \
    F(double, table_temperature, , getTableTemperature, get_table_temperature, "K", \
      "Air temperature the power curve was last worked out for.")

/* ---- read-outs: the airframe aerodynamics (AIHAirplane / TobrinAirframeState) */
#define TOBRIN_AIRFRAME_STATE_FIELDS(F, P) \
    F(double, force_l, [3], getForce_l, get_force_l, "N", \
      "Force at the mass centre, body axes.") \
    F(double, moment_l, [3], getMoment_l, get_moment_l, "N m", \
      "Moment about the mass centre, body axes.") \
    F(double, wind_l, [3], getWind_l, get_wind_l, "m/s", \
      "Wind at the body, body axes.") \
    P(getTailPos_l, get_tail_pos_l, "m", \
      "Tail surfaces' point, body axes.")

/* clang-format on */

#endif /* TOBRIN_TOBRIN_FIELDS_H */
