#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "Halvek/Atmosphere.h"
#include "Halvek/DynamicBody.h"
#include "Tobrin/AIGearPost.h"
#include "common/TestAtmosphere.h"
#include "Weather/IAtmosphere.h"

namespace Math {
inline void PrintTo(const Vector<3, double>& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
}  // namespace Math

namespace {

using TobrinTest::AtmosphereScope;
using TobrinTest::TestAtmosphere;

using Karvex::DynamicBody;
using Karvex::DynamicState;
using Karvex::Tobrin::AIGearPost;
using Karvex::Tobrin::AIGearPostInit;
using Vec = Math::Vector<3, double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kL = 0.44999999999999996;  // braking and side friction limit
constexpr double kDt = 0.006;

void place(DynamicBody& b, const Vec& pos, const Vec& vel = Vec(), float yaw = 0.0f, float pitch = 0.0f,
           float roll = 0.0f) {
    DynamicState s;
    s.position = pos;
    s.velocity = vel;
    s.yaw = yaw;
    s.pitch = pitch;
    s.roll = roll;
    b.init(s);
}

// Wheel 1 m below the body origin on a 0.5 m strut. With the body level the
// strut is vertical, so the compression equals the penetration: at an origin
// height of 0.875 over the ground both are 0.125, exact in binary, and a
// stiffness of 65536 gives a load of exactly 8192 N: a power of two, so a
// friction share times the load is as exact as the share itself.
AIGearPostInit leg(double stiffness = 65536.0) {
    AIGearPostInit p;
    p.pos_l = Vec(0.0, -1.0, 0.0);
    p.strutLength = 0.5;
    p.springStiffness = stiffness;
    return p;
}
constexpr double kInStroke = 0.875;
constexpr double kLoad = 8192.0;

void expectSameRecord(const AIGearPostInit& a, const AIGearPostInit& b) {
    EXPECT_EQ(a.pos_l, b.pos_l);
    EXPECT_EQ(a.strutLength, b.strutLength);
    EXPECT_EQ(a.springPreload, b.springPreload);
    EXPECT_EQ(a.springStiffness, b.springStiffness);
    EXPECT_EQ(a.springExponent, b.springExponent);
    EXPECT_EQ(a.damping, b.damping);
    EXPECT_EQ(a.wheelRadius, b.wheelRadius);
}

class GearPost : public ::testing::Test {
protected:
    TestAtmosphere air;
    AtmosphereScope scope{&air};
    DynamicBody body{kDt};
    AIGearPost post{&body, leg()};

    // Places the body level in stroke with the given velocity and runs one step.
    void stepAt(const Vec& vel, double y = kInStroke) {
        place(body, Vec(0.0, y, 0.0), vel);
        post.simulate(kDt);
    }
};

// ---------------------------------------------------------------- configuration

TEST(AIGearPostConfig, FreshPostHoldsTheInitialValues) {
    const AIGearPostInit d;
    EXPECT_EQ(d.pos_l, Vec());
    EXPECT_EQ(d.strutLength, 0.1);
    EXPECT_EQ(d.springPreload, 0.0);
    EXPECT_EQ(d.springStiffness, 0.0);
    EXPECT_EQ(d.springExponent, 1.0);
    EXPECT_EQ(d.damping, 0.0);
    EXPECT_EQ(d.wheelRadius, 0.3);

    DynamicBody body(kDt);
    const AIGearPost post(&body);
    EXPECT_EQ(post.body, &body);
    EXPECT_EQ(post.strutTop_l, Vec(0.0, 0.1, 0.0));
    EXPECT_EQ(post.yawLim, 0.0f);
    EXPECT_FALSE(post.selfAttitude);
    EXPECT_EQ(post.force_l, Vec());
    EXPECT_EQ(post.strutCompression, 0.0);
    EXPECT_EQ(post.wheelSpeed, 0.0);
    EXPECT_EQ(post.wheelPhase, 0.0);
    EXPECT_FALSE(post.staticHold);
    EXPECT_EQ(post.holdOffsetX, 0.0);
    EXPECT_EQ(post.holdOffsetZ, 0.0);
    EXPECT_EQ(post.relativeYaw, 0.0f);
    EXPECT_EQ(post.reverseTravel, 0.0);
    EXPECT_FALSE(post.wheelBrake);
    EXPECT_EQ(post.wheelIntegrity, 1.0);
    EXPECT_EQ(post.surfaceHeight, 0.0);
    EXPECT_EQ(post.surfaceNormal_w, Vec(0.0, 1.0, 0.0));
    EXPECT_EQ(post.surfaceVelocity_w, Vec());

    EXPECT_EQ(post.getPos_l(), Vec());
    EXPECT_FALSE(post.getContactFlag());
    EXPECT_EQ(post.getStrutCompression(), 0.0);
    EXPECT_EQ(post.getWheelRotationPhase(), 0.0);
    EXPECT_EQ(post.getWheelRadius(), 0.3);
    EXPECT_EQ(post.getRelativeYaw(), 0.0f);
    expectSameRecord(post.getAIGearPostState(), d);
}

TEST(AIGearPostConfig, InitTakesTheConfigurationOnlyAndSetsTheStrutTop) {
    DynamicBody body(kDt);
    AIGearPost post(&body);
    post.wheelPhase = 2.0;
    post.wheelSpeed = 4.0;
    post.staticHold = true;
    post.yawLim = 0.4f;
    post.relativeYaw = 0.1f;
    post.surfaceHeight = 3.0;
    post.wheelIntegrity = 0.2;
    post.wheelBrake = true;

    AIGearPostInit p;
    p.pos_l = Vec(1.0, -2.0, 3.0);
    p.strutLength = 0.5;
    p.springPreload = 100.0;
    p.springStiffness = 2.0e5;
    p.springExponent = 1.5;
    p.damping = 3000.0;
    p.wheelRadius = 0.4;
    post.init(p);

    EXPECT_EQ(post.strutTop_l, Vec(1.0, -1.5, 3.0));
    EXPECT_EQ(post.getPos_l(), p.pos_l);
    expectSameRecord(post.getAIGearPostState(), p);
    EXPECT_EQ(post.wheelPhase, 2.0);
    EXPECT_EQ(post.wheelSpeed, 4.0);
    EXPECT_TRUE(post.staticHold);
    EXPECT_EQ(post.yawLim, 0.4f);
    EXPECT_EQ(post.relativeYaw, 0.1f);
    EXPECT_EQ(post.surfaceHeight, 3.0);
    EXPECT_EQ(post.wheelIntegrity, 0.2);
    EXPECT_TRUE(post.wheelBrake);

    const AIGearPost built(&body, p);
    EXPECT_EQ(built.strutTop_l, Vec(1.0, -1.5, 3.0));
    expectSameRecord(built.getAIGearPostState(), p);
    EXPECT_EQ(built.wheelPhase, 0.0);

    // A copy acts on the same body and carries the state, random sequence included.
    AIGearPost copy(post);
    EXPECT_EQ(copy.body, &body);
    EXPECT_EQ(copy.wheelPhase, 2.0);
    EXPECT_TRUE(copy.staticHold);
    EXPECT_EQ(copy.randomizer.nextU64(), post.randomizer.nextU64());
    AIGearPost assigned(&body);
    assigned = post;
    expectSameRecord(assigned.getAIGearPostState(), p);
    EXPECT_EQ(assigned.strutTop_l, post.strutTop_l);
}

TEST(AIGearPostConfig, YawLimitAndSteeringAreClamped) {
    struct Case {
        float lim;
        float r;
        float yawLim;
        float yaw;
        float fraction;
    };
    const Case cases[] = {
        {4.0f, 0.0f, 3.1415927f, 0.0f, 0.0f},
        {-1.0f, 0.7f, 0.0f, 0.0f, 0.0f},
        {0.0f, 100.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, -3.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, 2.0f, 0.5f, 0.5f, 1.0f},
        {0.5f, -0.5f, 0.5f, -0.25f, -0.5f},
        {0.5f, -3.0f, 0.5f, -0.5f, -1.0f},
        {0.5f, 0.5f, 0.5f, 0.25f, 0.5f},
        {3.1415927f, 1.0f, 3.1415927f, 3.1415927f, 1.0f},
    };
    DynamicBody body(kDt);
    for (const Case& c : cases) {
        AIGearPost post(&body);
        post.setYawLim(c.lim);
        post.setRelativeYaw(c.r);
        EXPECT_EQ(post.yawLim, c.yawLim) << "lim " << c.lim;
        EXPECT_EQ(post.relativeYaw, c.yaw) << "lim " << c.lim << " r " << c.r;
        EXPECT_EQ(post.getRelativeYaw(), c.fraction) << "lim " << c.lim << " r " << c.r;
    }
}

TEST(AIGearPostConfig, FullTurnIsExactlyOne) {
    DynamicBody body(kDt);
    AIGearPost post(&body);
    post.wheelPhase = kTwoPi;
    EXPECT_EQ(post.getWheelRotationPhase(), 1.0);
    post.wheelPhase = 0.5 * kTwoPi;
    EXPECT_EQ(post.getWheelRotationPhase(), 0.5);
}

// ---------------------------------------------------------------- penetration and strut

TEST_F(GearPost, LevelGroundPushesAlongTheNormal) {
    post.surfaceHeight = 10.0;
    place(body, Vec(3.0, 10.0 + kInStroke, -2.0));
    post.simulate(kDt);
    EXPECT_TRUE(post.getContactFlag());
    EXPECT_EQ(post.strutCompression, 0.125);
    EXPECT_EQ(post.getStrutCompression(), 0.25);
    EXPECT_EQ(post.force_l, Vec(0.0, kLoad, 0.0));
    EXPECT_EQ(air.categoryCalls, 1);
    EXPECT_EQ(air.lastCategoryPoint, Vec());
}

TEST_F(GearPost, NormalForceIsTheStrutLoadAlongTheNormalAndZeroInTheAir) {
    // Sloped: the 175 N of the case below, along the normal (0.48, 0.8, 0.36).
    AIGearPostInit p = leg(1000.0);
    p.pos_l = Vec(-0.2, -1.0, 0.1);
    post.init(p);
    post.surfaceNormal_w = Vec(0.48, 0.8, 0.36);
    place(body, Vec(10.0, 0.9, 5.0));
    post.simulate(kDt);
    EXPECT_NEAR(post.getNormalForce(), 175.0, 1e-9);
    EXPECT_NEAR(Math::length(post.getForce_l()), 175.0, 1e-9);
    place(body, Vec(10.0, 5.0, 5.0));
    post.simulate(kDt);
    EXPECT_FALSE(post.getContactFlag());
    EXPECT_EQ(post.getNormalForce(), 0.0);
    EXPECT_EQ(post.getForce_l(), Vec());

    // The normal is not normalised: one of length 2 still counts as level
    // and doubles the push, while the strut's own load is unchanged.
    post.init(leg());
    post.surfaceNormal_w = Vec(0.0, 2.0, 0.0);
    stepAt(Vec());
    EXPECT_EQ(post.strutCompression, 0.125);
    EXPECT_EQ(post.getNormalForce(), kLoad);
    EXPECT_EQ(post.getForce_l(), Vec(0.0, 2.0 * kLoad, 0.0));
}

TEST_F(GearPost, SlopedGroundMeasuresFromThePlaneThroughTheBody) {
    // Plane through (10, 0, 5) with the unit normal (0.48, 0.8, 0.36). Wheel
    // at (9.8, -0.1, 5.1), strut top at (9.8, 0.4, 5.1): the slope term is
    // (0.1 * 0.36 - 0.2 * 0.48) / 0.8 = -0.075, so d = 0.1 + 0.075 = 0.175
    // and t = 0.4 - 0.075 = 0.325, c = 0.5 / (t / d + 1) = 0.175.
    AIGearPostInit p = leg(1000.0);
    p.pos_l = Vec(-0.2, -1.0, 0.1);
    post.init(p);
    post.surfaceNormal_w = Vec(0.48, 0.8, 0.36);
    place(body, Vec(10.0, 0.9, 5.0));
    post.simulate(kDt);
    ASSERT_TRUE(post.contactFlag);
    EXPECT_NEAR(post.strutCompression, 0.175, 1e-12);
    // 175 N along the normal; the body is at rest, so no friction.
    EXPECT_NEAR(post.force_l.x, 84.0, 1e-9);
    EXPECT_NEAR(post.force_l.y, 140.0, 1e-9);
    EXPECT_NEAR(post.force_l.z, 63.0, 1e-9);

    // Downhill of the body the plane lies lower: at x = 10.2 the slope term is
    // (0.036 + 0.096) / 0.8 = 0.165 > 0.1, so the same wheel height is clear.
    p.pos_l = Vec(0.2, -1.0, 0.1);
    post.init(p);
    post.simulate(kDt);
    EXPECT_FALSE(post.contactFlag);
}

TEST_F(GearPost, GentleSlopesUpToAcosOf0999CountAsLevelAtEveryLeg) {
    // Ground falling toward +x by the angle a, normal (sin a, cos a, 0). The
    // level test is ny >= 0.999, so the threshold lies at acos(0.999) =
    // 2.5626 deg. Below it every leg measures from the height under the body,
    // so a wheel 2 m ahead of or behind the reference point is as deep as one
    // under it; above it the plane lies 2 tan(a) lower ahead and higher
    // behind. The strut is vertical, so the compression is the penetration:
    // 0.125 m under the reference point.
    struct Case {
        const char* what;
        double ny;
        bool sloped;
    };
    const Case cases[] = {
        {"0.5 deg", std::cos(0.5 * kPi / 180.0), false},
        {"1 deg", std::cos(1.0 * kPi / 180.0), false},
        {"2 deg", std::cos(2.0 * kPi / 180.0), false},
        {"2.56 deg", std::cos(2.56 * kPi / 180.0), false},
        {"ny exactly 0.999", 0.999, false},
        {"2.57 deg", std::cos(2.57 * kPi / 180.0), true},
        {"3 deg", std::cos(3.0 * kPi / 180.0), true},
    };
    for (const Case& k : cases) {
        const double nx = std::sqrt(1.0 - k.ny * k.ny);
        const double drop = k.sloped ? nx / k.ny : 0.0;  // plane height change per metre along +x
        for (double x : {-2.0, 0.0, 2.0}) {
            AIGearPostInit p = leg(1000.0);
            p.pos_l = Vec(x, -1.0, 0.0);
            AIGearPost g(&body, p);
            g.surfaceNormal_w = Vec(nx, k.ny, 0.0);
            place(body, Vec(0.0, kInStroke, 0.0));
            g.simulate(kDt);
            ASSERT_TRUE(g.contactFlag) << k.what << " leg at x " << x;
            EXPECT_NEAR(g.strutCompression, 0.125 - x * drop, 1e-12)
                << "slope threshold: " << k.what << (k.sloped ? " must" : " must not")
                << " move the plane under a leg at x " << x;
        }
    }
}

TEST_F(GearPost, PitchedBodyFeelsTheNormalInBodyAxes) {
    // Pitched by 0.1 rad the strut leans; the wheel is cos(0.1) below the
    // origin, the compression along the strut is d / cos(0.1), and the force
    // is world up seen from the body: (sin 0.1, cos 0.1, 0).
    const float pitch = 0.1f;
    const double cp = std::cos(double(pitch)), sp = std::sin(double(pitch));
    post.init(leg(1000.0));
    place(body, Vec(0.0, 0.9, 0.0), Vec(), 0.0f, pitch);
    post.simulate(kDt);
    const double d = cp - 0.9;
    const double c = d / cp;
    EXPECT_NEAR(post.strutCompression, c, 1e-7);
    EXPECT_NEAR(post.force_l.x, 1000.0 * c * sp, 1e-4);
    EXPECT_NEAR(post.force_l.y, 1000.0 * c * cp, 1e-4);
    EXPECT_NEAR(post.force_l.z, 0.0, 1e-4);
}

TEST_F(GearPost, WheelExactlyOnTheSurfaceIsClear) {
    stepAt(Vec());
    ASSERT_TRUE(post.contactFlag);
    ASSERT_TRUE(post.staticHold);
    const int queries = air.categoryCalls;

    stepAt(Vec(), 1.0);  // wheel point at height 0: d = 0
    EXPECT_FALSE(post.getContactFlag());
    EXPECT_EQ(post.force_l, Vec());
    EXPECT_EQ(post.strutCompression, 0.0);
    EXPECT_EQ(air.categoryCalls, queries);
    // Leaving the ground does not end a hold.
    EXPECT_TRUE(post.staticHold);
}

#if defined(TOBRIN_VALIDATE)
// The validation build stops a step whose strut no longer stands on its wheel.
TEST_F(GearPost, ValidationBuildRefusesAStrutTopOffTheWheel) {
    post.pos_l.y -= 0.1;  // moved without its strut top
    EXPECT_DEATH(stepAt(Vec()), "invariant broken: the strut top is the wheel point plus the stroke");
}
#endif

TEST_F(GearPost, CompressionFollowsTheShareOfTheLegBelowGround) {
    // With the strut top under the ground the leg on this 1 kg body pushes no
    // harder than it takes to bring its top out at the depenetration speed in
    // one step (BottomedStrutWithItsTopUnderTheGroundIsAStop): the
    // effective mass at the top times 2 m/s per step. On its back the spring
    // has no compression and only the stop's share of that pushes.
    const double out = AIGearPost::kMaxDepenetrationSpeed / kDt;
    struct Case {
        const char* what;
        double y;
        float roll;
        bool topBesideWheel;
        double c;
        double load;  // N along body y
    };
    const Case cases[] = {
        {"in stroke", kInStroke, 0.0f, false, 0.125, 65536.0 * 0.125},
        {"strut top at the surface (t = 0)", 0.5, 0.0f, false, 0.5, 65536.0 * 0.5},
        {"strut top below ground, above the wheel", 0.3, 0.0f, false, 0.5, out},
        // A float attitude cannot lay the strut exactly flat, so the strut
        // top is put beside the wheel: the aircraft on its side. The top
        // lies 0.5 m beside the mass centre: an effective mass of 1/1.25 kg.
        {"strut top as deep as the wheel", kInStroke, 0.0f, true, 0.5, 0.8 * out},
        // On its back: wheel at about -0.125, strut top at about -0.625.
        {"strut top deeper than the wheel", -1.125, float(kPi), false, 0.0, -AIGearPost::kStopShare * out},
    };
    for (const Case& k : cases) {
#if defined(TOBRIN_VALIDATE)
        // The validation build refuses a strut top that is not above the wheel.
        if (k.topBesideWheel) continue;
#endif
        AIGearPost p(&body, leg());
        if (k.topBesideWheel) p.strutTop_l = Vec(0.5, -1.0, 0.0);
        place(body, Vec(0.0, k.y, 0.0), Vec(), 0.0f, 0.0f, k.roll);
        p.simulate(kDt);
        EXPECT_TRUE(p.contactFlag) << k.what;
        EXPECT_NEAR(p.strutCompression, k.c, 1e-12) << k.what;
        EXPECT_NEAR(p.force_l.y, k.load, 1e-6 * std::fabs(k.load)) << k.what;
    }
}

// A strut at full stroke caps its force; an aircraft heavier than that, or
// landing hard, used to drive the airframe into the ground, and the stiff
// stop that then held it threw a body placed under the ground out at tens
// of m/s. Once the strut top is under the ground the leg is a stop without
// restitution: it takes 0.15 of the gap between the top's speed and the
// depenetration speed (20/s of the depth, at most 2 m/s) off per step on the
// effective mass there, and the leg, spring included, pushes no harder than
// what brings the top out at that speed, or at the release speed of
// 0.5 m/s where that is faster, in one step.
TEST_F(GearPost, BottomedStrutWithItsTopUnderTheGroundIsAStop) {
    DynamicState st;
    st.mass = 1000.0;
    st.momentOfInertia = Vec(1e4, 1e4, 1e4);
    const double m = 1000.0;  // the strut top lies under the mass centre: m_eff = m
    const double spring = 65536.0 * 0.5;  // bottomed; no damper on this leg
    const double perStep = m / kDt;       // N per m/s of speed change in one step
    struct Case {
        const char* what;
        double topDepth, vy;
        double load;
    };
    const Case cases[] = {
        {"top above the ground: the spring alone", -0.05, 0.0, 65536.0 * 0.45},
        {"top 5 cm under, at rest: target 1 m/s", 0.05, 0.0, spring + 0.15 * perStep * 1.0},
        {"top 5 cm under, sinking at 1 m/s", 0.05, -1.0, spring + 0.15 * perStep * 2.0},
        {"top 30 cm under: the target is 2 m/s", 0.3, 0.0, spring + 0.15 * perStep * 2.0},
        {"top 5 cm under, rising at 0.9 m/s: the spring is cut", 0.05, 0.9, perStep * 0.1},
        {"top 5 cm under, rising at 1.5 m/s: no push", 0.05, 1.5, 0.0},
        // The stop's target is 0.2 m/s here, but the spring may lift the top
        // out at up to the release speed.
        {"top 1 cm under, rising at 0.45 m/s: the release speed caps the spring", 0.01, 0.45,
         perStep * (AIGearPost::kBottomedRelease - 0.45)},
    };
    for (const Case& k : cases) {
        AIGearPost p(&body, leg());
        st.position = Vec(0.0, 0.5 - k.topDepth, 0.0);  // the strut top is 0.5 m under the origin
        st.velocity = Vec(0.0, k.vy, 0.0);
        body.init(st);
        p.simulate(kDt);
        ASSERT_TRUE(p.contactFlag) << k.what;
        EXPECT_NEAR(p.force_l.y, k.load, 1e-6 * (1.0 + k.load)) << k.what;
        EXPECT_NEAR(p.getNormalForce(), k.load, 1e-6 * (1.0 + k.load)) << k.what;
    }
}

// Below kReboundSpeed an extending strut has no damper at all; beyond it the
// snubber takes the whole excess off in the step (on the effective mass at
// the top), and never makes the strut pull.
TEST_F(GearPost, StrutExtendingFasterThanTheReboundSpeedIsSnubbed) {
    DynamicState st;
    st.mass = 1000.0;
    st.momentOfInertia = Vec(1e4, 1e4, 1e4);
    const double v = AIGearPost::kReboundSpeed;
    const double spring = 15625.0;  // 8e6 * 0.125^3
    struct Case {
        const char* what;
        double vy, load;
    };
    const Case cases[] = {
        {"at the rebound speed: spring only", v, spring},
        {"0.05 m/s faster: 1000 kg * 0.05 m/s in one step off", v + 0.05, spring - 1000.0 * 0.05 / kDt},
        {"0.5 m/s faster: no push, no pull", v + 0.5, 0.0},
    };
    for (const Case& k : cases) {
        AIGearPostInit r = leg(8.0e6);
        r.springExponent = 3.0;
        r.damping = 40000.0;
        AIGearPost p(&body, r);
        st.position = Vec(0.0, kInStroke, 0.0);
        st.velocity = Vec(0.0, k.vy, 0.0);
        body.init(st);
        p.simulate(kDt);
        EXPECT_NEAR(p.force_l.y, k.load, 1e-6 * (1.0 + k.load)) << k.what;
    }
}

TEST_F(GearPost, SpringLawAndDamperOnlyWhileCompressing) {
    // c = 0.125, so k c^3 = 8e6 / 512 = 15625 N.
    struct Case {
        const char* what;
        double vy;
        double preload;
        double load;
    };
    const Case cases[] = {
        {"at rest", 0.0, 0.0, 15625.0},
        {"compressing at 1 m/s adds 40000", -1.0, 0.0, 55625.0},
        {"extending: no damper", 1.0, 0.0, 15625.0},
        {"preload adds", 0.0, 500.0, 16125.0},
        {"negative load pushes nothing", 0.0, -20000.0, 0.0},
    };
    for (const Case& k : cases) {
        AIGearPostInit p = leg(8.0e6);
        p.springExponent = 3.0;
        p.damping = 40000.0;
        p.springPreload = k.preload;
        AIGearPost g(&body, p);
        place(body, Vec(0.0, kInStroke, 0.0), Vec(0.0, k.vy, 0.0));
        g.simulate(kDt);
        EXPECT_DOUBLE_EQ(g.force_l.y, k.load) << k.what;
        EXPECT_DOUBLE_EQ(g.getNormalForce(), k.load) << k.what;
        EXPECT_EQ(g.force_l.x, 0.0) << k.what;
        EXPECT_EQ(g.force_l.z, 0.0) << k.what;
    }
}

TEST_F(GearPost, ZeroStrokePostInContactGivesNoNaN) {
    AIGearPostInit p = leg(1.0e5);
    p.strutLength = 0.0;
    p.springPreload = 200.0;
    p.damping = 1000.0;
    post.init(p);
    EXPECT_EQ(post.getStrutCompression(), 0.0);

    // Level: preload and damper push, 200 + 0.5 * 1000, and the strut top,
    // which is the wheel point, is 0.1 m under the ground: a bottomed strut,
    // which on the 1 kg body pushes no harder than it takes to turn its
    // sinking at 0.5 m/s into rising at 2 m/s in the step.
    place(body, Vec(0.0, 0.9, 0.0), Vec(0.0, -0.5, 0.0));
    post.simulate(kDt);
    ASSERT_TRUE(post.contactFlag);
    EXPECT_EQ(post.strutCompression, 0.0);
    EXPECT_EQ(post.getStrutCompression(), 0.0);
    EXPECT_NEAR(post.force_l.y, 2.5 / kDt, 1e-9);

    // Sloped, tilted and sliding.
    post.surfaceNormal_w = Vec(0.48, 0.8, 0.36);
    place(body, Vec(0.0, 0.5, 0.0), Vec(3.0, -0.5, 1.0), 0.3f, 0.1f, -0.2f);
    for (int i = 0; i < 3; ++i) {
        post.simulate(kDt);
        ASSERT_TRUE(post.contactFlag);
        EXPECT_EQ(post.strutCompression, 0.0);
        EXPECT_TRUE(std::isfinite(post.force_l.x) && std::isfinite(post.force_l.y) && std::isfinite(post.force_l.z));
        EXPECT_TRUE(std::isfinite(post.wheelSpeed) && std::isfinite(post.wheelPhase));
    }
}

// ---------------------------------------------------------------- tyre friction

TEST_F(GearPost, RollingBrakingSkiddingAndSideFriction) {
    // Fractions of the load along x and z; the body is level and the
    // wheel straight, so they land in force_l unrotated.
    struct Case {
        const char* what;
        double vx, vz;
        double radius;
        bool brake;
        double fx, fz;
    };
    const Case cases[] = {
        // The side slip keeps the tyre above the hold speed.
        {"free wheel, 0.01 m/s", 0.01, 0.1, 0.3, false, -0.005, -kL},
        {"free wheel, 10 m/s: 3 % rolling resistance", 10.0, 0.0, 0.3, false, -0.03, 0.0},
        {"free wheel backwards", -10.0, 0.0, 0.3, false, 0.03, 0.0},
        {"braked, 10 m/s", 10.0, 0.0, 0.3, true, -kL, 0.0},
        {"braked, 0.01 m/s", 0.01, 0.1, 0.3, true, -0.075, -kL},
        {"skid without brake, 10 m/s", 10.0, 0.0, 0.0, false, -kL, 0.0},
        {"skid, 0.02 m/s", 0.02, 0.1, 0.0, false, -0.15, -kL},
        {"side slip to the right, linear", 0.5, 0.04, 0.3, false, -0.03, -0.3},
        {"side slip to the left, linear", 0.5, -0.05, 0.3, false, -0.03, 0.375},
        {"side slip, saturated", 0.0, -0.2, 0.3, false, 0.0, kL},
    };
    for (const Case& k : cases) {
        AIGearPostInit p = leg();
        p.wheelRadius = k.radius;
        AIGearPost g(&body, p);
        g.wheelBrake = k.brake;
        place(body, Vec(0.0, kInStroke, 0.0), Vec(k.vx, 0.0, k.vz));
        g.simulate(kDt);
        ASSERT_FALSE(g.staticHold) << k.what;
        EXPECT_EQ(g.force_l.y, kLoad) << k.what;
        EXPECT_DOUBLE_EQ(g.force_l.x / kLoad, k.fx) << k.what;
        EXPECT_DOUBLE_EQ(g.force_l.z / kLoad, k.fz) << k.what;
        // The limit is the double just below 0.45, not 0.45 itself.
        if (std::fabs(k.fx) == kL) {
            EXPECT_EQ(g.force_l.x, k.fx * kLoad) << k.what;
        }
        if (std::fabs(k.fz) == kL) {
            EXPECT_EQ(g.force_l.z, k.fz * kLoad) << k.what;
        }
        EXPECT_EQ(g.wheelSpeed, k.vx) << k.what;
    }
}

TEST_F(GearPost, FrictionScalesWithTheStrutForceAlsoWhenItIsNotPositive) {
    // Rolling at 10 m/s with 0.1 m/s of side slip: shares -0.03 and -L. The
    // strut pushes nothing unless its force is positive, but the friction is
    // the share times the strut force as it stands: zero at N = 0, and of the
    // opposite sign when a negative preload makes N negative (the tyre then
    // pushes along its motion). That last case may well be a fault of the
    // tyre law rather than its intent; it is pinned as the law stands, so
    // that a change to it is a decision, not an accident.
    struct Case {
        const char* what;
        double preload;
        double N;
    };
    const Case cases[] = {
        {"positive strut force", 0.0, kLoad},
        {"strut force exactly zero", -kLoad, 0.0},
        {"negative strut force", -2.0 * kLoad, -kLoad},
    };
    for (const Case& k : cases) {
        AIGearPostInit p = leg();
        p.springPreload = k.preload;
        AIGearPost g(&body, p);
        place(body, Vec(0.0, kInStroke, 0.0), Vec(10.0, 0.0, 0.1));
        g.simulate(kDt);
        ASSERT_TRUE(g.contactFlag) << k.what;
        ASSERT_FALSE(g.staticHold) << k.what;
        EXPECT_EQ(g.force_l.y, k.N > 0.0 ? k.N : 0.0) << "normal force, " << k.what;
        EXPECT_DOUBLE_EQ(g.force_l.x, -0.03 * k.N) << "rolling friction times the strut force, " << k.what;
        EXPECT_DOUBLE_EQ(g.force_l.z, -kL * k.N) << "side friction times the strut force, " << k.what;
    }
}

TEST_F(GearPost, SteeredWheelResolvesFrictionInItsOwnFrame) {
    // Wheel turned by pi/6; the ground slips by 0.02 m/s along the wheel and
    // 0.2 m/s across it, which in body axes is (C u + S w, 0, C w - S u).
    // Along the wheel that is linear rolling resistance, -0.5 u = -0.01,
    // across it the full side limit; both turned back into body axes.
    const double C = std::cos(kPi / 6.0), S = 0.5;
    const double u = 0.02, w = 0.2;
    post.setYawLim(float(kPi / 6.0));
    post.setRelativeYaw(1.0f);
    stepAt(Vec(C * u + S * w, 0.0, C * w - S * u));
    ASSERT_FALSE(post.staticHold);
    EXPECT_NEAR(post.wheelSpeed, u, 1e-8);
    EXPECT_NEAR(post.force_l.x / kLoad, C * -0.01 + S * -kL, 1e-7);
    EXPECT_NEAR(post.force_l.z / kLoad, C * -kL - S * -0.01, 1e-7);
    EXPECT_EQ(post.force_l.y, kLoad);
}

TEST_F(GearPost, StaticHoldAnchorsTheTyreUntilItDriftsOneCentimetre) {
    // 0.05 m/s over the ground: below the hold speed. Drift grows by
    // 0.0003 m per step and passes 0.01 m on the 34th step after entry.
    const Vec vel(0.03, 0.0, 0.04);
    stepAt(vel);
    ASSERT_TRUE(post.staticHold);
    EXPECT_EQ(post.holdOffsetX, 0.0);
    EXPECT_EQ(post.holdOffsetZ, 0.0);
    // Spring 4 per metre of drift, damper 2 per m/s: only the damper yet.
    EXPECT_DOUBLE_EQ(post.force_l.x / kLoad, -0.06);
    EXPECT_DOUBLE_EQ(post.force_l.z / kLoad, -0.08);

    stepAt(vel);
    ASSERT_TRUE(post.staticHold);
    EXPECT_NEAR(post.holdOffsetX, 0.03 * kDt, 1e-15);
    EXPECT_NEAR(post.holdOffsetZ, 0.04 * kDt, 1e-15);
    EXPECT_NEAR(post.force_l.x / kLoad, -2.0 * (2.0 * 0.03 * kDt + 0.03), 1e-12);
    EXPECT_NEAR(post.force_l.z / kLoad, -2.0 * (2.0 * 0.04 * kDt + 0.04), 1e-12);

    for (int k = 2; k <= 33; ++k) {
        stepAt(vel);
        ASSERT_TRUE(post.staticHold) << "step " << k;
    }
    // The step that drifts past 0.01 m leaves the hold and already slides.
    stepAt(vel);
    EXPECT_FALSE(post.staticHold);
    EXPECT_DOUBLE_EQ(post.force_l.x / kLoad, -0.015);
    EXPECT_DOUBLE_EQ(post.force_l.z / kLoad, -0.3);
    // Still slow: the next contact step anchors it afresh.
    stepAt(vel);
    EXPECT_TRUE(post.staticHold);
    EXPECT_EQ(post.holdOffsetX, 0.0);
    EXPECT_EQ(post.holdOffsetZ, 0.0);
    EXPECT_DOUBLE_EQ(post.force_l.x / kLoad, -0.06);
}

TEST_F(GearPost, HoldSpringPullsBackToTheAnchorUnclamped) {
    // Held with 8 mm of drift and no speed: -4 * 0.008 = -0.032 along x and
    // +0.012 along z; 0.2 m/s of side speed inside a hold is not clamped.
    post.staticHold = true;
    post.holdOffsetX = 0.008;
    post.holdOffsetZ = -0.003;
    stepAt(Vec());
    ASSERT_TRUE(post.staticHold);
    EXPECT_DOUBLE_EQ(post.force_l.x / kLoad, -0.032);
    EXPECT_DOUBLE_EQ(post.force_l.z / kLoad, 0.012);

    // A drift of exactly 1 cm does not yet break the hold; a hair more does.
    post.holdOffsetX = 0.0;
    post.holdOffsetZ = 0.01;
    stepAt(Vec());
    EXPECT_TRUE(post.staticHold);
    post.holdOffsetZ = 0.010001;
    stepAt(Vec());
    EXPECT_FALSE(post.staticHold);

    post.staticHold = true;
    post.holdOffsetX = 0.0;
    post.holdOffsetZ = 0.0;
    stepAt(Vec(0.0, 0.0, -0.2));  // drift 0.0012 m: still held
    ASSERT_TRUE(post.staticHold);
    EXPECT_NEAR(post.force_l.z / kLoad, -2.0 * (2.0 * -0.2 * kDt - 0.2), 1e-12);
}

TEST_F(GearPost, HeldTyreOnASteeredWheelWorksInTheWheelFrame) {
    // Wheel turned by pi/6 and held, with drift offsets (kept in body axes)
    // and a slow slip g = (0.03, 0, 0.04). The hold's damper takes the slip
    // in the wheel's frame, u = C gx - S gz along and w = S gx + C gz across
    // it, added to the drift spring: f = -2 (2 offset + slip); the shares
    // are then turned back into body axes like the rolling ones.
    const float psi = float(kPi / 6.0);
    const double S = double(std::sin(psi)), C = double(std::cos(psi));
    const double gx = 0.03, gz = 0.04;
    struct Case {
        const char* what;
        double offX, offZ;
    };
    const Case cases[] = {
        {"just anchored", 0.0, 0.0}, {"drifted", 0.004, -0.002}, {"drifted the other way", -0.003, 0.005}};
    for (const Case& k : cases) {
        AIGearPost g(&body, leg());
        g.setYawLim(psi);
        g.setRelativeYaw(1.0f);
        ASSERT_EQ(g.relativeYaw, psi);
        g.staticHold = true;
        g.holdOffsetX = k.offX;
        g.holdOffsetZ = k.offZ;
        place(body, Vec(0.0, kInStroke, 0.0), Vec(gx, 0.0, gz));
        g.simulate(kDt);
        ASSERT_TRUE(g.staticHold) << k.what;
        const double ox = k.offX + gx * kDt, oz = k.offZ + gz * kDt;
        const double u = C * gx - S * gz, w = S * gx + C * gz;
        const double fx = -2.0 * (2.0 * ox + u), fz = -2.0 * (2.0 * oz + w);
        EXPECT_NEAR(g.force_l.x / kLoad, C * fx + S * fz, 1e-9) << "held steered tyre, body x: " << k.what;
        EXPECT_NEAR(g.force_l.z / kLoad, C * fz - S * fx, 1e-9) << "held steered tyre, body z: " << k.what;
        EXPECT_EQ(g.force_l.y, kLoad) << k.what;
        EXPECT_EQ(g.relativeYaw, psi) << "a held wheel keeps its steering: " << k.what;
    }
}

TEST_F(GearPost, SurfaceCategoryScalesBothTyreModes) {
    struct Case {
        int category;
        double factor;
    };
    const Case cases[] = {{0, 1.0}, {1, double(0.7f)}, {2, double(0.6f)}, {3, double(0.75f)}, {4, 1.0}, {-1, 1.0}};
    for (const Case& k : cases) {
        air.category = k.category;
        AIGearPost rolling(&body, leg());
        place(body, Vec(0.0, kInStroke, 0.0), Vec(10.0, 0.0, 0.1));
        rolling.simulate(kDt);
        ASSERT_FALSE(rolling.staticHold);
        EXPECT_DOUBLE_EQ(rolling.force_l.x / kLoad, -0.03 * k.factor) << k.category;
        EXPECT_DOUBLE_EQ(rolling.force_l.z / kLoad, -kL * k.factor) << k.category;
        EXPECT_EQ(rolling.force_l.y, kLoad) << k.category;

        AIGearPost held(&body, leg());
        place(body, Vec(0.0, kInStroke, 0.0), Vec(0.03, 0.0, 0.04));
        held.simulate(kDt);
        ASSERT_TRUE(held.staticHold);
        EXPECT_DOUBLE_EQ(held.force_l.x / kLoad, -0.06 * k.factor) << k.category;
        EXPECT_DOUBLE_EQ(held.force_l.z / kLoad, -0.08 * k.factor) << k.category;
    }
    EXPECT_EQ(air.lastCategoryPoint, Vec());
}

TEST_F(GearPost, MovingGroundCountsRelativeVelocity) {
    // Riding a deck at its own speed: nothing slides, the tyre is held.
    post.surfaceVelocity_w = Vec(5.0, 0.0, 0.0);
    stepAt(Vec(5.0, 0.0, 0.0));
    EXPECT_TRUE(post.staticHold);
    EXPECT_EQ(post.force_l, Vec(0.0, kLoad, 0.0));
    EXPECT_EQ(post.wheelSpeed, 0.0);

    // At rest on a deck moving forward at 3 m/s: the wheel rolls backwards
    // over it and the rolling resistance drags the aircraft along.
    AIGearPost still(&body, leg());
    still.surfaceVelocity_w = Vec(3.0, 0.0, 0.0);
    place(body, Vec(0.0, kInStroke, 0.0));
    still.simulate(kDt);
    EXPECT_EQ(still.wheelSpeed, -3.0);
    EXPECT_DOUBLE_EQ(still.force_l.x, 0.03 * kLoad);

    // Yawed by pi/2 the nose points along world -z, so a deck moving along
    // world -z moves along body x.
    AIGearPost yawed(&body, leg());
    yawed.surfaceVelocity_w = Vec(0.0, 0.0, -2.0);
    place(body, Vec(0.0, kInStroke, 0.0), Vec(), float(kPi / 2.0));
    yawed.simulate(kDt);
    EXPECT_NEAR(yawed.wheelSpeed, -2.0, 1e-6);
    EXPECT_NEAR(yawed.force_l.x, 0.03 * kLoad, 1e-6);
    // The float attitude leaves a side slip of about 1e-7 m/s: well under 0.1 N.
    EXPECT_NEAR(yawed.force_l.z, 0.0, 0.1);

    // A deck rising into the wheel at 1 m/s works the damper.
    AIGearPostInit p = leg();
    p.damping = 40000.0;
    AIGearPost heaving(&body, p);
    heaving.surfaceVelocity_w = Vec(0.0, 1.0, 0.0);
    place(body, Vec(0.0, kInStroke, 0.0));
    heaving.simulate(kDt);
    EXPECT_DOUBLE_EQ(heaving.force_l.y, kLoad + 40000.0);
}

// ---------------------------------------------------------------- castoring

TEST_F(GearPost, CastorFollowsTrackForwardsAndSwingsAfterOneMetreBack) {
    post.setSelfAttitude(true);
    post.setYawLim(4.0f);  // pi
    stepAt(Vec(1.0, 0.0, -1.0));
    const float quarter = float(std::atan2(1.0, 1.0));
    EXPECT_EQ(post.relativeYaw, quarter);
    EXPECT_EQ(post.reverseTravel, 0.0);

    // Backwards at 1 m/s: 0.006 m per step, past 1 m on step 167.
    const Vec back(-1.0, 0.0, 0.1);
    for (int i = 1; i <= 166; ++i) {
        stepAt(back);
        ASSERT_EQ(post.relativeYaw, quarter) << "step " << i;
    }
    EXPECT_NEAR(post.reverseTravel, -0.996, 1e-9);
    stepAt(back);
    const float swung = float(std::atan2(-0.1, -1.0));  // near -pi
    EXPECT_EQ(post.relativeYaw, swung);
    for (int i = 0; i < 10; ++i) stepAt(back);
    EXPECT_EQ(post.relativeYaw, swung);

    // Rolling forwards again resets the memory and follows the track.
    stepAt(Vec(1.0, 0.0, 0.0));
    EXPECT_EQ(post.relativeYaw, 0.0f);
    EXPECT_EQ(post.reverseTravel, 0.0);

    // In the air the castor recentres.
    post.relativeYaw = 0.3f;
    stepAt(Vec(), 2.0);
    EXPECT_EQ(post.relativeYaw, 0.0f);
}

TEST_F(GearPost, CastorSwingStopsAtTheYawLimit) {
    const float lim = float(kPi / 6.0);
    post.setSelfAttitude(true);
    post.setYawLim(lim);
    const Vec back(-1.0, 0.0, 0.1);
    for (int i = 0; i < 166; ++i) stepAt(back);
    EXPECT_EQ(post.relativeYaw, 0.0f);
    stepAt(back);
    EXPECT_EQ(post.relativeYaw, -lim);
    EXPECT_EQ(post.getRelativeYaw(), -1.0f);
    for (int i = 0; i < 10; ++i) stepAt(back);
    EXPECT_EQ(post.relativeYaw, -lim);
    // Once at its stop it no longer swings, not even when the track turns the
    // other way while it keeps rolling back.
    for (int i = 0; i < 10; ++i) stepAt(Vec(-1.0, 0.0, -0.1));
    EXPECT_EQ(post.relativeYaw, -lim);
    stepAt(Vec(1.0, 0.0, -1.0));
    EXPECT_EQ(post.relativeYaw, lim);
}

TEST_F(GearPost, ReverseTravelResetsWhenHeldOrNotCastoring) {
    post.setYawLim(1.0f);
    post.setRelativeYaw(0.5f);
    for (int i = 0; i < 200; ++i) stepAt(Vec(-1.0, 0.0, 0.5));
    EXPECT_EQ(post.reverseTravel, 0.0);
    EXPECT_EQ(post.relativeYaw, 0.5f);  // only steering moves it
    stepAt(Vec(), 2.0);
    EXPECT_EQ(post.relativeYaw, 0.5f);

    post.setSelfAttitude(true);
    stepAt(Vec(-1.0, 0.0, 0.0));
    EXPECT_NEAR(post.reverseTravel, -kDt, 1e-15);
    stepAt(Vec(-0.05, 0.0, 0.0));  // slow enough to be held
    ASSERT_TRUE(post.staticHold);
    EXPECT_EQ(post.reverseTravel, 0.0);
}

// ---------------------------------------------------------------- damaged wheel

TEST_F(GearPost, FlatAndLostTyresLowerTheLeg) {
    // A 1 m strut with the wheel 0.5 m deep: the compression equals the
    // penetration under the effective surface.
    // The flat tyre bobs with the phase the wheel had when the step began:
    // a wheel that turns a quarter turn in the step (78.54 m/s on a 0.3 m
    // radius over 6 ms) still bobs with its starting phase.
    const double quarterTurnSpeed = 0.25 * kTwoPi * 0.3 / kDt;
    struct Case {
        double integrity;
        double phase;
        double speed;
        double c;
    };
    const Case cases[] = {
        {1.0, kTwoPi, 0.0, 0.5},
        {0.51, kTwoPi, 0.0, 0.5},
        {0.3, kTwoPi, 0.0, 0.5 - 0.4 * 0.3},
        {0.3, 0.25 * kTwoPi, 0.0, 0.5 - 0.35 * 0.3},
        {0.3, 0.75 * kTwoPi, 0.0, 0.5 - 0.45 * 0.3},
        {0.3, 0.25 * kTwoPi, quarterTurnSpeed, 0.5 - 0.35 * 0.3},  // ends the step at half a turn
        {0.3, 0.75 * kTwoPi, quarterTurnSpeed, 0.5 - 0.45 * 0.3},  // ends it at a full turn
        {0.0, kTwoPi, 0.0, 0.5 - 1.5 * 0.3},
    };
    for (const Case& k : cases) {
        AIGearPostInit p = leg();
        p.strutLength = 1.0;
        AIGearPost g(&body, p);
        g.wheelIntegrity = k.integrity;
        g.wheelPhase = k.phase;
        g.wheelSpeed = k.speed;
        place(body, Vec(0.0, 0.5, 0.0));
        g.simulate(kDt);
        if (k.speed > 0.0) {
            EXPECT_NEAR(std::sin(g.wheelPhase), 0.0, 1e-9) << "the wheel turned a quarter turn";
        }
        EXPECT_NEAR(g.strutCompression, k.c, 1e-12)
            << "flat-tyre bob phase: integrity " << k.integrity << " phase " << k.phase << " speed " << k.speed;
    }
}

// ---------------------------------------------------------------- wheel animation

TEST_F(GearPost, WheelPhaseStaysWithinOneTurn) {
    struct Case {
        double phase;
        double speed;
        double radius;
        double dt;
        double expected;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.3, kDt, kTwoPi},
        {2.0 * kTwoPi, 0.0, 0.3, kDt, kTwoPi},
        {1.0, 3.0, 0.3, 0.7, 8.0 - kTwoPi},
        {1.0, -3.0, 0.3, 0.7, kTwoPi - 6.0},
        {1.0, 3.0, 0.0, 0.7, 1.0},  // a skid has no wheel to turn
        {0.0, 3.0, 0.0, 0.7, kTwoPi},
        // The edges of (0, 2pi] for a wheel at rest in the air.
        {kTwoPi, 0.0, 0.3, kDt, kTwoPi},
        {std::nextafter(kTwoPi, 7.0), 0.0, 0.3, kDt, 0.0},  // a sliver of the next turn
        {std::numeric_limits<double>::denorm_min(), 0.0, 0.3, kDt, 0.0},
        {-0.0, 0.0, 0.3, kDt, kTwoPi},
        {-1.0, 0.0, 0.3, kDt, kTwoPi - 1.0},
        {1.0, -0.0, 0.3, kDt, 1.0},
    };
    for (const Case& k : cases) {
        AIGearPostInit p = leg();
        p.wheelRadius = k.radius;
        AIGearPost g(&body, p);
        g.wheelPhase = k.phase;
        g.wheelSpeed = k.speed;
        place(body, Vec(0.0, 5.0, 0.0));  // in the air
        g.simulate(k.dt);
        EXPECT_NEAR(g.wheelPhase, k.expected, 1e-12) << k.phase << " " << k.speed << " " << k.radius;
        EXPECT_GT(g.wheelPhase, 0.0);
        EXPECT_LE(g.wheelPhase, kTwoPi);
        if (k.speed == 0.0) {
            EXPECT_EQ(g.wheelSpeed, 0.0);
            EXPECT_FALSE(std::signbit(g.wheelSpeed));  // a wheel at rest spins at +0
        }
    }

    // On the ground: a wheel that has not turned reports a full turn; a rolling
    // wheel advances by the previous step's speed.
    stepAt(Vec(3.0, 0.0, 0.0));
    EXPECT_EQ(post.getWheelRotationPhase(), 1.0);
    EXPECT_EQ(post.wheelSpeed, 3.0);
    stepAt(Vec(3.0, 0.0, 0.0));
    EXPECT_NEAR(post.wheelPhase, 3.0 / 0.3 * kDt, 1e-12);
}

// A wheel at rest in the air takes a shortcut past the full step, which a
// phase outside (0, 2pi] turns off without changing the physics (the phase
// becomes a full turn either way): both write the same values.
TEST_F(GearPost, RestingInTheAirWritesWhatTheFullStepWrites) {
    const auto stepped = [&](double phase, double speed, double height) {
        AIGearPost g(&body, leg());
        g.wheelPhase = phase;
        g.wheelSpeed = speed;
        g.force_l = Vec(1.0, 2.0, 3.0);
        g.normalForce = 5.0;
        g.contactFlag = true;
        g.strutCompression = 0.2;
        g.yawLim = 0.5f;
        g.relativeYaw = 0.3f;
        g.selfAttitude = true;
        place(body, Vec(0.0, height, 0.0));
        g.simulate(kDt);
        return g;
    };
    for (const double height : {5.0, 1.0}) {  // high up, and the wheel point just on the ground
        const AIGearPost full = stepped(0.0, 0.0, height);
        for (const double speed : {0.0, -0.0}) {
            const AIGearPost rest = stepped(kTwoPi, speed, height);
            EXPECT_EQ(rest.force_l, full.force_l);
            EXPECT_EQ(rest.normalForce, full.normalForce);
            EXPECT_EQ(rest.contactFlag, full.contactFlag);
            EXPECT_EQ(rest.strutCompression, full.strutCompression);
            EXPECT_EQ(rest.wheelSpeed, full.wheelSpeed);
            EXPECT_EQ(std::signbit(rest.wheelSpeed), std::signbit(full.wheelSpeed));
            EXPECT_EQ(rest.wheelPhase, full.wheelPhase);
            EXPECT_EQ(rest.relativeYaw, full.relativeYaw);
        }
        EXPECT_FALSE(full.contactFlag);
        EXPECT_EQ(full.relativeYaw, 0.0f);  // a castor recentres in the air
    }
}

TEST_F(GearPost, SkidPhaseStaysAtAFullTurn) {
    AIGearPostInit p = leg();
    p.wheelRadius = 0.0;
    post.init(p);
    for (int i = 0; i < 3; ++i) stepAt(Vec(5.0, 0.0, 0.0));
    EXPECT_EQ(post.wheelPhase, kTwoPi);
    EXPECT_EQ(post.getWheelRotationPhase(), 1.0);
    EXPECT_EQ(post.wheelSpeed, 5.0);
}

TEST_F(GearPost, FreeWheelSpinsDownInTheAirAtFourMetresPerSecondSquared) {
    for (double start : {20.0, -20.0}) {
        post.wheelSpeed = start;
        place(body, Vec(0.0, 5.0, 0.0));
        for (int i = 0; i < 833; ++i) post.simulate(kDt);  // 4.998 s
        EXPECT_NEAR(post.wheelSpeed, start > 0 ? 0.008 : -0.008, 1e-9);
        post.simulate(kDt);  // 5.004 s
        EXPECT_EQ(post.wheelSpeed, 0.0);
        post.simulate(kDt);
        EXPECT_EQ(post.wheelSpeed, 0.0);
    }
}

// ---------------------------------------------------------------- force on the body

TEST_F(GearPost, ApplyForcesActsAtTheStrutTop) {
    AIGearPostInit p;
    p.pos_l = Vec(1.0, -1.0, 2.0);
    p.strutLength = 0.5;
    post.init(p);
    place(body, Vec());
    post.force_l = Vec(10.0, 100.0, -5.0);
    post.applyForces();
    EXPECT_EQ(body.getForceSum_w(), Vec(10.0, 100.0, -5.0));
    // (1, -0.5, 2) x (10, 100, -5)
    EXPECT_EQ(body.getMomentSum_l(), Vec(-197.5, 25.0, 105.0));
}

// A force of zeros, of either sign, is not handed over; anything else is,
// a NaN among it too.
TEST_F(GearPost, ApplyForcesHandsOverEveryForceButZeros) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    place(body, Vec());
    for (const Vec& f : {Vec(), Vec(-0.0, 0.0, -0.0)}) {
        post.force_l = f;
        post.applyForces();
        EXPECT_EQ(body.getForceSum_w(), Vec());
        EXPECT_EQ(body.getMomentSum_l(), Vec());
    }
    post.force_l = Vec(0.0, nan, 0.0);
    post.applyForces();
    EXPECT_TRUE(std::isnan(body.getForceSum_w().y));
}

// ---------------------------------------------------------------- physics

struct DropResult {
    double compression;      // at the end
    double velocityY;        // at the end, m/s
    double load;             // strut force at the end, N
    double firstOvershoot;   // largest c - c_eq in the first second, m
    double lateAmplitude;    // largest |c - c_eq| in the last second, m
};

// A 1000 kg body on one leg below its mass centre, dropped from touching the
// ground, run for `seconds` at 0.006 s as its owner would: post, gravity,
// body, clear the sums. The huge moments of inertia keep it level.
DropResult drop(double damping, double seconds, double cEq) {
    DynamicBody body(kDt);
    DynamicState s;
    s.position = Vec(0.0, 1.0, 0.0);
    s.mass = 1000.0;
    s.momentOfInertia = Vec(1e12, 1e12, 1e12);
    body.init(s);
    AIGearPostInit p = leg(1.0e6);
    p.springExponent = 2.0;
    p.damping = damping;
    AIGearPost post(&body, p);

    DropResult r{0.0, 0.0, 0.0, 0.0, 0.0};
    const int steps = int(std::lround(seconds / kDt));
    const int second = int(std::lround(1.0 / kDt));
    for (int i = 0; i < steps; ++i) {
        post.simulate(kDt);
        post.applyForces();
        body.addForce_w(Vec(0.0, -9.81 * body.mass, 0.0));
        body.simulate(kDt);
        body.resetForce();
        body.resetMoment();
        const double dev = post.strutCompression - cEq;
        if (i < second && dev > r.firstOvershoot) r.firstOvershoot = dev;
        if (i >= steps - second && std::fabs(dev) > r.lateAmplitude) r.lateAmplitude = std::fabs(dev);
    }
    r.compression = post.strutCompression;
    r.velocityY = body.velocity_w.y;
    r.load = post.force_l.y;
    return r;
}

TEST(AIGearPostPhysics, BodySettlesWhereTheSpringCarriesItsWeight) {
    TestAtmosphere air;
    AtmosphereScope scope(&air);
    const double weight = 1000.0 * 9.81;
    const double cEq = std::sqrt(weight / 1.0e6);  // k c^2 = m g

    const DropResult damped = drop(1.0e4, 5.0, cEq);
    EXPECT_NEAR(damped.compression, cEq, 1e-4);
    EXPECT_NEAR(damped.velocityY, 0.0, 1e-3);
    EXPECT_NEAR(damped.load, weight, 0.01 * weight);
    EXPECT_GT(damped.firstOvershoot, 0.1 * cEq);  // it did bounce
    EXPECT_LT(damped.lateAmplitude, 0.01 * damped.firstOvershoot);

    // Without the damper nothing takes the energy out: from touching, the
    // first stroke reaches sqrt(3 m g / k), where k c^3 / 3 = m g c.
    const DropResult undamped = drop(0.0, 5.0, cEq);
    EXPECT_NEAR(undamped.firstOvershoot, std::sqrt(3.0 * weight / 1.0e6) - cEq, 0.05 * cEq);
    EXPECT_GT(undamped.lateAmplitude, 0.5 * undamped.firstOvershoot);
}

}  // namespace
