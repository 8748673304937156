// The field list against what is built from it: every C++ record member is
// in the list under its own name, the C structs keep the layout C hosts were
// built against, a distinct value in every field crosses C -> C++ and
// C++ -> C unchanged, and every read-out a C struct carries is its part's.
// (Python's side: bindings/python/tests/test_fields.py.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CRecords.h"
#include "Tobrin/AircraftFile.h"
#include "Tobrin/tobrin_files.h"
#include "common/DistinctRecords.h"
#include "common/Helicopters.h"

using namespace Karvex::Tobrin;
using Karvex::Tobrin::fields::FieldInfo;

namespace {

// The list's C name beside its C++ member's spelling.
#define TOBRIN_TEST_NAMES(c_type, name, c_dims, cpp_member, unit, min, max, doc) {#name, #cpp_member},
const std::vector<std::pair<std::string, std::string>> kRecordNames = {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_TEST_NAMES) TOBRIN_HELICOPTER_INIT_FIELDS(TOBRIN_TEST_NAMES)};
#undef TOBRIN_TEST_NAMES

// emptyMass, mainGearPos_l, APU_RPM_Delay -> emptymass, maingearposl, apurpmdelay
std::string folded(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '_')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Visits the C struct's fields as forEachField visits the C++ record's.
#define TOBRIN_TEST_VISIT_C(c_type, name, c_dims, cpp_member, unit, min, max, doc) \
    f(FieldInfo{#name, unit, min, max, doc}, c.name);
template <class F>
void forEachCField(TobrinHelicopterInit& c, F&& f) {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_TEST_VISIT_C)
    TOBRIN_HELICOPTER_INIT_FIELDS(TOBRIN_TEST_VISIT_C)
}
template <class F>
void forEachCField(TobrinAerodyneInit& c, F&& f) {
    TOBRIN_AERODYNE_INIT_FIELDS(TOBRIN_TEST_VISIT_C)
}
#undef TOBRIN_TEST_VISIT_C

template <class C>
C distinctC() {
    C c;
    std::memset(&c, 0, sizeof c);  // padding too, so that two structs compare bytewise
    if constexpr (std::is_same_v<C, TobrinHelicopterInit>)
        tobrin_helicopter_init_defaults(&c);
    else
        tobrin_aerodyne_init_defaults(&c);
    tobrin_test::DistinctFill fill;
    forEachCField(c, fill);
    return c;
}

using tobrin_test::expectSameBits;

// Where each listed member of a C++ record lies.
template <class R>
std::vector<std::pair<std::size_t, std::size_t>> listedBytes() {
    R r;
    const char* base = reinterpret_cast<const char*>(&r);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    fields::forEachField(r, [&](const FieldInfo&, auto& member) {
        spans.emplace_back(std::size_t(reinterpret_cast<const char*>(&member) - base), sizeof member);
    });
    std::sort(spans.begin(), spans.end());
    return spans;
}

}  // namespace

TEST(FieldList, EveryNameIsItsMembersName) {
    for (const auto& [c, cpp] : kRecordNames)
        EXPECT_EQ(folded(c), folded(cpp)) << c << " is listed against " << cpp;
    std::vector<std::string> names;
    for (const auto& n : kRecordNames)
        names.push_back(n.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name listed twice";
}

// A member added to a C++ record and not to the list leaves a hole in the
// listed bytes that padding cannot explain.
TEST(FieldList, EveryRecordMemberIsListed) {
    auto check = [](const auto& spans, std::size_t size, const char* record) {
        std::size_t end = 0;
        for (const auto& [offset, length] : spans) {
            EXPECT_LT(offset - end, alignof(double)) << record << ": unlisted bytes at " << end;
            end = offset + length;
        }
        EXPECT_LT(size - end, alignof(double)) << record << ": unlisted bytes at the end";
    };
    check(listedBytes<AIAerodyneInit>(), sizeof(AIAerodyneInit), "AIAerodyneInit");
    check(listedBytes<AIHelicopterInit>(), sizeof(AIHelicopterInit), "AIHelicopterInit");
}

// The layout C hosts were built against: sizes and a member in each stretch.
TEST(FieldList, CLayoutIsTheAbi) {
    static_assert(sizeof(TobrinAerodyneInit) == 128 && offsetof(TobrinAerodyneInit, moment_of_inertia) == 32 &&
                  offsetof(TobrinAerodyneInit, gear_type) == 120);
    static_assert(offsetof(TobrinHelicopterInit, blades_num) == 124 && offsetof(TobrinHelicopterInit, diam) == 128);
    static_assert(offsetof(TobrinHelicopterInit, power_table) == 200 &&
                  offsetof(TobrinHelicopterInit, rpm_power_divisor) == 344);
    static_assert(offsetof(TobrinHelicopterInit, rotor_scheme) == 432 &&
                  offsetof(TobrinHelicopterInit, engines_num) == 456 &&
                  offsetof(TobrinHelicopterInit, apu_rpm_delay) == 464 && sizeof(TobrinHelicopterInit) == 472);
    static_assert(sizeof(TobrinGearPostState) == 144 && offsetof(TobrinGearPostState, contact) == 4 &&
                  offsetof(TobrinGearPostState, static_hold) == 140);
    static_assert(sizeof(TobrinRotorState) == 72 && offsetof(TobrinRotorState, blades_num) == 60);
    static_assert(sizeof(TobrinEngineState) == 64 && offsetof(TobrinEngineState, mode) == 32 &&
                  offsetof(TobrinEngineState, table_temperature) == 56);
    static_assert(sizeof(TobrinAirframeState) == 72 && offsetof(TobrinAirframeState, wind_l) == 48);
    SUCCEED();
}

// C -> C++ through the C writer, C++ -> C through the C reader: a distinct
// value in every field arrives in the field of the same name.
TEST(FieldList, DistinctValuesCrossBetweenCAndCpp) {
    const auto heli = tobrin_test::distinctRecord<AIHelicopterInit>();
    const TobrinHelicopterInit c = distinctC<TobrinHelicopterInit>();
    std::vector<char> text(8192);
    size_t length = 0;
    ASSERT_EQ(tobrin_helicopter_init_write(&c, text.data(), text.size(), &length), TOBRIN_OK) << tobrin_last_error();
    expectSameBits(parseHelicopterInit(text.data()), heli);

    TobrinHelicopterInit back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(tobrin_helicopter_init_parse(toJson(heli).c_str(), &back), TOBRIN_OK) << tobrin_last_error();
    EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0);

    const auto aero = tobrin_test::distinctRecord<AIAerodyneInit>();
    const TobrinAerodyneInit a = distinctC<TobrinAerodyneInit>();
    TobrinAerodyneInit aBack;
    std::memset(&aBack, 0, sizeof aBack);
    ASSERT_EQ(tobrin_aerodyne_init_parse(toJson(aero).c_str(), &aBack), TOBRIN_OK) << tobrin_last_error();
    EXPECT_EQ(std::memcmp(&aBack, &a, sizeof a), 0);

    // And every value differs from the default, so none could pass by staying put.
    const auto defaults = tobrin_test::bitsOf(AIHelicopterInit());
    const auto distinct = tobrin_test::bitsOf(heli);
    for (std::size_t i = 0; i < defaults.size(); ++i)
        EXPECT_NE(defaults[i].bits, distinct[i].bits) << defaults[i].name;
}

// The model built from a C record with distinct values is the one built from
// the C++ record: it flies the same (rotor, engines, gear and airframe all
// take part in a hover).
TEST(FieldList, CRecordBuildsTheSameModel) {
    AIHelicopterInit r;
    r.emptyMass = 6800.0;
    r.bladesNum = 5;
    r.powerTable[2][2] = 2600.0;
    r.tailPos_l = Math::Vector<3, double>(-5.5, 0.2, 0.0);
    r.APU_RPM_Delay = 1.5;
    TobrinHelicopterInit c;
    tobrin_c::fromCpp(r, c);
    TobrinHelicopter* h = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(&c, &h), TOBRIN_OK);
    AIHelicopterFM cpp(r);
    const double pos[3] = {0.0, 30.0, 0.0}, vel[3] = {2.0, 0.0, 0.0};
    tobrin_aerodyne_init_air_start(tobrin_helicopter_as_aerodyne(h), pos, vel, 0.3f, 0.0f, 0.0f);
    cpp.initAirStart(Math::Vector<3, double>(0.0, 30.0, 0.0), Math::Vector<3, double>(2.0, 0.0, 0.0), 0.3f, 0.0f, 0.0f);
    for (int i = 0; i < 300; ++i) {
        tobrin_aerodyne_set_stick_x(tobrin_helicopter_as_aerodyne(h), 0.1);
        cpp.setStickX(0.1);
        tobrin_aerodyne_simulate(tobrin_helicopter_as_aerodyne(h), 1.0 / 60.0);
        cpp.simulate(1.0 / 60.0);
    }
    double p[3];
    tobrin_aerodyne_get_position(tobrin_helicopter_as_aerodyne(h), p);
    EXPECT_EQ(p[0], cpp.getPosition().x);
    EXPECT_EQ(p[1], cpp.getPosition().y);
    tobrin_helicopter_destroy(h);
}

// Every read-out member of the C structs holds its part's getter, for a
// helicopter in a state where most of them are non-zero and distinct: the C
// model and a C++ one given the same calls (which fly the same bits).
TEST(FieldList, CReadOutsAreTheParts) {
    TobrinHelicopter* h = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &h), TOBRIN_OK);
    TobrinAerodyne* a = tobrin_helicopter_as_aerodyne(h);
    AIHelicopterFM m;
    using V = Math::Vector<3, double>;
    const double pos[3] = {0.0, 2.6, 0.0}, vel[3] = {1.0, 0.0, 0.3};
    const double up[3] = {0.0, 1.0, 0.0}, still[3] = {0.0, 0.0, 0.0};
    const double wind[3] = {3.0, 0.0, -2.0};
    tobrin_atmosphere_set_wind(wind);
    tobrin_aerodyne_set_fuel(a, 600.0);
    m.setFuel(600.0);
    tobrin_aerodyne_init_hot_start(a, pos, 0.2f, vel);
    m.initHotStart(V(0.0, 2.6, 0.0), 0.2f, V(1.0, 0.0, 0.3));
    tobrin_aerodyne_set_surface_prop(a, 0.0, up, still, still, 0.0f, 0.0f);
    m.setSurfaceProp(0.0, V(0.0, 1.0, 0.0), V(), V(), 0.0f, 0.0f);
    tobrin_aerodyne_set_structure_if(a, 85, 0.4);  // a flat right main tyre
    m.setStructureIF(85, 0.4);
    tobrin_aerodyne_set_wheel_brake(a, 1);
    m.setWheelBrakeOnOff(true);
    tobrin_aerodyne_set_throttle(a, 0.3);
    m.setThrottle(0.3);
    tobrin_aerodyne_set_stick_z(a, 0.2);
    m.setStickZ(0.2);
    tobrin_aerodyne_simulate(a, 2.0);
    m.simulate(2.0);
    tobrin_atmosphere_set_wind(still);

    using tobrin_c::Vec;
    auto expectIs = [](auto c, auto cpp, const char* name) {
        if constexpr (std::is_same_v<decltype(cpp), Vec>) {
            EXPECT_TRUE(c[0] == cpp.x && c[1] == cpp.y && c[2] == cpp.z) << name;
        } else {
            EXPECT_EQ(c, static_cast<decltype(c)>(cpp)) << name;
        }
    };
#define TOBRIN_TEST_READOUT(c_type, name, c_dims, cpp_getter, py_method, unit, doc) \
    expectIs(out.name, part.cpp_getter(), #name);
#define TOBRIN_TEST_PYTHON_ONLY(cpp_getter, py_method, unit, doc)
    for (int i = 0; i < 5; ++i) {
        TobrinGearPostState out;
        ASSERT_EQ(tobrin_aerodyne_get_gear_post(a, i, &out), TOBRIN_OK);
        ASSERT_EQ(out.present != 0, m.getGearPost(i) != nullptr) << i;
        if (!out.present)
            continue;
        const AIGearPost& part = *m.getGearPost(i);
        TOBRIN_GEAR_POST_STATE_FIELDS(TOBRIN_TEST_READOUT, TOBRIN_TEST_PYTHON_ONLY)
    }
    for (int i = 1; i <= 2; ++i) {
        TobrinEngineState out;
        ASSERT_EQ(tobrin_helicopter_get_engine(h, i, &out), TOBRIN_OK);
        ASSERT_TRUE(out.present);
        const AITurboshaft& part = *m.getEngine(i);
        TOBRIN_ENGINE_STATE_FIELDS(TOBRIN_TEST_READOUT, TOBRIN_TEST_PYTHON_ONLY)
    }
    {
        TobrinRotorState out;
        ASSERT_EQ(tobrin_helicopter_get_rotor(h, &out), TOBRIN_OK);
        const AIRotor& part = *m.getRotor();
        TOBRIN_ROTOR_STATE_FIELDS(TOBRIN_TEST_READOUT, TOBRIN_TEST_PYTHON_ONLY)
        EXPECT_GT(out.thrust, 0.0);
        EXPECT_GT(out.shaft_power, 0.0);
    }
    {
        TobrinAirframeState out;
        ASSERT_EQ(tobrin_helicopter_get_airframe(h, &out), TOBRIN_OK);
        const AIHAirplane& part = *m.getAirframe();
        TOBRIN_AIRFRAME_STATE_FIELDS(TOBRIN_TEST_READOUT, TOBRIN_TEST_PYTHON_ONLY)
        EXPECT_NE(out.wind_l[0], 0.0);
    }
#undef TOBRIN_TEST_READOUT
#undef TOBRIN_TEST_PYTHON_ONLY
    // The flat tyre, the brake and the wind show, so the fields are not all zero.
    TobrinGearPostState right;
    tobrin_aerodyne_get_gear_post(a, 2, &right);
    EXPECT_EQ(right.wheel_integrity, 0.4);
    EXPECT_EQ(right.wheel_brake, 1);
    EXPECT_GT(right.normal_force, 0.0);
    tobrin_helicopter_destroy(h);
}

// The counts' bounds are the model's own limits, and the defaults lie within
// every field's bounds (else the written defaults would not read back).
TEST(FieldList, BoundsAreTheModelsLimits) {
    AIHelicopterInit r;
    fields::forEachField(r, [](const FieldInfo& f, auto&) {
        if (std::string(f.name) == "blades_num") {
            EXPECT_EQ(f.min, 0.0);
            EXPECT_EQ(f.max, double(AIHelicopterFM::kMaxBlades));
        }
        if (std::string(f.name) == "engines_num") {
            EXPECT_EQ(f.max, double(AIHelicopterFM::kMaxEngines));
        }
    });
    EXPECT_NO_THROW(parseHelicopterInit(toJson(AIHelicopterInit())));
    EXPECT_NO_THROW(parseAerodyneInit(toJson(AIAerodyneInit())));
}
