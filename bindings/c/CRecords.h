// The C records and read-outs against the C++ ones, expanded from the field
// lists of Tobrin/tobrin_fields.h; shared by the C interface in libtobrin and
// the aircraft-file functions of libtobrin-files.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/Export.h"
#include "Tobrin/tobrin_c.h"

namespace tobrin_c {

using Vec = Math::Vector<3, double>;

inline Vec vec(const double v[3]) { return Vec(v[0], v[1], v[2]); }
inline void put(const Vec& v, double out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Copies a field of the same shape either way: scalars (a flag to an int,
// a float to a double), fixed arrays, and double[3] against a vector.
template <class A, class B>
void same(const A& from, B& to) {
    to = static_cast<B>(from);
}
template <class T, std::size_t N>
void same(const T (&from)[N], T (&to)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        same(from[i], to[i]);
}
inline void same(const double (&from)[3], Vec& to) { to = vec(from); }
inline void same(const Vec& from, double (&to)[3]) { put(from, to); }

#define TOBRIN_C_TO_CPP(c_type, name, c_dims, cpp_member, unit, min, max, doc) same(c.name, r.cpp_member);
#define TOBRIN_C_FROM_CPP(c_type, name, c_dims, cpp_member, unit, min, max, doc) same(r.cpp_member, c.name);

inline Karvex::Tobrin::AIAerodyneInit toCpp(const TobrinAerodyneInit& c) {
    Karvex::Tobrin::AIAerodyneInit r;
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_C_TO_CPP)
    return r;
}

inline Karvex::Tobrin::AIHelicopterInit toCpp(const TobrinHelicopterInit& c) {
    Karvex::Tobrin::AIHelicopterInit r;
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_C_TO_CPP)
    TOBRIN_HELICOPTER_INIT_FIELDS(TOBRIN_C_TO_CPP)
    return r;
}

inline void fromCpp(const Karvex::Tobrin::AIAerodyneInit& r, TobrinAerodyneInit& c) {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_C_FROM_CPP)
}

inline void fromCpp(const Karvex::Tobrin::AIHelicopterInit& r, TobrinHelicopterInit& c) {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_C_FROM_CPP)
    TOBRIN_HELICOPTER_INIT_FIELDS(TOBRIN_C_FROM_CPP)
}

#undef TOBRIN_C_TO_CPP
#undef TOBRIN_C_FROM_CPP

// A read-out struct filled from its part's getters.
#define TOBRIN_C_FILL(c_type, name, c_dims, cpp_getter, py_method, unit, doc) same(part.cpp_getter(), out.name);
#define TOBRIN_C_SKIP(cpp_getter, py_method, unit, doc)

template <class Part>
void fillGearPost(const Part& part, TobrinGearPostState& out) {
    TOBRIN_GEAR_POST_STATE_FIELDS(TOBRIN_C_FILL, TOBRIN_C_SKIP)
}
template <class Part>
void fillRotor(const Part& part, TobrinRotorState& out) {
    TOBRIN_ROTOR_STATE_FIELDS(TOBRIN_C_FILL, TOBRIN_C_SKIP)
}
template <class Part>
void fillEngine(const Part& part, TobrinEngineState& out) {
    TOBRIN_ENGINE_STATE_FIELDS(TOBRIN_C_FILL, TOBRIN_C_SKIP)
}
template <class Part>
void fillAirframe(const Part& part, TobrinAirframeState& out) {
    TOBRIN_AIRFRAME_STATE_FIELDS(TOBRIN_C_FILL, TOBRIN_C_SKIP)
}

#undef TOBRIN_C_FILL
#undef TOBRIN_C_SKIP

// Records a failure for tobrin_last_error() and returns its status; the
// companion library reports through it too, so that a C host reads every
// failure in one place.
TOBRIN_API TobrinStatus fail(TobrinStatus status, const char* what) noexcept;

// Runs f and maps what the library and the standard library can raise: a
// failed allocation, a record, file or argument refused with a standard
// exception (AircraftFileError is an invalid_argument), anything else.
template <class F>
TobrinStatus guarded(F&& f) noexcept {
    try {
        f();
        return TOBRIN_OK;
    } catch (const std::bad_alloc&) {
        return fail(TOBRIN_ERROR_NO_MEMORY, "out of memory");
    } catch (const std::logic_error& e) {  // invalid_argument, length_error, out_of_range, domain_error
        return fail(TOBRIN_ERROR_INVALID, e.what());
    } catch (const std::exception& e) {
        return fail(TOBRIN_ERROR_INTERNAL, e.what());
    } catch (...) {
        return fail(TOBRIN_ERROR_INTERNAL, "unknown exception");
    }
}

}  // namespace tobrin_c
