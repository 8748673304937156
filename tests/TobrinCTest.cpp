// The C interface: records map field for field, a model driven through C
// flies bit for bit as the C++ model given the same calls, and every failure
// comes back as a status with a message instead of an exception.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Halvek/Atmosphere.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/HelicopterPilot.h"
#include "Tobrin/tobrin_c.h"
#include "common/Helicopters.h"

using Karvex::Tobrin::AIAerodyneFM;
using Karvex::Tobrin::AIAerodyneInit;
using Karvex::Tobrin::AIHelicopterFM;
using Karvex::Tobrin::AIHelicopterInit;
using Vec = Math::Vector<3, double>;

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectSame(const Vec& cpp, const double c[3]) {
    EXPECT_TRUE(sameBits(cpp.x, c[0]) && sameBits(cpp.y, c[1]) && sameBits(cpp.z, c[2]))
        << cpp.x << " " << cpp.y << " " << cpp.z << " against " << c[0] << " " << c[1] << " " << c[2];
}

}  // namespace

TEST(TobrinC, DefaultsAreTheLibrarysRecords) {
    TobrinHelicopterInit c;
    std::memset(&c, 0xff, sizeof c);
    ASSERT_EQ(tobrin_helicopter_init_defaults(&c), TOBRIN_OK);
    const AIHelicopterInit r;
    EXPECT_EQ(c.empty_mass, 7000.0);  // the helicopter's own, not the aerodyne's 10 t
    EXPECT_EQ(c.blades_num, r.bladesNum);
    EXPECT_EQ(c.engines_num, r.enginesNum);
    EXPECT_EQ(c.power_table[3][2], r.powerTable[3][2]);
    EXPECT_EQ(c.rpm_coef[0], r.rpmCoef[0]);
    expectSame(r.mainGearPos_l, c.main_gear_pos_l);
    expectSame(r.tailPos_l, c.tail_pos_l);
    EXPECT_EQ(c.apu_rpm_delay, r.APU_RPM_Delay);

    TobrinAerodyneInit a;
    ASSERT_EQ(tobrin_aerodyne_init_defaults(&a), TOBRIN_OK);
    EXPECT_EQ(a.empty_mass, AIAerodyneInit().emptyMass);
    expectSame(AIAerodyneInit().supportGearPos_l, a.support_gear_pos_l);
}

// A changed record and a cold start with the start sequence, through C and
// through C++: the same bits after 80 s (rotor brake off at 65 s).
TEST(TobrinC, HelicopterFliesAsTheCppModel) {
    TobrinHelicopterInit c;
    tobrin_helicopter_init_defaults(&c);
    c.empty_mass = 6500.0;
    c.blades_num = 5;
    c.power_limit[1] = 1500.0;
    c.power_table[2][1] = -300.0;
    c.tail_pos_l[0] = -5.5;
    c.engines_num = 3;
    c.moment_of_inertia[1] = 30000.0;
    AIHelicopterInit r;
    r.emptyMass = 6500.0;
    r.bladesNum = 5;
    r.powerLimit[1] = 1500.0;
    r.powerTable[2][1] = -300.0;
    r.tailPos_l.x = -5.5;
    r.enginesNum = 3;
    r.momentOfInertia.y = 30000.0;

    TobrinHelicopter* h = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(&c, &h), TOBRIN_OK);
    TobrinAerodyne* a = tobrin_helicopter_as_aerodyne(h);
    AIHelicopterFM m(r);
    const double pos[3] = {0.0, TobrinTest::restingOriginHeight(r, 0.0), 0.0}, zero[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    tobrin_aerodyne_set_fuel(a, 900.0);
    tobrin_aerodyne_init_cold_start(a, pos, 0.3f, zero);
    tobrin_aerodyne_start(a);
    m.setFuel(900.0);
    m.initColdStart(Vec(pos[0], pos[1], pos[2]), 0.3f, Vec());
    m.start();
    for (int i = 0; i < 60 * 80; ++i) {
        tobrin_aerodyne_set_surface_prop(a, 0.0, up, zero, zero, 0.0f, 0.0f);
        tobrin_aerodyne_set_throttle(a, 0.1);
        tobrin_aerodyne_set_wheel_brake(a, 1);
        ASSERT_EQ(tobrin_aerodyne_simulate(a, 1.0 / 60), TOBRIN_OK);
        TobrinTest::levelGround(m);
        m.setThrottle(0.1);
        m.setWheelBrakeOnOff(true);
        m.simulate(1.0 / 60);
    }
    double p[3], v[3], w[3];
    tobrin_aerodyne_get_position(a, p);
    tobrin_aerodyne_get_velocity_w(a, v);
    tobrin_aerodyne_get_rotate_speed_w(a, w);
    expectSame(m.getPosition(), p);
    expectSame(m.getVelocity_w(), v);
    expectSame(m.getRotateSpeed_w(), w);
    EXPECT_GT(m.getRotorRelativeRPM(), 0.05);  // the sequence got the rotor going: the comparison means something
    EXPECT_TRUE(sameBits(tobrin_helicopter_get_rotor_relative_rpm(h), m.getRotorRelativeRPM()));
    EXPECT_TRUE(sameBits(tobrin_aerodyne_get_engine_relative_rpm(a, 3), m.getEngineRelativeRPM(3)));
    EXPECT_EQ(tobrin_helicopter_get_engines_num(h), 3u);
    EXPECT_TRUE(sameBits(tobrin_aerodyne_get_fuel(a), m.getFuel()));

    // A copy is a helicopter of its own: it flies on while the original stays.
    TobrinAerodyne* copy = nullptr;
    ASSERT_EQ(tobrin_aerodyne_copy(a, &copy), TOBRIN_OK);
    ASSERT_NE(tobrin_aerodyne_as_helicopter(copy), nullptr);
    tobrin_aerodyne_simulate(copy, 1.0);
    double q[3];
    tobrin_aerodyne_get_position(a, q);
    expectSame(m.getPosition(), q);
    tobrin_aerodyne_destroy(copy);
    tobrin_helicopter_destroy(h);
}

TEST(TobrinC, FailuresComeBackAsStatuses) {
    tobrin_clear_error();
    TobrinHelicopterInit c;
    tobrin_helicopter_init_defaults(&c);
    c.blades_num = -1;  // a bad record, not a failed allocation
    TobrinHelicopter* h = reinterpret_cast<TobrinHelicopter*>(&c);
    EXPECT_EQ(tobrin_helicopter_create(&c, &h), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_STREQ(tobrin_last_error(), "blades_num: a negative number of blades");

    const double v[3] = {0, 0, 0};
    EXPECT_EQ(tobrin_aerodyne_simulate(nullptr, 0.1), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_aerodyne_get_yaw(nullptr), 0.0);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_aerodyne_init_defaults(nullptr), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_aerodyne_create(nullptr, 0.006, nullptr), TOBRIN_ERROR_NULL);
    tobrin_aerodyne_destroy(nullptr);
    tobrin_helicopter_destroy(nullptr);

    ASSERT_EQ(tobrin_helicopter_create(nullptr, &h), TOBRIN_OK);
    TobrinAerodyne* a = tobrin_helicopter_as_aerodyne(h);
    EXPECT_EQ(tobrin_aerodyne_init_hot_start(a, nullptr, 0.0f, v), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_aerodyne_set_freeze(a, 3), TOBRIN_ERROR_INVALID);
    TobrinAerodyneInit ar;
    tobrin_aerodyne_init_defaults(&ar);
    EXPECT_EQ(tobrin_aerodyne_reinit(a, &ar), TOBRIN_ERROR_INVALID);  // would leave half a helicopter
    EXPECT_EQ(tobrin_helicopter_reinit(h, &c), TOBRIN_ERROR_INVALID);
    // Clamped and ignored as in C++: an out-of-range command, a NaN time step, an unknown gear.
    EXPECT_EQ(tobrin_aerodyne_set_stick_x(a, 7.0), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_simulate(a, 0.0 / 0.0), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_get_strut_compression(a, 9), 0.0);
    tobrin_aerodyne_simulate(a, 5.0);
    EXPECT_GT(tobrin_aerodyne_get_stick_x_pos(a), 0.999);  // heading for the clamped 1, not for 7
    EXPECT_LE(tobrin_aerodyne_get_stick_x_pos(a), 1.0);
    tobrin_helicopter_destroy(h);

    TobrinAerodyne* plain = nullptr;
    ASSERT_EQ(tobrin_aerodyne_create(nullptr, 0.006, &plain), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_as_helicopter(plain), nullptr);
    EXPECT_EQ(tobrin_aerodyne_reinit(plain, &ar), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_set_steering(plain, -3.0), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_get_steering(plain), -1.0);
    tobrin_aerodyne_destroy(plain);
}

// The read-outs through C, against physics: an aerodyne standing on level
// ground carries its weight on its legs, and the last step's force is about zero.
TEST(TobrinC, ReadOutsCarryTheWeightAtRest) {
    TobrinAerodyne* a = nullptr;
    ASSERT_EQ(tobrin_aerodyne_create(nullptr, 0.006, &a), TOBRIN_OK);
    const double pos[3] = {0.0, TobrinTest::restingOriginHeight(AIAerodyneInit(), 0.0), 0.0}, zero[3] = {0, 0, 0},
                 up[3] = {0, 1, 0};
    tobrin_aerodyne_init_hot_start(a, pos, 0.0f, zero);
    for (int i = 0; i < 600; ++i) {
        tobrin_aerodyne_set_surface_prop(a, 0.0, up, zero, zero, 0.0f, 0.0f);
        tobrin_aerodyne_simulate(a, 1.0 / 60);
    }
    const double weight = tobrin_aerodyne_get_mass(a) * 9.81;
    double carried = 0.0;
    for (int index = 0; index <= 3; ++index) {
        TobrinGearPostState g;
        ASSERT_EQ(tobrin_aerodyne_get_gear_post(a, index, &g), TOBRIN_OK);
        EXPECT_EQ(g.present, index < 3) << index;  // one support leg: no index 3
        carried += g.normal_force;
    }
    EXPECT_NEAR(carried, weight, 0.01 * weight);
    double f[3];
    tobrin_aerodyne_get_last_force_w(a, f);
    EXPECT_NEAR(f[1], 0.0, 0.01 * weight);
    TobrinGearPostState none;
    none.present = 7;
    EXPECT_EQ(tobrin_aerodyne_get_gear_post(a, 9, &none), TOBRIN_OK);
    EXPECT_EQ(none.present, 0);
    EXPECT_EQ(tobrin_aerodyne_get_gear_post(a, 0, nullptr), TOBRIN_ERROR_NULL);
    tobrin_aerodyne_destroy(a);

    TobrinHelicopter* h = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &h), TOBRIN_OK);
    TobrinEngineState e;
    EXPECT_EQ(tobrin_helicopter_get_engine(h, 0, &e), TOBRIN_OK);  // 0 is the APU, not an engine
    EXPECT_EQ(e.present, 0);
    EXPECT_EQ(tobrin_helicopter_get_engine(h, 2, &e), TOBRIN_OK);
    EXPECT_EQ(e.present, 1);
    TobrinRotorState r;
    EXPECT_EQ(tobrin_helicopter_get_rotor(h, &r), TOBRIN_OK);
    EXPECT_EQ(r.blades_num, 6);
    tobrin_helicopter_destroy(h);
}

// A fleet through C: the same bits as lone models given the same calls, on
// two threads; NULL arrays take their documented defaults.
TEST(TobrinC, FleetFliesAsLoneModels) {
    const std::size_t n = 3;
    TobrinHelicopterFleet* fleet = nullptr;
    ASSERT_EQ(tobrin_helicopter_fleet_create(n, nullptr, &fleet), TOBRIN_OK);
    ASSERT_EQ(tobrin_helicopter_fleet_size(fleet), n);
    const double positions[n][3] = {{0.0, 1.82, 0.0}, {30.0, 1.82, 0.0}, {60.0, 1.9, 5.0}};
    const double yaws[n] = {0.0, 0.5, -1.0}, fuel[n] = {500.0, 700.0, 900.0};
    const double throttle[n] = {0.35, 0.4, 0.45}, stickX[n] = {0.0, 0.1, -0.1};
    tobrin_helicopter_fleet_set_fuel(fleet, fuel);
    ASSERT_EQ(tobrin_helicopter_fleet_init_hot_start(fleet, &positions[0][0], yaws, nullptr), TOBRIN_OK);
    for (int k = 0; k < 60 * 4; ++k) {
        tobrin_helicopter_fleet_set_surface(fleet, nullptr, nullptr, nullptr);  // level, still, at 0
        tobrin_helicopter_fleet_set_controls(fleet, stickX, nullptr, nullptr, throttle);
        ASSERT_EQ(tobrin_helicopter_fleet_simulate(fleet, 1.0 / 60, 2), TOBRIN_OK);
    }
    double out[n][3], rpm[n];
    tobrin_helicopter_fleet_positions(fleet, &out[0][0]);
    tobrin_helicopter_fleet_rotor_relative_rpm(fleet, rpm);
    for (std::size_t i = 0; i < n; ++i) {
        AIHelicopterFM m;
        m.setFuel(fuel[i]);
        m.initHotStart(Vec(positions[i][0], positions[i][1], positions[i][2]), float(yaws[i]), Vec());
        for (int k = 0; k < 60 * 4; ++k) {
            TobrinTest::levelGround(m);
            m.setStickX(stickX[i]);
            m.setThrottle(throttle[i]);
            m.simulate(1.0 / 60);
        }
        expectSame(m.getPosition(), out[i]);
        EXPECT_TRUE(sameBits(m.getRotorRelativeRPM(), rpm[i]));
        double p[3];
        tobrin_aerodyne_get_position(tobrin_helicopter_as_aerodyne(tobrin_helicopter_fleet_model(fleet, i)), p);
        expectSame(m.getPosition(), p);
    }
    EXPECT_GT(out[2][1], 3.0);  // the one with the most collective lifted off
    EXPECT_EQ(tobrin_helicopter_fleet_model(fleet, n), nullptr);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_helicopter_fleet_positions(fleet, nullptr), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_helicopter_fleet_simulate(nullptr, 0.1, 1), TOBRIN_ERROR_NULL);
    tobrin_helicopter_fleet_destroy(fleet);

    TobrinAerodyneFleet* planes = nullptr;
    ASSERT_EQ(tobrin_aerodyne_fleet_create(2, nullptr, 0.006, &planes), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_fleet_simulate(planes, 0.5, 1), TOBRIN_OK);
    EXPECT_NE(tobrin_aerodyne_fleet_model(planes, 1), nullptr);
    tobrin_aerodyne_fleet_destroy(planes);
}

// The fleet's two ground starts are the models' own: cold leaves engines and
// rotor stopped with the rotor brake on, hot has them running.
TEST(TobrinC, FleetColdStartIsCold) {
    const double positions[2][3] = {{0.0, 1.82, 0.0}, {30.0, 1.82, 0.0}};
    for (const bool cold : {true, false}) {
        TobrinHelicopterFleet* fleet = nullptr;
        ASSERT_EQ(tobrin_helicopter_fleet_create(2, nullptr, &fleet), TOBRIN_OK);
        const double fuel[2] = {500.0, 500.0};
        tobrin_helicopter_fleet_set_fuel(fleet, fuel);
        auto start = cold ? tobrin_helicopter_fleet_init_cold_start : tobrin_helicopter_fleet_init_hot_start;
        ASSERT_EQ(start(fleet, &positions[0][0], nullptr, nullptr), TOBRIN_OK);
        tobrin_helicopter_fleet_set_surface(fleet, nullptr, nullptr, nullptr);
        ASSERT_EQ(tobrin_helicopter_fleet_simulate(fleet, 1.0, 1), TOBRIN_OK);
        double rpm[2];
        tobrin_helicopter_fleet_rotor_relative_rpm(fleet, rpm);
        for (std::size_t i = 0; i < 2; ++i) {
            TobrinHelicopter* h = tobrin_helicopter_fleet_model(fleet, i);
            TobrinRotorState rotor;
            tobrin_helicopter_get_rotor(h, &rotor);
            TobrinEngineState engine;
            tobrin_helicopter_get_engine(h, 1, &engine);
            if (cold)
                EXPECT_EQ(rpm[i], 0.0);
            else
                EXPECT_GT(rpm[i], 0.85);
            EXPECT_EQ(rotor.brake, cold ? 1 : 0) << (cold ? "cold" : "hot");
            EXPECT_EQ(engine.mode, cold ? 0 : 1) << (cold ? "cold" : "hot");
        }
        tobrin_helicopter_fleet_destroy(fleet);
    }
}

TEST(TobrinC, AtmosphereIsTheOneTheModelsRead) {
    const double origin[3] = {0.0, 0.0, 0.0};
    tobrin_atmosphere_set_temperature_offset(15.0);
    double t = 0.0, rho = 0.0;
    ASSERT_EQ(tobrin_atmosphere_get_air_state(origin, nullptr, &t, nullptr, &rho), TOBRIN_OK);
    tobrin_atmosphere_set_temperature_offset(0.0);
    EXPECT_DOUBLE_EQ(t, 288.15 + 15.0);
    EXPECT_NEAR(rho, 101325.0 / (287.05 * t), 1e-3 * rho);  // the gas law at standard pressure
    EXPECT_EQ(sAtmosphere->getWindVelocity(Vec(0, 100, 0), 100.0).z, 0.0);
    const double wind[3] = {0.0, 0.0, 4.0};
    ASSERT_EQ(tobrin_atmosphere_set_wind(wind), TOBRIN_OK);
    EXPECT_EQ(sAtmosphere->getWindVelocity(Vec(0, 100, 0), 100.0).z, 4.0);
    const double calm[3] = {0.0, 0.0, 0.0};
    tobrin_atmosphere_set_wind(calm);
    EXPECT_EQ(tobrin_atmosphere_set_wind(nullptr), TOBRIN_ERROR_NULL);
}

// Snapshots through C: the size asked for with a NULL buffer, a buffer too
// small refused with the size it needs, a restored copy flying on with the
// same bits, bad bytes refused with the model unchanged; fleets alike.
TEST(TobrinC, SnapshotsRestoreAndRefuse) {
    TobrinHelicopter* h = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &h), TOBRIN_OK);
    const double pos[3] = {0.0, 1.82, 0.0}, still[3] = {0.0, 0.0, 0.0}, up[3] = {0.0, 1.0, 0.0};
    TobrinAerodyne* ha = tobrin_helicopter_as_aerodyne(h);
    tobrin_aerodyne_set_fuel(ha, 600.0);
    tobrin_aerodyne_init_hot_start(ha, pos, 0.0f, still);
    tobrin_aerodyne_set_throttle(ha, 0.5);
    tobrin_aerodyne_set_surface_prop(ha, 0.0, up, still, still, 0.0f, 0.0f);
    tobrin_aerodyne_simulate(ha, 2.0);

    size_t size = 0;
    ASSERT_EQ(tobrin_helicopter_save_state(h, nullptr, 0, &size), TOBRIN_OK);
    ASSERT_GT(size, 100u);
    std::vector<unsigned char> small(size - 1), state(size);
    size_t got = 0;
    EXPECT_EQ(tobrin_helicopter_save_state(h, small.data(), small.size(), &got), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(got, size);
    ASSERT_EQ(tobrin_aerodyne_save_state(ha, state.data(), state.size(), &got), TOBRIN_OK);
    EXPECT_EQ(got, size);
    EXPECT_EQ(tobrin_helicopter_save_state(h, state.data(), state.size(), nullptr), TOBRIN_ERROR_NULL);

    TobrinHelicopter* copy = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &copy), TOBRIN_OK);
    ASSERT_EQ(tobrin_helicopter_restore_state(copy, state.data(), state.size()), TOBRIN_OK);
    TobrinAerodyne* ca = tobrin_helicopter_as_aerodyne(copy);
    for (TobrinAerodyne* m : {ha, ca}) {
        tobrin_aerodyne_set_surface_prop(m, 0.0, up, still, still, 0.0f, 0.0f);
        tobrin_aerodyne_simulate(m, 3.0);
    }
    double a[3], b[3];
    tobrin_aerodyne_get_position(ha, a);
    tobrin_aerodyne_get_position(ca, b);
    expectSame(Vec(a[0], a[1], a[2]), b);
    EXPECT_GT(a[1], 2.0) << "it lifted off";

    // Refused: the aerodyne's kind, cut short, no data; the model unchanged.
    TobrinAerodyne* plane = nullptr;
    ASSERT_EQ(tobrin_aerodyne_create(nullptr, 0.006, &plane), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_restore_state(plane, state.data(), state.size()), TOBRIN_ERROR_INVALID);
    EXPECT_NE(std::strstr(tobrin_last_error(), "helicopter"), nullptr) << tobrin_last_error();
    EXPECT_EQ(tobrin_helicopter_restore_state(copy, state.data(), state.size() - 1), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_helicopter_restore_state(copy, nullptr, 0), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_helicopter_restore_state(nullptr, state.data(), state.size()), TOBRIN_ERROR_NULL);
    tobrin_aerodyne_get_position(ca, b);
    expectSame(Vec(a[0], a[1], a[2]), b);

    TobrinHelicopterFleet* fleet = nullptr;
    TobrinHelicopterFleet* other = nullptr;
    ASSERT_EQ(tobrin_helicopter_fleet_create(2, nullptr, &fleet), TOBRIN_OK);
    ASSERT_EQ(tobrin_helicopter_fleet_create(2, nullptr, &other), TOBRIN_OK);
    tobrin_helicopter_fleet_simulate(fleet, 0.5, 1);
    ASSERT_EQ(tobrin_helicopter_fleet_save_state(fleet, nullptr, 0, &size), TOBRIN_OK);
    std::vector<unsigned char> fs(size);
    ASSERT_EQ(tobrin_helicopter_fleet_save_state(fleet, fs.data(), fs.size(), &got), TOBRIN_OK);
    ASSERT_EQ(tobrin_helicopter_fleet_restore_state(other, fs.data(), fs.size()), TOBRIN_OK);
    std::vector<unsigned char> again(size);
    ASSERT_EQ(tobrin_helicopter_fleet_save_state(other, again.data(), again.size(), &got), TOBRIN_OK);
    EXPECT_EQ(again, fs);
    TobrinAerodyneFleet* planes = nullptr;
    ASSERT_EQ(tobrin_aerodyne_fleet_create(2, nullptr, 0.006, &planes), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_fleet_restore_state(planes, fs.data(), fs.size()), TOBRIN_ERROR_INVALID);
    ASSERT_EQ(tobrin_aerodyne_fleet_save_state(planes, nullptr, 0, &size), TOBRIN_OK);
    std::vector<unsigned char> ps(size);
    ASSERT_EQ(tobrin_aerodyne_fleet_save_state(planes, ps.data(), ps.size(), &got), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_fleet_restore_state(planes, ps.data(), ps.size()), TOBRIN_OK);

    tobrin_aerodyne_fleet_destroy(planes);
    tobrin_helicopter_fleet_destroy(other);
    tobrin_helicopter_fleet_destroy(fleet);
    tobrin_aerodyne_destroy(plane);
    tobrin_helicopter_destroy(copy);
    tobrin_helicopter_destroy(h);
}

// A record beyond the counts is a bad record, named by its field and bound,
// whether it builds a model, re-initialises one or builds a fleet.
TEST(TobrinC, RefusedRecordsNameTheFieldAndItsBound) {
    const struct {
        int32_t blades;
        uint32_t engines;
        const char* message;
    } cases[] = {{101, 2, "blades_num: more than 100 blades"},
                 {-3, 2, "blades_num: a negative number of blades"},
                 {6, 65, "engines_num: more than 64 engines"}};
    TobrinHelicopter* kept = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &kept), TOBRIN_OK);
    for (const auto& k : cases) {
        TobrinHelicopterInit c;
        tobrin_helicopter_init_defaults(&c);
        c.blades_num = k.blades;
        c.engines_num = k.engines;
        TobrinHelicopter* h = nullptr;
        EXPECT_EQ(tobrin_helicopter_create(&c, &h), TOBRIN_ERROR_INVALID) << k.message;
        EXPECT_STREQ(tobrin_last_error(), k.message);
        EXPECT_EQ(tobrin_helicopter_reinit(kept, &c), TOBRIN_ERROR_INVALID) << k.message;
        EXPECT_STREQ(tobrin_last_error(), k.message);
        TobrinHelicopterFleet* fleet = nullptr;
        EXPECT_EQ(tobrin_helicopter_fleet_create(2, &c, &fleet), TOBRIN_ERROR_INVALID) << k.message;
        EXPECT_EQ(fleet, nullptr);
    }
    EXPECT_EQ(tobrin_helicopter_get_engines_num(kept), 2u);  // left as it was
    tobrin_helicopter_destroy(kept);
}

// A handle of the wrong kind is refused before anything reads through it:
// a plain aerodyne is no helicopter (its destroy included), a fleet's
// aircraft is destroyed only with its fleet, one fleet kind is not the other.
TEST(TobrinC, AHandleOfTheWrongKindIsRefusedAndTouchesNothing) {
    TobrinAerodyne* plain = nullptr;
    ASSERT_EQ(tobrin_aerodyne_create(nullptr, 0.006, &plain), TOBRIN_OK);
    TobrinHelicopter* notHeli = reinterpret_cast<TobrinHelicopter*>(plain);
    TobrinRotorState rotor;
    std::memset(&rotor, 0x5a, sizeof rotor);
    const TobrinRotorState before = rotor;
    tobrin_clear_error();
    EXPECT_EQ(tobrin_helicopter_get_rotor(notHeli, &rotor), TOBRIN_ERROR_INVALID);
    EXPECT_STREQ(tobrin_last_error(), "not a helicopter handle");
    EXPECT_EQ(std::memcmp(&rotor, &before, sizeof rotor), 0);
    TobrinEngineState engine;
    EXPECT_EQ(tobrin_helicopter_get_engine(notHeli, 1, &engine), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_helicopter_set_rotor_fixed(notHeli, 1), TOBRIN_ERROR_INVALID);
    tobrin_clear_error();
    EXPECT_EQ(tobrin_helicopter_get_rotor_rpm(notHeli), 0.0);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    TobrinHelicopter* copy = nullptr;
    EXPECT_EQ(tobrin_helicopter_copy(notHeli, &copy), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(tobrin_aerodyne_as_helicopter(plain), nullptr);

    tobrin_clear_error();
    tobrin_helicopter_destroy(notHeli);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_aerodyne_simulate(plain, 0.5), TOBRIN_OK);  // still whole
    EXPECT_EQ(tobrin_helicopter_fleet_size(reinterpret_cast<TobrinHelicopterFleet*>(plain)), 0u);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);

    TobrinHelicopterFleet* fleet = nullptr;
    ASSERT_EQ(tobrin_helicopter_fleet_create(2, nullptr, &fleet), TOBRIN_OK);
    TobrinAerodyneFleet* wrongFleet = reinterpret_cast<TobrinAerodyneFleet*>(fleet);
    EXPECT_EQ(tobrin_aerodyne_fleet_simulate(wrongFleet, 0.1, 1), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_aerodyne_fleet_model(wrongFleet, 0), nullptr);
    tobrin_clear_error();
    tobrin_aerodyne_fleet_destroy(wrongFleet);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_aerodyne_simulate(reinterpret_cast<TobrinAerodyne*>(fleet), 0.1), TOBRIN_ERROR_INVALID);

    TobrinHelicopter* member = tobrin_helicopter_fleet_model(fleet, 1);
    ASSERT_NE(member, nullptr);
    tobrin_clear_error();
    tobrin_helicopter_destroy(member);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    tobrin_clear_error();
    tobrin_aerodyne_destroy(tobrin_helicopter_as_aerodyne(member));
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_helicopter_get_rotor(member, &rotor), TOBRIN_OK);  // a helicopter, still whole
    EXPECT_EQ(rotor.blades_num, 6);
    EXPECT_EQ(tobrin_helicopter_fleet_simulate(fleet, 0.1, 2), TOBRIN_OK);

    // Pilots: a taxi pilot is no helicopter pilot, a fleet's pilot goes with its
    // fleet, and a helicopter pilot flies helicopters only.
    TobrinTaxiPilot* taxi = nullptr;
    ASSERT_EQ(tobrin_taxi_pilot_create(&taxi), TOBRIN_OK);
    TobrinHelicopterPilot* notHeliPilot = reinterpret_cast<TobrinHelicopterPilot*>(taxi);
    EXPECT_EQ(tobrin_helicopter_pilot_take_off(notHeliPilot, 5.0), TOBRIN_ERROR_INVALID);
    tobrin_clear_error();
    tobrin_helicopter_pilot_destroy(notHeliPilot);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_taxi_pilot_fly(taxi, plain, 0.1), TOBRIN_OK);  // still whole
    TobrinHelicopterPilot* pilot = nullptr;
    ASSERT_EQ(tobrin_helicopter_pilot_create(&pilot), TOBRIN_OK);
    EXPECT_EQ(tobrin_helicopter_pilot_fly(pilot, notHeli, 0.1), TOBRIN_ERROR_INVALID);
    TobrinHelicopterPilot* flown = tobrin_helicopter_fleet_pilot(fleet, 0);
    ASSERT_NE(flown, nullptr);
    EXPECT_EQ(tobrin_helicopter_fleet_pilot(fleet, 0), flown);
    tobrin_clear_error();
    tobrin_helicopter_pilot_destroy(flown);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_helicopter_pilot_take_off(flown, 3.0), TOBRIN_OK);
    EXPECT_EQ(tobrin_helicopter_fleet_simulate(fleet, 0.1, 2), TOBRIN_OK);
    tobrin_helicopter_pilot_destroy(pilot);
    tobrin_taxi_pilot_destroy(taxi);

    TobrinAtmosphere* air = nullptr;
    ASSERT_EQ(tobrin_atmosphere_create(&air), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_simulate(reinterpret_cast<TobrinAerodyne*>(air), 0.1), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_aerodyne_set_atmosphere(plain, reinterpret_cast<TobrinAtmosphere*>(plain)), TOBRIN_ERROR_INVALID);
    tobrin_atmosphere_destroy(air);
    tobrin_helicopter_fleet_destroy(fleet);
    tobrin_aerodyne_destroy(plain);
}

// A model pointed at an atmosphere of its own flies in its wind while the
// others stay in the built-in calm; the atmosphere cannot be destroyed
// while a model reads it, a copy reads it too, and a fleet's aircraft let go
// of it with their fleet.
TEST(TobrinC, AModelFliesInTheAtmosphereItIsPointedAt) {
    TobrinAtmosphere* windy = nullptr;
    ASSERT_EQ(tobrin_atmosphere_create(&windy), TOBRIN_OK);
    const double wind[3] = {0.0, 0.0, 10.0}, bad[3] = {0.0, 1.0 / 0.0, 0.0};
    ASSERT_EQ(tobrin_atmosphere_set_wind_of(windy, wind), TOBRIN_OK);
    EXPECT_EQ(tobrin_atmosphere_set_wind_of(windy, bad), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_atmosphere_set_temperature_offset_of(windy, 0.0 / 0.0), TOBRIN_ERROR_INVALID);
    const double high[3] = {0.0, 500.0, 0.0};
    double tBuiltIn = 0.0, tCold = 0.0;
    ASSERT_EQ(tobrin_atmosphere_set_temperature_offset_of(windy, -20.0), TOBRIN_OK);
    tobrin_atmosphere_get_air_state_of(windy, high, nullptr, &tCold, nullptr, nullptr);
    tobrin_atmosphere_get_air_state(high, nullptr, &tBuiltIn, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(tCold, tBuiltIn - 20.0);

    TobrinHelicopter *calm = nullptr, *blown = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &calm), TOBRIN_OK);
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &blown), TOBRIN_OK);
    TobrinAerodyne *a = tobrin_helicopter_as_aerodyne(calm), *b = tobrin_helicopter_as_aerodyne(blown);
    EXPECT_EQ(tobrin_aerodyne_get_atmosphere(a), tobrin_atmosphere_builtin());
    ASSERT_EQ(tobrin_aerodyne_set_atmosphere(b, windy), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_get_atmosphere(b), windy);
    const double pos[3] = {0.0, 300.0, 0.0}, still[3] = {0.0, 0.0, 0.0};
    for (TobrinAerodyne* m : {a, b}) {
        tobrin_aerodyne_init_air_start(m, pos, still, 0.0f, 0.0f, 0.0f);
        tobrin_aerodyne_set_throttle(m, 0.4);
        tobrin_aerodyne_simulate(m, 5.0);
    }
    double va[3], vb[3];
    tobrin_aerodyne_get_velocity_w(a, va);
    tobrin_aerodyne_get_velocity_w(b, vb);
    EXPECT_NEAR(va[2], 0.0, 0.5);
    EXPECT_GT(vb[2], 2.0);  // carried along by the air that blows toward +z

    // Read by the model (and then by its copy): not destroyed.
    tobrin_clear_error();
    tobrin_atmosphere_destroy(windy);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    TobrinHelicopter* copy = nullptr;
    ASSERT_EQ(tobrin_helicopter_copy(blown, &copy), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_get_atmosphere(tobrin_helicopter_as_aerodyne(copy)), windy);
    tobrin_helicopter_destroy(blown);
    tobrin_clear_error();
    tobrin_atmosphere_destroy(windy);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    ASSERT_EQ(tobrin_aerodyne_set_atmosphere(tobrin_helicopter_as_aerodyne(copy), tobrin_atmosphere_builtin()),
              TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_get_atmosphere(tobrin_helicopter_as_aerodyne(copy)), tobrin_atmosphere_builtin());

    TobrinHelicopterFleet* fleet = nullptr;
    ASSERT_EQ(tobrin_helicopter_fleet_create(2, nullptr, &fleet), TOBRIN_OK);
    ASSERT_EQ(tobrin_aerodyne_set_atmosphere(tobrin_helicopter_as_aerodyne(tobrin_helicopter_fleet_model(fleet, 1)),
                                             windy),
              TOBRIN_OK);
    tobrin_clear_error();
    tobrin_atmosphere_destroy(windy);
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    tobrin_helicopter_fleet_destroy(fleet);
    tobrin_clear_error();
    tobrin_atmosphere_destroy(windy);  // no reader left
    EXPECT_EQ(tobrin_last_status(), TOBRIN_OK);

    tobrin_atmosphere_destroy(tobrin_atmosphere_builtin());
    EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_aerodyne_set_atmosphere(a, nullptr), TOBRIN_ERROR_NULL);
    tobrin_helicopter_destroy(copy);
    tobrin_helicopter_destroy(calm);
}

// Thread counts beyond the cap are refused, as tobrin-sim refuses them.
TEST(TobrinC, FleetThreadsAreCapped) {
    TobrinAerodyneFleet* fleet = nullptr;
    ASSERT_EQ(tobrin_aerodyne_fleet_create(3, nullptr, 0.006, &fleet), TOBRIN_OK);
    EXPECT_EQ(tobrin_aerodyne_fleet_simulate(fleet, 0.1, TOBRIN_MAX_THREADS + 1), TOBRIN_ERROR_INVALID);
    EXPECT_STREQ(tobrin_last_error(), "threads: more than 1024");
    EXPECT_EQ(tobrin_aerodyne_fleet_simulate(fleet, 0.1, 4000000000u), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_aerodyne_fleet_simulate(fleet, 0.1, TOBRIN_MAX_THREADS), TOBRIN_OK);  // as many as aircraft
    tobrin_aerodyne_fleet_destroy(fleet);
}

// A NaN wind set through C poisoned every model in the process. Values
// that are not finite are refused and change nothing; the rest is limited.
TEST(TobrinC, AtmosphereSettersRefuseWhatIsNotFinite) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    const double calm[3] = {0.0, 0.0, 0.0};
    for (double bad : {nan, inf, -inf}) {
        const double wind[3] = {0.0, bad, 1.0};
        EXPECT_EQ(tobrin_atmosphere_set_wind(wind), TOBRIN_ERROR_INVALID) << bad;
        EXPECT_EQ(tobrin_last_status(), TOBRIN_ERROR_INVALID) << bad;
        EXPECT_EQ(tobrin_atmosphere_set_wind_profile(wind, 10.0, 0.2), TOBRIN_ERROR_INVALID) << bad;
        EXPECT_EQ(tobrin_atmosphere_set_wind_profile(calm, bad, 0.2), TOBRIN_ERROR_INVALID) << bad;
        EXPECT_EQ(tobrin_atmosphere_set_wind_profile(calm, 10.0, bad), TOBRIN_ERROR_INVALID) << bad;
        EXPECT_EQ(tobrin_atmosphere_set_temperature_offset(bad), TOBRIN_ERROR_INVALID) << bad;
        EXPECT_EQ(sAtmosphere->getWindVelocity(Vec(0, 100, 0), 100.0), Vec()) << bad;
        double t = 0.0;
        const double origin[3] = {0.0, 0.0, 0.0};
        ASSERT_EQ(tobrin_atmosphere_get_air_state(origin, nullptr, &t, nullptr, nullptr), TOBRIN_OK);
        EXPECT_DOUBLE_EQ(t, 288.15) << bad;
    }
    const double gale[3] = {0.0, 0.0, 1e9};
    ASSERT_EQ(tobrin_atmosphere_set_wind(gale), TOBRIN_OK);
    EXPECT_EQ(sAtmosphere->getWindVelocity(Vec(0, 100, 0), 100.0).z, 100.0);
    ASSERT_EQ(tobrin_atmosphere_set_wind(calm), TOBRIN_OK);
}

// A pilot driven through C flies a C helicopter as the C++ pilot flies a C++
// one; goals it refuses come back as statuses; fleet goals go in as arrays.
TEST(TobrinC, PilotsFlyAsTheCppPilots) {
    const AIHelicopterInit r;
    TobrinHelicopter* h = nullptr;
    ASSERT_EQ(tobrin_helicopter_create(nullptr, &h), TOBRIN_OK);
    TobrinAerodyne* a = tobrin_helicopter_as_aerodyne(h);
    AIHelicopterFM m(r);
    const double pos[3] = {0.0, TobrinTest::restingOriginHeight(r, 0.0), 0.0}, zero[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    tobrin_aerodyne_set_fuel(a, 900.0);
    tobrin_aerodyne_init_hot_start(a, pos, 0.0f, zero);
    TobrinTest::placeOnGround(m, r, true, 900.0);
    TobrinHelicopterPilot* p = nullptr;
    ASSERT_EQ(tobrin_helicopter_pilot_create(&p), TOBRIN_OK);
    Karvex::Tobrin::HelicopterPilot cp;
    EXPECT_EQ(tobrin_helicopter_pilot_mode(p), TOBRIN_PILOT_IDLE);
    ASSERT_EQ(tobrin_helicopter_pilot_take_off(p, 20.0), TOBRIN_OK);
    cp.takeOff(20.0);
    const double point[3] = {50.0, 40.0, 30.0};
    for (int i = 0; i < 60 * 40; ++i) {
        if (i == 60 * 15) {
            ASSERT_EQ(tobrin_helicopter_pilot_fly_to(p, point, 10.0), TOBRIN_OK);
            cp.flyTo(Vec(point[0], point[1], point[2]), 10.0);
        }
        tobrin_aerodyne_set_surface_prop(a, 0.0, up, zero, zero, 0.0f, 0.0f);
        TobrinTest::levelGround(m);
        ASSERT_EQ(tobrin_helicopter_pilot_fly(p, h, 1.0 / 60), TOBRIN_OK);
        cp.fly(m, 1.0 / 60);
        tobrin_aerodyne_simulate(a, 1.0 / 60);
        m.simulate(1.0 / 60);
    }
    double at[3];
    tobrin_aerodyne_get_position(a, at);
    expectSame(m.getPosition(), at);
    EXPECT_GT(at[0], 20.0);
    EXPECT_EQ(int(tobrin_helicopter_pilot_mode(p)), int(cp.mode()));
    EXPECT_EQ(tobrin_helicopter_pilot_arrived(p), cp.arrived() ? 1 : 0);

    const double bad[3] = {0.0, NAN, 0.0};
    EXPECT_EQ(tobrin_helicopter_pilot_hover(p, bad, 0.0), TOBRIN_ERROR_INVALID);
    EXPECT_NE(std::strstr(tobrin_last_error(), "finite"), nullptr);
    EXPECT_EQ(tobrin_helicopter_pilot_fly_to(p, point, -1.0), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_helicopter_pilot_land(p, nullptr, 0.0, nullptr), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_helicopter_pilot_fly(p, nullptr, 0.1), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_helicopter_pilot_take_off(nullptr, 1.0), TOBRIN_ERROR_NULL);
    EXPECT_EQ(tobrin_helicopter_pilot_arrived(nullptr), 0);
    EXPECT_EQ(tobrin_helicopter_pilot_land(p, point, 0.5, nullptr), TOBRIN_OK);
    EXPECT_EQ(tobrin_helicopter_pilot_mode(p), TOBRIN_PILOT_LANDING);
    tobrin_helicopter_pilot_destroy(p);
    tobrin_helicopter_pilot_destroy(nullptr);
    tobrin_helicopter_destroy(h);

    TobrinTaxiPilot* t = nullptr;
    ASSERT_EQ(tobrin_taxi_pilot_create(&t), TOBRIN_OK);
    EXPECT_EQ(tobrin_taxi_pilot_taxi_to(t, bad, 5.0), TOBRIN_ERROR_INVALID);
    EXPECT_EQ(tobrin_taxi_pilot_taxi_to(t, point, 5.0), TOBRIN_OK);
    EXPECT_EQ(tobrin_taxi_pilot_stop(t), TOBRIN_OK);
    EXPECT_EQ(tobrin_taxi_pilot_arrived(t), 0);
    tobrin_taxi_pilot_destroy(t);

    // Fleet goals: all refused when one is, else each pilot's own call.
    TobrinHelicopterFleet* f = nullptr;
    ASSERT_EQ(tobrin_helicopter_fleet_create(3, nullptr, &f), TOBRIN_OK);
    const double heights[3] = {10.0, 20.0, 30.0}, badHeights[3] = {10.0, INFINITY, 30.0};
    EXPECT_EQ(tobrin_helicopter_fleet_take_off(f, badHeights), TOBRIN_ERROR_INVALID);
    EXPECT_NE(std::strstr(tobrin_last_error(), "aircraft 1"), nullptr);
    int32_t modes[3];
    ASSERT_EQ(tobrin_helicopter_fleet_pilot_modes(f, modes), TOBRIN_OK);
    EXPECT_EQ(modes[0], TOBRIN_PILOT_IDLE);
    ASSERT_EQ(tobrin_helicopter_fleet_take_off(f, heights), TOBRIN_OK);
    const double points[9] = {0, 0, 0, 10, 0, 0, 20, 0, 0}, speeds[3] = {5, 6, 0};
    EXPECT_EQ(tobrin_helicopter_fleet_fly_to(f, points, speeds), TOBRIN_ERROR_INVALID);
    ASSERT_EQ(tobrin_helicopter_fleet_pilot_modes(f, modes), TOBRIN_OK);
    EXPECT_EQ(modes[2], TOBRIN_PILOT_TAKING_OFF);
    ASSERT_EQ(tobrin_helicopter_fleet_land(f, points, nullptr, nullptr), TOBRIN_OK);
    ASSERT_EQ(tobrin_helicopter_fleet_pilot_modes(f, modes), TOBRIN_OK);
    EXPECT_EQ(modes[1], TOBRIN_PILOT_LANDING);
    uint8_t arrived[3] = {7, 7, 7};
    ASSERT_EQ(tobrin_helicopter_fleet_arrived(f, arrived), TOBRIN_OK);
    EXPECT_EQ(arrived[0], 0);
    EXPECT_EQ(tobrin_helicopter_pilot_mode(tobrin_helicopter_fleet_pilot(f, 2)), TOBRIN_PILOT_LANDING);
    EXPECT_EQ(tobrin_helicopter_fleet_pilot(f, 3), nullptr);
    tobrin_helicopter_fleet_destroy(f);
}
