// The record fields of Tobrin/tobrin_fields.h as C++ sees them: a visit of
// every field of a record, in list order, with its name, unit, bounds and
// doc. The bindings, the aircraft files and the tests are built on it, so a
// field added to the list needs no edit in any of them.
#pragma once

#include <type_traits>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/tobrin_fields.h"

namespace Karvex {
namespace Tobrin {
namespace fields {

struct FieldInfo {
    const char* name;  // C member, Python attribute, aircraft-file key
    const char* unit;  // "1" for a pure number
    double min;        // bounds of every number in the field, both included
    double max;
    const char* doc;  // one line
};

constexpr double kAny = TOBRIN_FIELD_ANY;

template <class R>
constexpr bool isHelicopterRecord = std::is_base_of_v<AIHelicopterInit, std::remove_const_t<R>>;

#define TOBRIN_FIELD_VISIT(c_type, name, c_dims, cpp_member, unit, min, max, doc) \
    f(FieldInfo{#name, unit, min, max, doc}, record.cpp_member);
#define TOBRIN_FIELD_POINTER(c_type, name, c_dims, cpp_member, unit, min, max, doc) \
    f(FieldInfo{#name, unit, min, max, doc}, &Record::cpp_member);

// f(info, member) for every field of an AIAerodyneInit or AIHelicopterInit
// (const or not), member being a reference to the record's member.
template <class R, class F>
void forEachField(R& record, F&& f) {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_FIELD_VISIT)
    if constexpr (isHelicopterRecord<R>) {
        TOBRIN_HELICOPTER_INIT_FIELDS(TOBRIN_FIELD_VISIT)
    }
}

// f(info, &Record::member) for every field of Record (whose own or base member
// it is), for bindings that need member pointers.
template <class Record, class F>
void forEachFieldPointer(F&& f) {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_FIELD_POINTER)
    if constexpr (isHelicopterRecord<Record>) {
        TOBRIN_HELICOPTER_INIT_FIELDS(TOBRIN_FIELD_POINTER)
    }
}

#undef TOBRIN_FIELD_VISIT
#undef TOBRIN_FIELD_POINTER

// Every number a member holds, in row order: f(double&) (or const double&)
// for a double, each component of a vector, each entry of a table; integer
// members are not numbers here (they have no components).
template <class T, class F>
void forEachNumber(T& member, F&& f) {
    using U = std::remove_const_t<T>;
    if constexpr (std::is_array_v<U>) {
        for (auto& row : member)
            forEachNumber(row, f);
    } else if constexpr (std::is_same_v<U, Math::Vector<3, double>>) {
        f(member.x);
        f(member.y);
        f(member.z);
    } else {
        static_assert(std::is_same_v<U, double>, "a record field is an integer, a double, a vector or a table");
        f(member);
    }
}

}  // namespace fields
}  // namespace Tobrin
}  // namespace Karvex
