/* The C interface of the flight models, for hosts that are not written in C++
 * (C itself, and C#, Rust, Zig or Swift through their C foreign-function
 * interfaces). Plain C11; part of libtobrin.so.
 *
 * - Models are opaque handles. A helicopter is also an aerodyne: every
 *   tobrin_aerodyne_* function takes tobrin_helicopter_as_aerodyne(h) and then
 *   acts as the helicopter's own operation (its starts, surface, damage and
 *   engine speeds included).
 * - Records are plain structs; fill them with the *_init_defaults function
 *   first, then change what differs. Vectors are double[3] (x, y, z).
 * - Functions that can fail return a TobrinStatus; tobrin_last_error() then
 *   says why, for the calling thread. Getters of one number return it and give
 *   0 for a NULL handle (recording TOBRIN_ERROR_NULL). Nothing unwinds into
 *   the caller: every entry point catches whatever the library raises.
 * - Every handle carries its kind, checked before anything else: a handle of
 *   another kind (a plain aerodyne given to a tobrin_helicopter_* function,
 *   a fleet's aircraft given to a destroy function, a helicopter fleet to an
 *   aerodyne fleet's function) is refused with TOBRIN_ERROR_INVALID, and
 *   nothing is touched; a function that returns nothing records the status
 *   for tobrin_last_status(). A pointer that is no handle at all, or one
 *   already destroyed, cannot be told apart: that is undefined, as in C.
 * - Values are handled as the C++ models handle them: setters clamp, an index
 *   out of range reads 0, a NaN or negative time step is ignored.
 *
 * Units and axes as everywhere in the library: SI (m, s, kg, N, rad); world
 * axes x and z horizontal, y up; body axes x forward, y up, z right. Yaw is
 * about world y, + turns the nose from +x toward -z (to the left); pitch + is
 * nose up, roll + is right side down.
 *
 * Threads: a model must not be used from two threads at once; different
 * models may run on different threads. */
#ifndef TOBRIN_TOBRIN_C_H
#define TOBRIN_TOBRIN_C_H

#include <stddef.h>
#include <stdint.h>

#include "Tobrin/tobrin_fields.h"

#if defined(_WIN32)
#define TOBRIN_C_API
#else
#define TOBRIN_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- errors */

typedef enum TobrinStatus {
    TOBRIN_OK = 0,
    TOBRIN_ERROR_NULL = 1,      /* a required pointer was NULL */
    TOBRIN_ERROR_INVALID = 2,   /* an argument, record or handle the library refuses */
    TOBRIN_ERROR_NO_MEMORY = 3, /* an allocation failed */
    TOBRIN_ERROR_INTERNAL = 4   /* anything else the library raised */
} TobrinStatus;

/* Message of the last failed call on this thread ("" if none has failed). */
TOBRIN_C_API const char* tobrin_last_error(void);
/* Status of the last failed call on this thread (TOBRIN_OK if none has failed). */
TOBRIN_C_API TobrinStatus tobrin_last_status(void);
/* Forgets the thread's last failure. */
TOBRIN_C_API void tobrin_clear_error(void);
/* A fixed English name for a status. */
TOBRIN_C_API const char* tobrin_status_string(TobrinStatus status);

/* ---- records */

/* The record fields, each with its unit, bounds and doc, are listed once in
 * Tobrin/tobrin_fields.h; each struct holds its lists' fields in their order,
 * one member per field (`c_type name c_dims;`, e.g. double
 * moment_of_inertia[3], double power_table[4][3], int32_t gear_type). */
#define TOBRIN_C_RECORD_MEMBER(c_type, name, c_dims, cpp_member, unit, min, max, doc) c_type name c_dims;

/* Parameters of an aerodyne (a rigid body on three or four gear legs):
 * mass, inertia, gear geometry. */
typedef struct TobrinAerodyneInit {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_C_RECORD_MEMBER)
} TobrinAerodyneInit;

/* Parameters of a helicopter: the aerodyne's fields, then rotor, engine (every
 * engine is built from this one record), airframe and the helicopter's own. */
typedef struct TobrinHelicopterInit {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_C_RECORD_MEMBER)
    TOBRIN_HELICOPTER_INIT_FIELDS(TOBRIN_C_RECORD_MEMBER)
} TobrinHelicopterInit;

/* The library's defaults (a 10 t aerodyne; a 7 t twin-engined helicopter). */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_init_defaults(TobrinAerodyneInit* init);
TOBRIN_C_API TobrinStatus tobrin_helicopter_init_defaults(TobrinHelicopterInit* init);

/* ---- handles */

typedef struct TobrinAerodyne TobrinAerodyne;
typedef struct TobrinHelicopter TobrinHelicopter;
typedef struct TobrinAtmosphere TobrinAtmosphere;

/* Freeze states of tobrin_aerodyne_set_freeze. */
enum {
    TOBRIN_FREEZE_NONE = 0,   /* runs normally */
    TOBRIN_FREEZE_MOTION = 1, /* controls and fuel mass follow; no force, no motion */
    TOBRIN_FREEZE_ALL = 2     /* the step does nothing */
};

/* init NULL takes the defaults; step is the first step's length, s (0.006 if
 * not positive and finite). *out is NULL after a failure. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_create(const TobrinAerodyneInit* init, double step, TobrinAerodyne** out);
/* An independent copy of a model (a helicopter is copied as a helicopter). */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_copy(const TobrinAerodyne* model, TobrinAerodyne** out);
/* Destroys a model of either kind made by a create or copy function; NULL is
 * ignored; a fleet's aircraft is refused (TOBRIN_ERROR_INVALID). */
TOBRIN_C_API void tobrin_aerodyne_destroy(TobrinAerodyne* model);
/* Loads a record again (mass, inertia, gear; position and attitude reset).
 * A helicopter refuses it with TOBRIN_ERROR_INVALID: use tobrin_helicopter_reinit. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_reinit(TobrinAerodyne* model, const TobrinAerodyneInit* init);

TOBRIN_C_API TobrinStatus tobrin_helicopter_create(const TobrinHelicopterInit* init, TobrinHelicopter** out);
TOBRIN_C_API TobrinStatus tobrin_helicopter_copy(const TobrinHelicopter* model, TobrinHelicopter** out);
/* Destroys a helicopter; a plain aerodyne or a fleet's aircraft is refused. */
TOBRIN_C_API void tobrin_helicopter_destroy(TobrinHelicopter* model);
/* Re-initialises the whole helicopter from a record. */
TOBRIN_C_API TobrinStatus tobrin_helicopter_reinit(TobrinHelicopter* model, const TobrinHelicopterInit* init);
/* The helicopter as an aerodyne, for the tobrin_aerodyne_* functions (NULL for
 * NULL; NULL and TOBRIN_ERROR_INVALID for a handle that is no helicopter). */
TOBRIN_C_API TobrinAerodyne* tobrin_helicopter_as_aerodyne(TobrinHelicopter* model);
TOBRIN_C_API const TobrinAerodyne* tobrin_helicopter_as_const_aerodyne(const TobrinHelicopter* model);
/* The aerodyne as a helicopter if it is one, else NULL (a handle that is no
 * model at all also records TOBRIN_ERROR_INVALID). */
TOBRIN_C_API TobrinHelicopter* tobrin_aerodyne_as_helicopter(TobrinAerodyne* model);

/* ---- the atmosphere a model reads (see the atmosphere section below)
 *
 * Every model reads the built-in atmosphere until it is pointed at another
 * one, a whole helicopter at once. A copy reads its source's. */

/* Points the model at an atmosphere (tobrin_atmosphere_builtin() for the
 * built-in one). The atmosphere then cannot be destroyed until every model
 * pointed at it is destroyed (its fleet with it) or pointed elsewhere. Not
 * while another thread steps the model. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_atmosphere(TobrinAerodyne* model, TobrinAtmosphere* atmosphere);
/* The atmosphere the model reads; NULL (with TOBRIN_ERROR_INVALID) for one a
 * C++ host set outside this interface. */
TOBRIN_C_API TobrinAtmosphere* tobrin_aerodyne_get_atmosphere(const TobrinAerodyne* model);

/* ---- placement (pos: body origin, world, m; vel: world, m/s; angles rad) */

/* Sets position, velocity and attitude; the rest of the state is kept. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_position_state(TobrinAerodyne* model, const double pos[3],
                                                             const double vel[3], float yaw, float pitch, float roll);
/* In the air at the given attitude (a helicopter with engines and rotor running). */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_init_air_start(TobrinAerodyne* model, const double pos[3],
                                                         const double vel[3], float yaw, float pitch, float roll);
/* On the gear, engines running (note the order: position, yaw, velocity). */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_init_hot_start(TobrinAerodyne* model, const double pos[3], float yaw,
                                                         const double vel[3]);
/* On the gear, everything off, rotor brake on. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_init_cold_start(TobrinAerodyne* model, const double pos[3], float yaw,
                                                          const double vel[3]);

/* ---- ground, damage, power */

/* The ground under the aircraft: world height (m), normal (world), velocity
 * (world, m/s), and a turn at surface_yaw_rate (rad/s, + turns +x toward -z)
 * about the vertical through centre_w (x and z used). surface_yaw is carried. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_surface_prop(TobrinAerodyne* model, double height, const double normal[3],
                                                           const double velocity[3], const double centre_w[3],
                                                           float surface_yaw_rate, float surface_yaw);
/* Damage to a structure element: integrity 1 intact, 0 destroyed. On a
 * helicopter 11, 12 engines; 55 tail; 63 rotor; 64..81 blades; 83 support, 84
 * and 85 main wheels. Nothing on a plain aerodyne. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_structure_if(TobrinAerodyne* model, int element, double integrity);
/* Helicopter: begins the start sequence / shuts everything down. Nothing on a plain aerodyne. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_start(TobrinAerodyne* model);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_stop(TobrinAerodyne* model);

/* ---- freeze, load, controls */

TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_freeze(TobrinAerodyne* model, int state); /* 0..2, else INVALID */
TOBRIN_C_API int tobrin_aerodyne_get_freeze(const TobrinAerodyne* model);
/* Adds mass kg (negative removes) at point_l (body axes, m); (99999.9, 99999.9,
 * 99999.9) means the current mass centre. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_payload(TobrinAerodyne* model, double mass, const double point_l[3]);
/* kg on board, limited to 0..1e6 (AIAerodyneFM::kMaxFuel; negative gives 0); NaN is ignored */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_fuel(TobrinAerodyne* model, double fuel);
TOBRIN_C_API double tobrin_aerodyne_get_fuel(const TobrinAerodyne* model);                /* kg */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_stick_x(TobrinAerodyne* model, double x);   /* -1..1, + nose up */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_stick_z(TobrinAerodyne* model, double z);   /* -1..1, + to the right */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_rudder(TobrinAerodyne* model, double r);    /* -1..1, + nose right */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_throttle(TobrinAerodyne* model, double t);  /* 0..1; collective */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_wheel_brake(TobrinAerodyne* model, int on); /* main-leg brakes */
/* Steering of the support leg or legs, -1..1 (clamped), + nose to the right, lagged like the other
 * controls; a castoring leg (every helicopter's) ignores it. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_set_steering(TobrinAerodyne* model, double s);
TOBRIN_C_API double tobrin_aerodyne_get_steering(const TobrinAerodyne* model);     /* the command, -1..1 */
TOBRIN_C_API double tobrin_aerodyne_get_steering_pos(const TobrinAerodyne* model); /* the wheel, -1..1, + right */

/* ---- time */

/* Advances by dt seconds in whole steps (0.006 s near the ground, 0.02 s
 * higher up); the remainder carries over to the next call. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_simulate(TobrinAerodyne* model, double dt);

/* ---- read-back */

TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_position(const TobrinAerodyne* model, double out[3]); /* world, m */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_time_position(const TobrinAerodyne* model,
                                                            double out[3]);                           /* extrapolated */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_velocity_w(const TobrinAerodyne* model, double out[3]); /* m/s */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_velocity_l(const TobrinAerodyne* model, double out[3]); /* body */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_rotate_speed_w(const TobrinAerodyne* model, double out[3]); /* rad/s */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_rotate_speed_l(const TobrinAerodyne* model, double out[3]); /* body */
/* Orientation, row i = body axis i in world axes (single precision as in the model). */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_orientation(const TobrinAerodyne* model, float out[3][3]);
/* Load factor in body axes, g: (0, 1, 0) at rest on level ground. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_calc_g_factor(const TobrinAerodyne* model, double out[3]);
TOBRIN_C_API double tobrin_aerodyne_get_yaw(const TobrinAerodyne* model);   /* rad */
TOBRIN_C_API double tobrin_aerodyne_get_pitch(const TobrinAerodyne* model); /* rad, -pi/2..pi/2 */
TOBRIN_C_API double tobrin_aerodyne_get_roll(const TobrinAerodyne* model);  /* rad */
/* Angle of attack (air from below +) and sideslip (motion toward body +z +), rad. */
TOBRIN_C_API double tobrin_aerodyne_get_common_aoa(TobrinAerodyne* model);
TOBRIN_C_API double tobrin_aerodyne_get_common_aos(TobrinAerodyne* model);
/* Lagged control positions: stick and pedals -1..1, throttle 0..1. */
TOBRIN_C_API double tobrin_aerodyne_get_stick_x_pos(const TobrinAerodyne* model);
TOBRIN_C_API double tobrin_aerodyne_get_stick_z_pos(const TobrinAerodyne* model);
TOBRIN_C_API double tobrin_aerodyne_get_rudder_pos(const TobrinAerodyne* model);
TOBRIN_C_API double tobrin_aerodyne_get_throttle_pos(const TobrinAerodyne* model);
/* Engine speed relative to nominal: 0 the APU (-1 while started, not yet
 * turning), 1..n the engines; any other index 0 (always 0 on a plain aerodyne). */
TOBRIN_C_API double tobrin_aerodyne_get_engine_relative_rpm(const TobrinAerodyne* model, int engine);
/* Gear index 0 support, 1 left main, 2 right main; any other index 0. */
TOBRIN_C_API double tobrin_aerodyne_get_strut_compression(const TobrinAerodyne* model, int gear);    /* 0..1 */
TOBRIN_C_API double tobrin_aerodyne_get_wheel_rotation_phase(const TobrinAerodyne* model, int gear); /* 0..1 */
TOBRIN_C_API double tobrin_aerodyne_get_support_gear_post_relative_yaw(const TobrinAerodyne* model); /* -1..1 */
/* 1 if the aircraft can roll on its wheels. */
TOBRIN_C_API int tobrin_aerodyne_is_ground_mobility(const TobrinAerodyne* model);

/* ---- read-outs of the parts (a snapshot as of the call) */

/* The read-outs' fields are listed in Tobrin/tobrin_fields.h too, with
 * their units and docs; methods only Python has are left out here. Flags
 * are int (0 or 1). */
#define TOBRIN_C_STATE_MEMBER(c_type, name, c_dims, cpp_getter, py_method, unit, doc) c_type name c_dims;
#define TOBRIN_C_PYTHON_ONLY(cpp_getter, py_method, unit, doc)

/* One landing-gear leg. */
typedef struct TobrinGearPostState {
    int present; /* 0: the aircraft has no such leg, the rest is zero */
    TOBRIN_GEAR_POST_STATE_FIELDS(TOBRIN_C_STATE_MEMBER, TOBRIN_C_PYTHON_ONLY)
} TobrinGearPostState;

/* Leg 0 support (of a pair the one at z = -|z|), 1 left main, 2 right main, 3
 * the second support leg of a pair, on a helicopter 4 the tail skid. Any other
 * index, or a leg the aircraft does not have, gives present = 0 and TOBRIN_OK. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_gear_post(const TobrinAerodyne* model, int index,
                                                        TobrinGearPostState* out);
/* The sums the last completed step integrated, gravity included: force in
 * world axes, N (about zero at rest, the weight in free fall); moment about the
 * mass centre in body axes, N m. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_last_force_w(const TobrinAerodyne* model, double out[3]);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_get_last_moment_l(const TobrinAerodyne* model, double out[3]);
TOBRIN_C_API double tobrin_aerodyne_get_mass(const TobrinAerodyne* model); /* kg, fuel and payload included */

/* The main rotor system. */
typedef struct TobrinRotorState {
    TOBRIN_ROTOR_STATE_FIELDS(TOBRIN_C_STATE_MEMBER, TOBRIN_C_PYTHON_ONLY)
} TobrinRotorState;

/* One engine. */
typedef struct TobrinEngineState {
    int present; /* 0: no engine with that index, the rest is zero */
    TOBRIN_ENGINE_STATE_FIELDS(TOBRIN_C_STATE_MEMBER, TOBRIN_C_PYTHON_ONLY)
} TobrinEngineState;

/* The airframe aerodynamics. */
typedef struct TobrinAirframeState {
    TOBRIN_AIRFRAME_STATE_FIELDS(TOBRIN_C_STATE_MEMBER, TOBRIN_C_PYTHON_ONLY)
} TobrinAirframeState;

TOBRIN_C_API TobrinStatus tobrin_helicopter_get_rotor(const TobrinHelicopter* model, TobrinRotorState* out);
/* Engine 1..n as tobrin_aerodyne_get_engine_relative_rpm counts them; any
 * other index gives present = 0 and TOBRIN_OK. */
TOBRIN_C_API TobrinStatus tobrin_helicopter_get_engine(const TobrinHelicopter* model, int index,
                                                       TobrinEngineState* out);
TOBRIN_C_API TobrinStatus tobrin_helicopter_get_airframe(const TobrinHelicopter* model, TobrinAirframeState* out);
/* Thrust the rotor system applied in the last step along its tilted disc, N,
 * integrity and tandem included; + lifts. */
TOBRIN_C_API double tobrin_helicopter_get_rotor_thrust(const TobrinHelicopter* model);
TOBRIN_C_API int tobrin_helicopter_is_starting(const TobrinHelicopter* model); /* a start sequence runs */
TOBRIN_C_API int tobrin_helicopter_get_apu_on(const TobrinHelicopter* model);
TOBRIN_C_API double tobrin_helicopter_get_apu_relative_rpm(const TobrinHelicopter* model); /* 0..1 */

/* ---- helicopter */

TOBRIN_C_API TobrinStatus tobrin_helicopter_set_rotor_fixed(TobrinHelicopter* model, int fixed);
TOBRIN_C_API int tobrin_helicopter_get_rotor_fixed(const TobrinHelicopter* model);
TOBRIN_C_API TobrinStatus tobrin_helicopter_set_pedal_fade(TobrinHelicopter* model, int on);
TOBRIN_C_API int tobrin_helicopter_get_pedal_fade(const TobrinHelicopter* model);
TOBRIN_C_API double tobrin_helicopter_get_rotor_rpm(const TobrinHelicopter* model);          /* rev/min */
TOBRIN_C_API double tobrin_helicopter_get_rotor_relative_rpm(const TobrinHelicopter* model); /* 1 nominal */
TOBRIN_C_API double tobrin_helicopter_get_rotor_phase(const TobrinHelicopter* model);        /* rad, [0, 2pi) */
TOBRIN_C_API double tobrin_helicopter_get_flow_velocity(const TobrinHelicopter* model);      /* m/s */
TOBRIN_C_API int tobrin_helicopter_get_elec_power(const TobrinHelicopter* model);
TOBRIN_C_API unsigned tobrin_helicopter_get_engines_num(const TobrinHelicopter* model);
TOBRIN_C_API unsigned tobrin_helicopter_get_engines_safe_num(const TobrinHelicopter* model);
TOBRIN_C_API double tobrin_helicopter_get_apu_rpm_delay(const TobrinHelicopter* model); /* s */
TOBRIN_C_API double tobrin_helicopter_get_rotor_if(const TobrinHelicopter* model);      /* mean blade integrity */
TOBRIN_C_API int tobrin_helicopter_get_tail_broken(const TobrinHelicopter* model);

/* ---- snapshots: a model's whole state as bytes (docs/state-format.md), and
 * the model made again from them, bit for bit, in this process or another,
 * on any machine. A helicopter is saved as a helicopter through either handle.
 *
 * save_state writes the snapshot into buffer and its size into *size (which
 * must not be NULL). A NULL buffer asks for the size alone (TOBRIN_OK); a
 * buffer smaller than the snapshot gets nothing written, *size the size
 * needed, and TOBRIN_ERROR_INVALID. Saving changes nothing in the model and
 * gives the same bytes each time. It allocates nothing.
 *
 * restore_state makes the model what the snapshot says, rebuilding its parts
 * where the snapshot's record has others (blade or engine counts); the model
 * keeps its atmosphere. Bytes it refuses (empty, cut short or too long,
 * corrupted, not a snapshot, a newer format, a helicopter's given to a plain
 * aerodyne or the reverse) give TOBRIN_ERROR_INVALID with the reason in
 * tobrin_last_error(), and leave the model exactly as it was. */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_save_state(const TobrinAerodyne* model, void* buffer, size_t capacity,
                                                     size_t* size);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_restore_state(TobrinAerodyne* model, const void* data, size_t size);
TOBRIN_C_API TobrinStatus tobrin_helicopter_save_state(const TobrinHelicopter* model, void* buffer, size_t capacity,
                                                       size_t* size);
TOBRIN_C_API TobrinStatus tobrin_helicopter_restore_state(TobrinHelicopter* model, const void* data, size_t size);

/* ---- the built-in standard atmosphere, which every model reads unless it is
 * pointed at another (tobrin_aerodyne_set_atmosphere). Changes reach every
 * model that reads it at once; not while another thread steps such a model. */

/* Each setter refuses a NaN or an infinity with TOBRIN_ERROR_INVALID and
 * changes nothing; finite values are limited as said. */
/* Temperature difference from the standard day, K (+15 for ISA+15), limited to +-100 K. */
TOBRIN_C_API TobrinStatus tobrin_atmosphere_set_temperature_offset(double kelvin);
/* Constant wind, world axes, m/s, the way the air moves; a speed above 100 m/s
 * is limited to it in the same direction. */
TOBRIN_C_API TobrinStatus tobrin_atmosphere_set_wind(const double wind_w[3]);
/* Wind growing with height above ground: wind_w (h / reference_height)^exponent,
 * never faster than 100 m/s; wind_w limited as above, reference_height (m) not
 * positive gives 10, above 10000 gives 10000; exponent not positive gives 0,
 * above 1 gives 1. */
TOBRIN_C_API TobrinStatus tobrin_atmosphere_set_wind_profile(const double wind_w[3], double reference_height,
                                                             double exponent);
/* Pressure (Pa), temperature (K), speed of sound (m/s) and density (kg/m^3) at a
 * world point; any output pointer may be NULL. */
TOBRIN_C_API TobrinStatus tobrin_atmosphere_get_air_state(const double point_w[3], double* pressure,
                                                          double* temperature, double* sound_speed, double* density);

/* ---- atmospheres of their own: standard atmospheres, each with its own
 * temperature offset and wind, for models pointed at them with
 * tobrin_aerodyne_set_atmosphere (a cold day for one group, a gusty one for
 * another). The *_of functions are the ones above on a given atmosphere;
 * tobrin_atmosphere_builtin() is the one those change. As there, a
 * non-finite value is refused with TOBRIN_ERROR_INVALID and the rest is
 * limited. Not while a model that reads the atmosphere is stepped on another
 * thread. */

/* A new standard atmosphere: standard day, no wind. */
TOBRIN_C_API TobrinStatus tobrin_atmosphere_create(TobrinAtmosphere** out);
/* Refused (TOBRIN_ERROR_INVALID, nothing freed) while a model still reads it,
 * and for the built-in one; NULL is ignored. */
TOBRIN_C_API void tobrin_atmosphere_destroy(TobrinAtmosphere* atmosphere);
/* The built-in atmosphere, which lives as long as the program. */
TOBRIN_C_API TobrinAtmosphere* tobrin_atmosphere_builtin(void);
TOBRIN_C_API TobrinStatus tobrin_atmosphere_set_temperature_offset_of(TobrinAtmosphere* atmosphere, double kelvin);
TOBRIN_C_API TobrinStatus tobrin_atmosphere_set_wind_of(TobrinAtmosphere* atmosphere, const double wind_w[3]);
TOBRIN_C_API TobrinStatus tobrin_atmosphere_set_wind_profile_of(TobrinAtmosphere* atmosphere, const double wind_w[3],
                                                                double reference_height, double exponent);
TOBRIN_C_API TobrinStatus tobrin_atmosphere_get_air_state_of(const TobrinAtmosphere* atmosphere,
                                                             const double point_w[3], double* pressure,
                                                             double* temperature, double* sound_speed,
                                                             double* density);

/* ---- fleets: N models owned and stepped together, driven through arrays
 *
 * Arrays hold one value per aircraft (n doubles) or one vector per aircraft
 * (3 n doubles, x, y, z of aircraft i at [3i], [3i+1], [3i+2]: a C array
 * double[n][3]). A NULL array leaves that input as it is or takes the
 * default the call names. Aircraft i evolves bit for bit as a lone model
 * given the same calls in the same order, whatever the number of threads.
 * simulate spreads the fleet over `threads` threads (0: one per core, at most
 * TOBRIN_MAX_THREADS, more is TOBRIN_ERROR_INVALID) that are started once and
 * kept. A fleet is driven from one thread at a time: a call made while
 * another runs on the same fleet (from another thread) is refused with
 * TOBRIN_ERROR_INVALID before it touches anything. */

/* The most threads a fleet's simulate takes, as tobrin-sim's --threads. */
#define TOBRIN_MAX_THREADS 1024

typedef struct TobrinHelicopterFleet TobrinHelicopterFleet;
typedef struct TobrinAerodyneFleet TobrinAerodyneFleet;

/* n models built from the record (NULL: the defaults). */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_create(size_t n, const TobrinHelicopterInit* init,
                                                         TobrinHelicopterFleet** out);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_create(size_t n, const TobrinAerodyneInit* init, double step,
                                                       TobrinAerodyneFleet** out);
TOBRIN_C_API void tobrin_helicopter_fleet_destroy(TobrinHelicopterFleet* fleet); /* NULL is ignored */
TOBRIN_C_API void tobrin_aerodyne_fleet_destroy(TobrinAerodyneFleet* fleet);
TOBRIN_C_API size_t tobrin_helicopter_fleet_size(const TobrinHelicopterFleet* fleet);
TOBRIN_C_API size_t tobrin_aerodyne_fleet_size(const TobrinAerodyneFleet* fleet);
/* Aircraft i, owned by the fleet (valid until the fleet is destroyed; a
 * destroy function refuses it; not to be used while simulate runs), or NULL
 * for i out of range. */
TOBRIN_C_API TobrinHelicopter* tobrin_helicopter_fleet_model(TobrinHelicopterFleet* fleet, size_t i);
TOBRIN_C_API TobrinAerodyne* tobrin_aerodyne_fleet_model(TobrinAerodyneFleet* fleet, size_t i);

/* helicopter fleets; fuel: n values, kg, each as tobrin_aerodyne_set_fuel takes it */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_set_fuel(TobrinHelicopterFleet* fleet, const double* fuel);
/* positions 3n, m (NULL: where each is); yaws n, rad (NULL: 0); velocities 3n, m/s (NULL: at rest) */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_init_hot_start(TobrinHelicopterFleet* fleet, const double* positions,
                                                                 const double* yaws, const double* velocities);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_init_cold_start(TobrinHelicopterFleet* fleet, const double* positions,
                                                                  const double* yaws, const double* velocities);
/* n values each, clamped by the models; NULL leaves that control as it is */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_set_controls(TobrinHelicopterFleet* fleet, const double* stick_x,
                                                               const double* stick_z, const double* rudder,
                                                               const double* throttle);
/* heights n, m (NULL: 0); unit normals 3n (NULL: level); velocities 3n, m/s (NULL: still) */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_set_surface(TobrinHelicopterFleet* fleet, const double* heights,
                                                              const double* normals, const double* velocities);
/* dt: the host's frame, s; threads 0: one per core, 1..TOBRIN_MAX_THREADS */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_simulate(TobrinHelicopterFleet* fleet, double dt, unsigned threads);
/* into out: positions 3n (m), velocities 3n (m/s), attitudes 3n (yaw, pitch, roll, rad) */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_positions(const TobrinHelicopterFleet* fleet, double* out);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_velocities(const TobrinHelicopterFleet* fleet, double* out);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_attitudes(const TobrinHelicopterFleet* fleet, double* out);

/* aerodyne fleets; fuel: n values, kg, each as tobrin_aerodyne_set_fuel takes it */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_set_fuel(TobrinAerodyneFleet* fleet, const double* fuel);
/* positions 3n, m (NULL: where each is); yaws n, rad (NULL: 0); velocities 3n, m/s (NULL: at rest) */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_init_hot_start(TobrinAerodyneFleet* fleet, const double* positions,
                                                               const double* yaws, const double* velocities);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_init_cold_start(TobrinAerodyneFleet* fleet, const double* positions,
                                                                const double* yaws, const double* velocities);
/* n values each, clamped by the models; NULL leaves that control as it is */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_set_controls(TobrinAerodyneFleet* fleet, const double* stick_x,
                                                             const double* stick_z, const double* rudder,
                                                             const double* throttle);
/* heights n, m (NULL: 0); unit normals 3n (NULL: level); velocities 3n, m/s (NULL: still) */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_set_surface(TobrinAerodyneFleet* fleet, const double* heights,
                                                            const double* normals, const double* velocities);
/* dt: the host's frame, s; threads 0: one per core, 1..TOBRIN_MAX_THREADS */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_simulate(TobrinAerodyneFleet* fleet, double dt, unsigned threads);
/* into out: positions 3n (m), velocities 3n (m/s), attitudes 3n (yaw, pitch, roll, rad) */
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_positions(const TobrinAerodyneFleet* fleet, double* out);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_velocities(const TobrinAerodyneFleet* fleet, double* out);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_attitudes(const TobrinAerodyneFleet* fleet, double* out);
/* Rotor speed of each helicopter into out (n values, 1 nominal). */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_rotor_relative_rpm(const TobrinHelicopterFleet* fleet, double* out);

/* Snapshots of a whole fleet, as for a single model: save_state (a NULL buffer
 * asks for the size) and restore_state, which takes only a snapshot of a fleet
 * of the same kind and size and leaves every aircraft as it was otherwise. */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_save_state(const TobrinHelicopterFleet* fleet, void* buffer,
                                                             size_t capacity, size_t* size);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_restore_state(TobrinHelicopterFleet* fleet, const void* data,
                                                                size_t size);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_save_state(const TobrinAerodyneFleet* fleet, void* buffer,
                                                           size_t capacity, size_t* size);
TOBRIN_C_API TobrinStatus tobrin_aerodyne_fleet_restore_state(TobrinAerodyneFleet* fleet, const void* data,
                                                              size_t size);

/* ---- pilots: computer pilots that fly a model to goals (HelicopterPilot,
 * TaxiPilot in C++). Give a goal whenever you like; call *_fly before each
 * simulate of the model with the same dt. World axes (y up), m, m/s, rad
 * (headings as the models' yaw). A goal with a NaN or an infinity in it (or a
 * speed not above 0) is refused with TOBRIN_ERROR_INVALID and the goal flown
 * stays. */

typedef struct TobrinHelicopterPilot TobrinHelicopterPilot;
typedef struct TobrinTaxiPilot TobrinTaxiPilot;

typedef enum TobrinPilotMode {
    TOBRIN_PILOT_IDLE = 0,        /* no goal yet: the controls are left alone */
    TOBRIN_PILOT_TAKING_OFF = 1,  /* lifting off to a height over the ground */
    TOBRIN_PILOT_HOVERING = 2,    /* going to a point and holding it */
    TOBRIN_PILOT_CRUISING = 3,    /* flying to a point at a ground speed */
    TOBRIN_PILOT_LANDING = 4,     /* approaching and touching down on a point */
    TOBRIN_PILOT_LANDED = 5       /* on the ground, collective down, brakes on */
} TobrinPilotMode;

TOBRIN_C_API TobrinStatus tobrin_helicopter_pilot_create(TobrinHelicopterPilot** out);
TOBRIN_C_API void tobrin_helicopter_pilot_destroy(TobrinHelicopterPilot* pilot); /* NULL is ignored */
/* lift off and hold `height` m of gear height over the ground below */
TOBRIN_C_API TobrinStatus tobrin_helicopter_pilot_take_off(TobrinHelicopterPilot* pilot, double height);
TOBRIN_C_API TobrinStatus tobrin_helicopter_pilot_hover(TobrinHelicopterPilot* pilot, const double position[3],
                                                        double yaw);
/* fly there at `speed` m/s over the ground, ending in a hover there */
TOBRIN_C_API TobrinStatus tobrin_helicopter_pilot_fly_to(TobrinHelicopterPilot* pilot, const double position[3],
                                                         double speed);
/* touch down on the surface point, nose at yaw; velocity: the point's (a
 * moving deck), NULL for a still point; may be called every frame */
TOBRIN_C_API TobrinStatus tobrin_helicopter_pilot_land(TobrinHelicopterPilot* pilot, const double point[3], double yaw,
                                                       const double velocity[3]);
TOBRIN_C_API TobrinStatus tobrin_helicopter_pilot_stop(TobrinHelicopterPilot* pilot);
TOBRIN_C_API TobrinStatus tobrin_helicopter_pilot_fly(TobrinHelicopterPilot* pilot, TobrinHelicopter* model, double dt);
/* TOBRIN_PILOT_IDLE for NULL */
TOBRIN_C_API TobrinPilotMode tobrin_helicopter_pilot_mode(const TobrinHelicopterPilot* pilot);
/* 1: the goal reached and held (or landed with every leg loaded); 0 otherwise or for NULL */
TOBRIN_C_API int tobrin_helicopter_pilot_arrived(const TobrinHelicopterPilot* pilot);

TOBRIN_C_API TobrinStatus tobrin_taxi_pilot_create(TobrinTaxiPilot** out);
TOBRIN_C_API void tobrin_taxi_pilot_destroy(TobrinTaxiPilot* pilot); /* NULL is ignored */
/* drive to the point (x, z) at `speed` m/s and stop on it */
TOBRIN_C_API TobrinStatus tobrin_taxi_pilot_taxi_to(TobrinTaxiPilot* pilot, const double point[3], double speed);
TOBRIN_C_API TobrinStatus tobrin_taxi_pilot_stop(TobrinTaxiPilot* pilot);
TOBRIN_C_API TobrinStatus tobrin_taxi_pilot_fly(TobrinTaxiPilot* pilot, TobrinAerodyne* model, double dt);
TOBRIN_C_API int tobrin_taxi_pilot_arrived(const TobrinTaxiPilot* pilot);

/* Aircraft i's pilot, owned by the fleet (valid until the fleet is destroyed;
 * a destroy function refuses it), or NULL for i out of range. Once a
 * host has asked for one, every fleet simulate flies each pilot with a goal
 * right before its aircraft's step, bit for bit as a lone pilot. */
TOBRIN_C_API TobrinHelicopterPilot* tobrin_helicopter_fleet_pilot(TobrinHelicopterFleet* fleet, size_t i);
TOBRIN_C_API TobrinTaxiPilot* tobrin_aerodyne_fleet_pilot(TobrinAerodyneFleet* fleet, size_t i);
/* Goals for every helicopter of the fleet: heights n; positions and points
 * 3n; yaws n (NULL: 0); speeds n; velocities 3n (NULL: still). Every value
 * is checked first: one refused fails the call and no goal changes. */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_take_off(TobrinHelicopterFleet* fleet, const double* heights);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_hover(TobrinHelicopterFleet* fleet, const double* positions,
                                                        const double* yaws);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_fly_to(TobrinHelicopterFleet* fleet, const double* positions,
                                                         const double* speeds);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_land(TobrinHelicopterFleet* fleet, const double* points,
                                                       const double* yaws, const double* velocities);
/* into out, n values: arrived 0 or 1; modes as TobrinPilotMode */
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_arrived(const TobrinHelicopterFleet* fleet, uint8_t* out);
TOBRIN_C_API TobrinStatus tobrin_helicopter_fleet_pilot_modes(const TobrinHelicopterFleet* fleet, int32_t* out);

#ifdef __cplusplus
}
#endif

#endif /* TOBRIN_TOBRIN_C_H */
