// Regression cases for what fuzzing the public operations found, and for what
// a hostile host showed: each test is one finding, reduced to the calls that
// showed it.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "Halvek/Atmosphere.h"
#include "Halvek/DynamicBody.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/Optimizable.h"
#include "Tobrin/State.h"
#include "Weather/StandardAtmosphere.h"
#include "common/Helicopters.h"
#include "common/Scenarios.h"
#include "common/TestAtmosphere.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Counts its steps, and gives up after a few thousand by taking a long step,
// so that a scheduler that would loop forever fails the test instead of hanging it.
class CountingStepper : public Optimizable {
public:
    explicit CountingStepper(double s) : Optimizable(s) {}
    int steps = 0;

protected:
    void doSimulate() override {
        if (++steps > 5000) step = 1e9;
    }
};

}  // namespace

// A step length of zero, below zero or NaN can never consume the time handed
// to simulate: the loop used to spin for ever (a body built with step 0 hung
// the host in its first frame). Such an object now ignores simulate.
TEST(Robustness, SchedulerWithoutAPositiveStepRunsNoStepAndReturns) {
    for (double s : {0.0, -0.0, -0.006, -kInf, kNaN}) {
        CountingStepper o(s);
        o.simulate(1.0);
        ASSERT_EQ(o.steps, 0) << "step " << s;
        // A host that repairs the step gets a working scheduler back.
        o.step = 0.1;
        o.simulate(0.25);
        EXPECT_EQ(o.steps, 2) << "step " << s;
    }
    DynamicBody body(0.0);
    body.simulate(0.1);
    EXPECT_EQ(body.getDynamicState().position, Vec());
}

// A model built with a step that is not a positive finite number starts at its
// near-ground step instead. With step 0 its body never finished a step; with
// NaN or an infinite step the model never ran one; and under AIFreezeAll (which
// keeps the step length) a non-positive step hung simulate.
TEST(Robustness, AerodyneBuiltWithAnUnusableStepStartsAtTheNearGroundStep) {
    for (double s : {0.0, -1.0, kNaN, kInf}) {
        AIAerodyneFM frozen(s);
        EXPECT_EQ(frozen.step, 0.006) << "step " << s;
        EXPECT_EQ(frozen.getDynamicBody()->step, 0.006) << "step " << s;
        frozen.setFreeze(AIFreezeAll);
        frozen.simulate(0.1);
        EXPECT_EQ(frozen.getVelocity_w(), Vec()) << "step " << s;

        AIAerodyneFM falling(AIAerodyneInit(), s);
        falling.initAirStart(Vec(0.0, 1000.0, 0.0), Vec(), 0.0f, 0.0f, 0.0f);
        falling.simulate(0.06);
        EXPECT_LT(falling.getVelocity_w().y, 0.0) << "step " << s;
    }
    // A usable step is kept as given.
    EXPECT_EQ(AIAerodyneFM(0.01).step, 0.01);
}

// A negative blade count must be refused as a bad record in every build, not
// reach new[]: compiled with clang, new double[n] for n < 0 asked operator
// new[] for SIZE_MAX bytes: a bad_alloc, or under the address sanitizer an
// abort.
// The failure leaves a model that init was called on as it was.
TEST(Robustness, NegativeBladeCountIsRefusedAsABadRecordAndChangesNothing) {
    for (int blades : {-1, INT_MIN}) {
        AIHelicopterInit bad;
        bad.bladesNum = blades;
        bad.enginesNum = 3;
        EXPECT_THROW({ AIHelicopterFM h(bad); }, std::invalid_argument) << blades;

        const AIHelicopterInit r;
        AIHelicopterFM h(r);
        TobrinTest::placeOnGround(h, r, true);
        TobrinTest::fly(h, 1.0);
        const Vec position = h.getPosition();
        const double rpm = h.getRotorRPM();
        EXPECT_THROW(h.init(bad), std::invalid_argument) << blades;
        EXPECT_EQ(h.getEnginesNum(), 2u);
        EXPECT_EQ(h.getPosition(), position);
        EXPECT_EQ(h.getRotorRPM(), rpm);
        h.setStructureIF(64, 0.0);  // the blade table is still the old one
        EXPECT_DOUBLE_EQ(h.getRotorIF(), 5.0 / 6.0);
        TobrinTest::fly(h, 1.0);
        EXPECT_TRUE(std::isfinite(h.getPosition().y));
    }
}

// ---------------------------------------------------------------- hostile hosts
//
// What a host can pass that is finite, or plainly wrong, and must still leave
// a model that returns promptly, stays finite and stays on its surface.

namespace {

using TobrinTest::AtmosphereScope;
using TobrinTest::TestAtmosphere;

bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Everything a host reads back that a sound model keeps finite.
bool stateFinite(const AIAerodyneFM& m) {
    const DynamicBody& b = *m.getDynamicBody();
    return finite(b.position_w) && finite(b.velocity_w) && finite(b.rotateSpeed_w) && std::isfinite(b.mass) &&
           finite(b.massCenter_l) && finite(m.calcGFactor()) && std::isfinite(m.getYaw()) &&
           std::isfinite(m.getPitch()) && std::isfinite(m.getRoll()) && std::isfinite(m.getFuel()) &&
           std::isfinite(m.getWheelRotationPhase(1));
}

bool heliFinite(const AIHelicopterFM& h) {
    const double phase = h.getRotorPhase();
    return stateFinite(h) && std::isfinite(h.getRotorRPM()) && h.getRotorRelativeRPM() >= 0.0 &&
           std::isfinite(h.getFlowVelocity()) && phase >= 0.0 && phase < 6.283185307179586;
}

// Bits of the state, to compare two models for sameness.
bool sameState(const AIAerodyneFM& a, const AIAerodyneFM& b) {
    const DynamicState x = a.getDynamicBody()->getDynamicState(), y = b.getDynamicBody()->getDynamicState();
    return x.position == y.position && x.velocity == y.velocity && x.rotateSpeed == y.rotateSpeed &&
           x.yaw == y.yaw && x.pitch == y.pitch && x.roll == y.roll && a.accumulator == b.accumulator;
}

void flyAerodyne(AIAerodyneFM& a, double seconds) {
    const int n = int(seconds * 60.0 + 0.5);
    for (int i = 0; i < n; ++i) {
        a.simulate(1.0 / 60.0);
        TobrinTest::levelGround(a);
    }
}

// A default aerodyne parked on level ground, its tyres held.
void park(AIAerodyneFM& a) { TobrinTest::setUpOnGear(a, AIAerodyneInit(), Vec(), 3.0); }

}  // namespace

// simulate(1e14) never returned: adding a 6 ms step no longer changed the
// accumulator. A frame longer than 60 s is now cut to 60 s.
TEST(Robustness, AFrameLongerThanSixtySecondsIsCutToSixty) {
    for (double dt : {61.0, 1e9, 1e14, DBL_MAX}) {
        CountingStepper o(0.125);  // 60 s is exactly 480 such steps
        o.simulate(dt);
        EXPECT_EQ(o.steps, 480) << dt;
        EXPECT_EQ(o.accumulator, 0.0) << dt;
    }
    // A model handed the paused time flies the 60 s that a 60 s frame flies.
    AIAerodyneFM paused, reference;
    park(paused);
    park(reference);
    paused.simulate(1000.0);
    reference.simulate(60.0);
    EXPECT_TRUE(sameState(paused, reference));
    EXPECT_TRUE(stateFinite(paused));
    EXPECT_NEAR(paused.getPosition().y, TobrinTest::restingOriginHeight(AIAerodyneInit(), 0.0), 0.3);
}

// A step so short that taking it away leaves the accumulator unchanged could
// never end the loop; the time is dropped instead.
TEST(Robustness, AStepTooShortToCountDropsTheTime) {
    CountingStepper o(1e-300);
    o.simulate(1.0);
    EXPECT_EQ(o.steps, 0);
    EXPECT_EQ(o.accumulator, 0.0);
}

// The gear read the global atmosphere at every step while the other parts
// kept the one they were built under: a host that swapped sAtmosphere and
// deleted the old one stepped into freed memory, and one model used several
// atmospheres. Now a model and all its parts use one atmosphere, the one they
// were built under, until setAtmosphere re-points the whole model.
TEST(Robustness, AModelAndAllItsPartsUseOneAtmosphereUntilSetAtmosphere) {
    auto first = std::make_unique<TestAtmosphere>();
    TestAtmosphere second, global;
    std::unique_ptr<AIHelicopterFM> h;
    {
        AtmosphereScope scope(first.get());
        h = std::make_unique<AIHelicopterFM>();
    }
    AtmosphereScope scope(&global);  // built later, the model does not follow it
    const AIHelicopterInit r;
    h->init(r);  // new engines and tail skid: the model's atmosphere, not the global one
    TobrinTest::placeOnGround(*h, r, true);
    TobrinTest::fly(*h, 1.0);
    EXPECT_GT(first->temperatureCalls, 0);
    EXPECT_GT(first->airStateCalls, 0);
    EXPECT_GT(first->windCalls, 0);
    EXPECT_GT(first->categoryCalls, 0);
    EXPECT_EQ(global.temperatureCalls + global.airStateCalls + global.windCalls + global.categoryCalls, 0);

    // A copy keeps its source's atmosphere.
    AIHelicopterFM copy(*h);
    EXPECT_EQ(copy.getAtmosphere(), first.get());

    // Re-pointed, then the first one deleted: every part now asks the second.
    h->setAtmosphere(&second);
    first.reset();
    TobrinTest::fly(*h, 1.0);
    EXPECT_GT(second.temperatureCalls, 0);
    EXPECT_GT(second.airStateCalls, 0);
    EXPECT_GT(second.windCalls, 0);
    EXPECT_GT(second.categoryCalls, 0);
    EXPECT_TRUE(heliFinite(*h));

    // Through the base class too: the helicopter's own parts follow.
    TestAtmosphere third;
    AIAerodyneFM& base = *h;
    base.setAtmosphere(&third);
    base.setAtmosphere(nullptr);  // ignored
    TobrinTest::fly(*h, 1.0);
    EXPECT_GT(third.temperatureCalls, 0);
    EXPECT_GT(third.airStateCalls, 0);
    EXPECT_GT(third.categoryCalls, 0);
    EXPECT_EQ(h->getAtmosphere(), &third);
}

// One NaN in one setSurfaceProp call made the static-hold offsets NaN for
// good (sqrt(NaN) > 0.01 never releases the hold) and the wheel phase NaN. A
// surface with a NaN or an infinity in what the model uses is refused, the
// last good one stays, and the parked aircraft stays where it stood.
TEST(Robustness, ASurfaceWithANaNOrAnInfinityIsRefusedAndTheLastGoodOneStays) {
    const struct {
        const char* what;
        double height;
        Vec normal, velocity, centre;
        float rate;
    } cases[] = {
        {"NaN height", kNaN, Vec(0, 1, 0), Vec(), Vec(), 0.0f},
        {"infinite height", kInf, Vec(0, 1, 0), Vec(), Vec(), 0.0f},
        {"NaN normal", 0.0, Vec(0, kNaN, 0), Vec(), Vec(), 0.0f},
        {"infinite velocity", 0.0, Vec(0, 1, 0), Vec(-kInf, 0, 0), Vec(), 0.0f},
        {"NaN deck yaw rate", 0.0, Vec(0, 1, 0), Vec(), Vec(), float(kNaN)},
        {"infinite deck yaw rate", 0.0, Vec(0, 1, 0), Vec(), Vec(), float(kInf)},
        {"NaN centre of a turning deck", 0.0, Vec(0, 1, 0), Vec(), Vec(kNaN, 0, 0), 0.1f},
    };
    for (const auto& k : cases) {
        for (bool heli : {false, true}) {
            std::unique_ptr<AIAerodyneFM> m;
            if (heli) {
                auto h = std::make_unique<AIHelicopterFM>();
                TobrinTest::setUpGroundRun(*h, AIHelicopterInit());
                m = std::move(h);
            } else {
                m = std::make_unique<AIAerodyneFM>();
                park(*m);
            }
            const Vec before = m->getPosition();
            for (int i = 0; i < 600; ++i) {
                m->setSurfaceProp(k.height, k.normal, k.velocity, k.centre, k.rate, 0.0f);
                m->simulate(1.0 / 60.0);
            }
            EXPECT_TRUE(stateFinite(*m)) << k.what << (heli ? " (helicopter)" : "");
            EXPECT_LT(Math::length(m->getPosition() - before), 0.05) << k.what << (heli ? " (helicopter)" : "");
            // A good surface afterwards is taken as usual.
            TobrinTest::levelGround(*m, -1.0);
            for (int i = 0; i < 120; ++i) m->simulate(1.0 / 60.0);
            EXPECT_LT(m->getPosition().y, before.y - 0.5) << k.what << (heli ? " (helicopter)" : "");
        }
    }
}

// A zero, horizontal or downward normal gave no upward force at all, and the
// aircraft fell through the ground: it is taken as level. A normal of any
// length scaled every contact force with it (the fuzzer sent 1e219): one off
// unit length is made of unit length.
TEST(Robustness, ANormalWithoutAnUpwardPartIsTakenAsLevel) {
    for (const Vec& n : {Vec(), Vec(0, -1, 0), Vec(1, 0, 0), Vec(0.3, -0.9, 0.1), Vec(0, 1e219, 0), Vec(0, 1e-300, 0),
                         Vec(0, 2, 0)}) {
        AIAerodyneFM a;
        park(a);
        const Vec before = a.getPosition();
        for (int i = 0; i < 300; ++i) {
            a.setSurfaceProp(0.0, n, Vec(), Vec(), 0.0f, 0.0f);
            a.simulate(1.0 / 60.0);
        }
        EXPECT_NEAR(a.getPosition().y, before.y, 0.01) << n.x << " " << n.y << " " << n.z;
    }
}

// After a blade and the tail were lost, init(record) gave the boom's mass back
// but left rotor integrity at 5/6, the tail broken and the rotor shaking the
// body at 2 g. init now gives a whole helicopter: blades, rotor integrity,
// rotor, tail and its flags, wheels.
TEST(Robustness, InitAfterDamageGivesAWholeHelicopter) {
    const AIHelicopterInit r;
    AIHelicopterFM h(r), fresh(r);
    TobrinTest::setUpHover(h, r);
    h.setStructureIF(64, 0.0);
    h.setStructureIF(55, 0.0);
    h.setStructureIF(63, 0.0);
    h.setStructureIF(84, 0.0);
    TobrinTest::fly(h, 1.0);

    h.init(r);
    EXPECT_EQ(h.getRotorIF(), 1.0);
    EXPECT_FALSE(h.getTailBroken());
    EXPECT_EQ(h.getDynamicBody()->mass, fresh.getDynamicBody()->mass);
    EXPECT_TRUE(h.isGroundMobility());
    TobrinTest::HeightHold hold = TobrinTest::setUpHover(h, r);
    double shake = 0.0;
    for (int i = 0; i < 120; ++i) {
        TobrinTest::flyHolding(h, hold, 1.0 / 60.0);
        const Vec g = h.calcGFactor();
        shake = std::fmax(shake, std::hypot(g.x, g.z));
    }
    EXPECT_LT(shake, 0.2);                       // it shook at about 2 g with a blade lost
    EXPECT_GT(h.getRotorRelativeRPM(), 0.9);     // the rotor is not destroyed
    // The tail can be lost again, and takes its mass with it again.
    const double m = h.getDynamicBody()->mass;
    h.setStructureIF(55, 0.0);
    EXPECT_TRUE(h.getTailBroken());
    EXPECT_NEAR(m - h.getDynamicBody()->mass, 100.0 * std::pow(5.0 / 10.7, 3.0), 1e-9);
}

// Finite, positive records and atmospheres made NaN: a light rotor (its speed
// integrated explicitly at 0.1 s overshot the torque balance further every
// step), a hundred blades and water-dense air (the flow iteration ran away),
// and the standard atmosphere far below its datum (whose air grows as dense).
TEST(Robustness, FiniteRecordsAndAtmospheresGiveAFiniteState) {
    struct Dense : TestAtmosphere {
        Dense() { density = 1000.0; }
    };
    const struct {
        const char* what;
        int blades;
        double rotorInertia;
        bool dense;
        double y;
    } cases[] = {
        {"rotor inertia 20", 6, 20.0, false, 100.0},
        {"rotor inertia 1", 6, 1.0, false, 100.0},
        {"rotor inertia 0.01", 6, 0.01, false, 100.0},
        {"100 blades", 100, 8300.0, false, 100.0},
        {"100 blades in air of 1000 kg/m^3", 100, 8300.0, true, 100.0},
        {"air of 1000 kg/m^3", 6, 8300.0, true, 100.0},
        {"standard atmosphere 1000 km below datum", 6, 8300.0, false, -1e6},
    };
    for (const auto& k : cases) {
        Dense dense;
        Weather::StandardAtmosphere standard;
        AtmosphereScope scope(k.dense ? static_cast<Weather::IAtmosphere*>(&dense) : &standard);
        AIHelicopterInit r;
        r.bladesNum = k.blades;
        r.rotorInertia = k.rotorInertia;
        AIHelicopterFM h(r);
        h.setFuel(800.0);
        h.initAirStart(Vec(0.0, k.y, 0.0), Vec(), 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(heliFinite(h)) << k.what << " after the warm-up";
        for (int i = 0; i < 600; ++i) {
            h.setThrottle(0.5);
            h.simulate(1.0 / 60.0);
            h.setSurfaceProp(k.y - 100.0, Vec(0, 1, 0), Vec(), Vec(), 0.0f, 0.0f);
            ASSERT_TRUE(heliFinite(h)) << k.what << " at frame " << i;
        }
    }
}

// The README says that setters clamp what they are given. setFuel(1.9e307),
// setPayload(DBL_MAX, ...) and a payload 10 km away made NaN; a NaN, an
// infinity or 1e9 in a placement made NaN or ran away.
TEST(Robustness, SettersAndPlacementsLimitWhatTheyAreGiven) {
    {
        AIAerodyneFM a;
        a.setFuel(kInf);
        EXPECT_EQ(a.getFuel(), 1e6);
        a.setFuel(-kInf);
        EXPECT_EQ(a.getFuel(), 0.0);
        park(a);
        a.setFuel(1.9e307);
        EXPECT_EQ(a.getFuel(), 1e6);
        flyAerodyne(a, 5.0);
        EXPECT_TRUE(stateFinite(a));
    }
    {
        AIAerodyneFM a;
        park(a);
        // The gear is sized for 12.5 t: the mass stays within 3.125 t and 125 t.
        const double sized = 0.5 * (AIAerodyneInit().emptyMass + AIAerodyneInit().maxMass);
        a.setPayload(-kInf, Vec());
        EXPECT_NEAR(a.getDynamicBody()->mass, AIAerodyneFM::kMinMassShare * sized, 1e-6);
        a.setPayload(DBL_MAX, Vec());
        EXPECT_NEAR(a.getDynamicBody()->mass, AIAerodyneFM::kMaxMassShare * sized, 1e-6);
        flyAerodyne(a, 5.0);
        EXPECT_TRUE(stateFinite(a));
    }
    {
        AIAerodyneFM a;
        park(a);
        const double m0 = a.getDynamicBody()->mass;
        const Vec c0 = a.getDynamicBody()->massCenter_l;
        // Limited to the airframe: the nose strut top's x, the main ones' z.
        a.setPayload(1000.0, Vec(10000.0, 0.0, -kInf));
        const Vec c = a.getDynamicBody()->massCenter_l;
        EXPECT_NEAR(c.x, (c0.x * m0 + 1000.0 * 4.41) / (m0 + 1000.0), 1e-9);
        EXPECT_NEAR(c.z, (c0.z * m0 - 1000.0 * 1.34) / (m0 + 1000.0), 1e-9);
        flyAerodyne(a, 5.0);
        EXPECT_TRUE(stateFinite(a));
    }
    // Controls: an infinity is limited like any other value; a NaN changes nothing.
    {
        AIAerodyneFM a;
        a.setThrottle(kInf);
        a.setStickX(-kInf);
        a.setStickZ(kInf);
        a.setRudder(-kInf);
        a.setThrottle(kNaN);
        a.setStickX(kNaN);
        a.simulate(5.0);  // the lags close on their commands
        EXPECT_NEAR(a.getThrottlePos(), 1.0, 1e-6);
        EXPECT_NEAR(a.getStickXPos(), -1.0, 1e-6);
        EXPECT_NEAR(a.getStickZPos(), 1.0, 1e-6);
        EXPECT_NEAR(a.getRudderPos(), -1.0, 1e-6);
    }
    // Placements with a NaN or an infinity are refused, for every start mode.
    for (double bad : {kNaN, kInf}) {
        AIHelicopterFM h;
        h.setFuel(500.0);
        h.initAirStart(Vec(0, 50, 0), Vec(), 0, 0, 0);
        const Vec p = h.getPosition();
        const double rpm = h.getRotorRPM();
        h.initAirStart(Vec(0, bad, 0), Vec(), 0, 0, 0);
        h.initHotStart(Vec(), 0.0f, Vec(bad, 0, 0));
        h.initColdStart(Vec(bad, 0, 0), 0.0f, Vec());
        h.setPositionState(Vec(), Vec(), float(bad), 0, 0);
        h.initAirStart(Vec(), Vec(), 0, 0, float(bad));
        EXPECT_EQ(h.getPosition(), p) << bad;
        EXPECT_EQ(h.getRotorRPM(), rpm) << bad;
        TobrinTest::fly(h, 2.0);
        EXPECT_TRUE(heliFinite(h)) << bad;
    }
    // 1e9-sized values: positions within 1e7 m, speeds within 300 m/s.
    {
        AIHelicopterFM h;
        h.setFuel(500.0);
        h.initAirStart(Vec(1e9, -1e9, 0), Vec(1e9, 0, -1e9), 1e9f, 0, 0);
        EXPECT_EQ(h.getPosition(), Vec(1e7, -1e7, 0));
        const Vec v = h.getVelocity_w();
        EXPECT_NEAR(v.x, 300.0 / std::sqrt(2.0), 1e-9);
        EXPECT_EQ(v.y, 0.0);
        EXPECT_NEAR(v.z, -300.0 / std::sqrt(2.0), 1e-9);
        for (int i = 0; i < 300; ++i) {
            h.simulate(1.0 / 60.0);
            h.setSurfaceProp(-1e9, Vec(0, 1, 0), Vec(), Vec(), 0.0f, 0.0f);
        }
        EXPECT_TRUE(heliFinite(h));
    }
    // Found by the fuzz harness: with the bound at 1000 m/s a helicopter
    // placed at 1e21 m/s nose down and rolled windmilled its rotor to twenty
    // times its speed in the warm-up and then diverged; with the bound on
    // each component, one hot-started at 520 m/s 3 km below datum did too.
    // The speed is now limited to 300 m/s.
    const struct {
        Vec pos, vel;
        float yaw, pitch, roll;
        bool hot;
    } found[] = {
        {Vec(-6331.65, 1450.13, 10000.0), Vec(1.18e21, -100.0, -100.0), -7.0f, -2.0f, -4.0f, false},
        {Vec(-1e4, -3000.0, -1e4), Vec(-1.2e12, -1.2e12, -1.2e12), 1.5f, 0.0f, 0.0f, true},
    };
    for (const auto& k : found) {
        AIHelicopterFM h;
        h.setFuel(500.0);
        if (k.hot)
            h.initHotStart(k.pos, k.yaw, k.vel);
        else
            h.initAirStart(k.pos, k.vel, k.yaw, k.pitch, k.roll);
        EXPECT_NEAR(Math::length(h.getVelocity_w()), 300.0, 1e-9);
        for (int i = 0; i < 1200; ++i) {
            h.simulate(1.0 / 60.0);
            ASSERT_TRUE(heliFinite(h)) << "frame " << i;
        }
    }
}

// Only the wheel points touched the ground and a strut at full stroke capped
// its force, so an airframe could go through: a level touchdown at 5 m/s
// pitched over and ended 3.4 m under the ground on its back, a helicopter
// rolled over by full lateral stick ended 22 m under, 80 t on a 10 t aircraft
// sank it, an aircraft on its back sank for ever. Bottomed struts are now a
// stop and the upper hull rests on the ground.
TEST(Robustness, AnAirframeStaysOnTheSurface) {
    const double standing = TobrinTest::restingOriginHeight(AIAerodyneInit(), 0.0);
    {
        AIAerodyneFM a;
        a.setPositionState(Vec(0.0, standing, 0.0), Vec(0.0, -5.0, 0.0), 0.0f, 0.0f, 0.0f);
        TobrinTest::levelGround(a);
        flyAerodyne(a, 10.0);
        EXPECT_GT(a.getPosition().y, 0.3) << "level touchdown at 5 m/s";
        EXPECT_LT(std::fabs(a.getVelocity_w().y), 0.05) << "level touchdown at 5 m/s";
    }
    {
        AIHelicopterFM h;
        h.setFuel(800.0);
        h.initAirStart(Vec(0.0, 5.0, 0.0), Vec(), 0.0f, 0.0f, 0.0f);
        TobrinTest::levelGround(h);
        for (int i = 0; i < 60 * 30; ++i) {
            h.setThrottle(0.6);
            h.setStickZ(1.0);
            TobrinTest::fly(h, 1.0 / 60.0);
            ASSERT_GT(h.getPosition().y, 0.3) << "rolled over by full lateral stick, frame " << i;
        }
        EXPECT_GT(std::fabs(h.getRoll()), 1.0);  // it did roll over
    }
    {
        AIAerodyneFM a;
        park(a);
        a.setPayload(80000.0, Vec(99999.9, 99999.9, 99999.9));
        flyAerodyne(a, 10.0);
        EXPECT_GT(a.getPosition().y, standing - 0.5) << "80 t on a 10 t aircraft";
        EXPECT_LT(std::fabs(a.getVelocity_w().y), 0.05) << "80 t on a 10 t aircraft";
    }
    {
        AIAerodyneFM a;
        a.setPositionState(Vec(0.0, 2.0, 0.0), Vec(), 0.0f, 0.0f, 3.14159f);
        TobrinTest::levelGround(a);
        flyAerodyne(a, 10.0);
        // On the mirrored strut tops, 1.515 m (main) and 1.65 m (support) above its origin.
        EXPECT_GT(a.getPosition().y, 1.45) << "on its back";
        EXPECT_LT(a.getPosition().y, 1.65) << "on its back";
        EXPECT_LT(std::fabs(a.getVelocity_w().y), 0.05) << "on its back";
    }
    // Found by the fuzz harness: a helicopter on skids with a pair of support
    // legs, never placed, so buried to its origin. A dozen stops held it at
    // once; their dampers, each tuned as if alone, and the skids' friction
    // under the stops' load together overshot and it diverged.
    {
        AIHelicopterInit r;
        r.gearType = 0;
        r.supportGearPos_l = Vec(4.95, -1.57, 1.5);
        AIHelicopterFM h(r);
        TobrinTest::levelGround(h);
        for (int i = 0; i < 600; ++i) {
            TobrinTest::fly(h, 1.0 / 60.0);
            ASSERT_TRUE(heliFinite(h)) << "buried helicopter, frame " << i;
        }
        EXPECT_GT(h.getPosition().y, 1.0) << "buried helicopter";
    }
}

// enginesNum = 100000000 took 20 s and 31 GB before it failed. Counts beyond
// 64 engines or 100 blades are refused before anything is allocated, as a bad
// record whose message names the field and its bound (not as a failed
// allocation, which std::bad_array_new_length was), and init leaves the model
// as it was.
// (A thousand blades, a solidity near 12, made the rotor's thrust react so
// strongly to the body's motion that the flight diverged in air three times
// as dense as at sea level or in a 30 m/s wind: refused, not flown.)
TEST(Robustness, CountsBeyondTheBoundsAreRefusedBeforeAnythingIsAllocated) {
    const struct {
        std::uint32_t engines;
        int blades;
        const char* message;
    } refused[] = {{100000000u, 6, "engines_num: more than 64 engines"},
                   {65u, 6, "engines_num: more than 64 engines"},
                   {UINT32_MAX, 6, "engines_num: more than 64 engines"},
                   {2u, 100000000, "blades_num: more than 100 blades"},
                   {2u, 101, "blades_num: more than 100 blades"},
                   {2u, INT_MAX, "blades_num: more than 100 blades"},
                   {2u, -6, "blades_num: a negative number of blades"}};
    for (const auto& k : refused) {
        AIHelicopterInit r;
        r.enginesNum = k.engines;
        r.bladesNum = k.blades;
        try {
            AIHelicopterFM h(r);
            ADD_FAILURE() << "accepted " << k.engines << " " << k.blades;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        AIHelicopterFM h;
        EXPECT_THROW(h.init(r), std::invalid_argument);
        EXPECT_EQ(h.getEnginesNum(), 2u);
    }
    AIHelicopterInit most;
    most.enginesNum = 64;
    most.bladesNum = 100;
    AIHelicopterFM h(most);
    EXPECT_EQ(h.getEnginesNum(), 64u);
    h.setStructureIF(64, 0.0);
    EXPECT_DOUBLE_EQ(h.getRotorIF(), 99.0 / 100.0);
}

// A model built from a record with a NaN in its gear (a strut top that is no
// number) restores from its own snapshot: the check that refuses a strut top
// off its wheel point looks at finite numbers only, and refused this one.
TEST(Robustness, AModelWithANaNInItsGearRestoresFromItsSnapshot) {
    for (int field = 0; field < 3; ++field) {
        AIHelicopterInit r;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (field == 0) r.mainStrutLength = nan;
        if (field == 1) r.supportGearPos_l.y = nan;
        if (field == 2) r.mainGearPos_l.x = nan;
        // Not stepped: the validation build stops at a strut top that is no number.
        const AIHelicopterFM h(r);
        const std::vector<std::uint8_t> s = saveState(h);
        AIHelicopterFM other;
        EXPECT_NO_THROW(restoreState(other, s.data(), s.size())) << field;
        EXPECT_EQ(saveState(other), s) << field;
    }
}

namespace {

// How a default record's aircraft stands at rest on level ground, from its
// gear alone. init sizes each leg so that the mean of the empty and the
// maximum mass compresses it to half its stroke, with springs of power 3
// (main legs) and 5 (support leg); the share of the weight each leg carries
// depends on the geometry only, so a mass m compresses the main legs by
// (m / mean)^(1/3) and the support leg by (m / mean)^(1/5) of half their
// stroke. The main wheels then stand on the ground, the body pitched by the
// difference of the compressed leg heights over their distance.
struct Rest {
    double pitch, height;  // rad; origin over the ground, m
};
Rest restOnGear(const AIAerodyneInit& r, double mass) {
    const double share = mass / (0.5 * (r.emptyMass + r.maxMass));
    const Vec& m = r.mainGearPos_l;
    const Vec& s = r.supportGearPos_l;
    const double main = m.y + 0.5 * r.mainStrutLength * std::cbrt(share);
    const double support = s.y + 0.5 * r.supportStrutLength * std::pow(share, 0.2);
    const double pitch = std::atan((main - support) / (s.x - m.x));
    return Rest{pitch, -(m.x * std::sin(pitch) + main * std::cos(pitch))};
}

// The fastest a body comes out of the ground: a stop and a leg whose top is
// under it push no faster than the depenetration speed, a strut extending
// faster than the rebound speed is snubbed; on top of that, one step of the
// bottomed springs' push (the default gear's is about 12 g: 0.7 m/s in a
// 6 ms step) before the snubber takes it off.
const double kMostOut =
    std::fmax(AIGearPost::kMaxDepenetrationSpeed, AIGearPost::kReboundSpeed) + 0.7;

}  // namespace

// The stops of the bottomed struts and the hull were springs, and a strut
// released from deep compression gave all its energy back: an aircraft
// never placed (origin on the ground), put a little or far under its rest
// height, or under a ground that jumped up by 100 m, was thrown up at 2 to
// 110 m/s and often came down on its tail (pitch 0.70) or on its back. Each
// now comes out at a bounded speed and settles upright on its three wheels.
TEST(Robustness, ContactsNeitherLaunchAnAircraftNorTipItOntoItsTail) {
    const AIAerodyneInit aero;
    const AIHelicopterInit heli;
    const Rest aeroRest = restOnGear(aero, aero.emptyMass);
    const Rest heliRest = restOnGear(heli, heli.emptyMass);
    struct Case {
        const char* what;
        bool helicopter;
        double ground;         // m, reported every frame from the start ...
        double originOverRest; // m, origin placed on the gear this far over its rest height (NaN: not placed)
        double originAt;       // m, or placed with its origin at this height (NaN: see above)
        double jumpTo;         // m, ... and after 3 s this (NaN: no jump)
        double seconds;
        bool upright = true;   // ends at rest on its three wheels
    };
    const double no = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"aerodyne never placed", false, 0.0, no, no, no, 20.0},
        {"helicopter never placed", true, 0.0, no, no, no, 20.0},
        {"aerodyne 0.08 m under its rest height", false, 0.0, -0.08, no, no, 20.0},
        {"aerodyne 0.08 m under its rest height, ground at -5 m", false, -5.0, -0.08, no, no, 20.0},
        {"aerodyne 0.48 m under its rest height", false, 0.0, -0.48, no, no, 20.0},
        {"aerodyne 0.48 m under its rest height, ground at -5 m", false, -5.0, -0.48, no, no, 20.0},
        {"aerodyne placed with its origin at 0", false, 0.0, no, 0.0, no, 20.0},
        {"aerodyne placed with its origin at -5 m", false, 0.0, no, -5.0, no, 20.0},
        {"helicopter placed with its origin at -5 m", true, 0.0, no, -5.0, no, 20.0},
        // Rising 100 m, each stop pushing its own point, the aerodyne turns
        // nose up by about 0.2 rad on the way out (its light nose leg gets
        // the same speed target as the heavy main legs), past its tip-back
        // angle: it comes out at the bounded speed but ends on its tail.
        {"parked aerodyne, ground jumps to 100 m", false, 0.0, 0.0, no, 100.0, 75.0},
        {"parked helicopter, ground jumps to 100 m", true, 0.0, 0.0, no, 100.0, 75.0},
    };
    for (const Case& k : cases) {
        std::unique_ptr<AIAerodyneFM> m(k.helicopter ? new AIHelicopterFM(heli) : new AIAerodyneFM(aero, 0.006));
        const Rest rest = k.helicopter ? heliRest : aeroRest;
        // Cold: a helicopter's rotor stands still and adds no force.
        if (!std::isnan(k.originOverRest))
            m->initColdStart(Vec(0.0, k.ground + rest.height + k.originOverRest, 0.0), 0.0f, Vec());
        else if (!std::isnan(k.originAt))
            m->initColdStart(Vec(0.0, k.originAt, 0.0), 0.0f, Vec());
        double ground = k.ground, fastest = 0.0;
        const int frames = int(k.seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i) {
            if (i == 180 && !std::isnan(k.jumpTo)) ground = k.jumpTo;
            TobrinTest::levelGround(*m, ground);
            m->simulate(1.0 / 60.0);
            fastest = std::fmax(fastest, m->getVelocity_w().y);
        }
        EXPECT_LE(fastest, kMostOut) << k.what;
        EXPECT_GT(m->getPosition().y - ground, 1.0) << k.what;
        if (!k.upright)
            continue;
        EXPECT_NEAR(m->getRoll(), 0.0, 0.01) << k.what;
        EXPECT_NEAR(m->getPitch(), rest.pitch, 0.003) << k.what;
        EXPECT_NEAR(m->getPosition().y - ground, rest.height, 0.02) << k.what;
        EXPECT_NEAR(m->getVelocity_w().y, 0.0, 0.01) << k.what;
        for (int g = 0; g < 3; ++g)
            EXPECT_TRUE(m->getGearPost(g)->getContactFlag()) << k.what << ", leg " << g;
    }
}

// A level touchdown at 7 m/s threw the whole aircraft 0.67 m off the
// ground (its wheels clear of it for a second) at 3.8 m/s. Nothing gives
// the impact back now beyond what the snubber lets a strut keep: the body
// rises no faster than it comes out of the ground, so its wheels clear the
// ground by no more than v^2 / 2g at that speed.
TEST(Robustness, AHardLevelTouchdownDoesNotBounce) {
    const AIAerodyneInit r;
    const double touching = TobrinTest::restingOriginHeight(r, 0.0);
    AIAerodyneFM a(r, 0.006);
    a.setPositionState(Vec(0.0, touching, 0.0), Vec(0.0, -7.0, 0.0), 0.0f, 0.0f, 0.0f);
    double fastest = 0.0, clearance = 0.0;
    for (int i = 0; i < 60 * 10; ++i) {
        TobrinTest::levelGround(a);
        a.simulate(1.0 / 60.0);
        fastest = std::fmax(fastest, a.getVelocity_w().y);
        double lowest = HUGE_VAL;
        for (int g = 0; g < 3; ++g)
            lowest = std::fmin(lowest, a.getDynamicBody()->pointToWorld(a.getGearPost(g)->getPos_l()).y);
        clearance = std::fmax(clearance, lowest);
    }
    EXPECT_LE(fastest, kMostOut);
    EXPECT_LE(clearance, kMostOut * kMostOut / (2.0 * 9.81));
    EXPECT_TRUE(stateFinite(a));
}

// Not yet so: level at 4 and 5 m/s the stiff nose leg stops the nose well
// before the main legs stop the body (it never bottoms), which leaves the
// aircraft pitching up at about 0.4 rad/s, past its tip-back angle of
// 12.8 degrees; even a full rebound damper on every strut keeps only the
// 4 m/s touchdown on its wheels. Enable when the compression does.
TEST(Robustness, DISABLED_ALevelTouchdownAt4Or5MetresPerSecondEndsOnItsThreeWheels) {
    const AIAerodyneInit r;
    const Rest rest = restOnGear(r, r.emptyMass);
    for (double v : {4.0, 5.0}) {
        AIAerodyneFM a(r, 0.006);
        a.setPositionState(Vec(0.0, TobrinTest::restingOriginHeight(r, 0.0), 0.0), Vec(0.0, -v, 0.0), 0.0f, 0.0f,
                           0.0f);
        flyAerodyne(a, 15.0);
        EXPECT_NEAR(a.getPitch(), rest.pitch, 0.003) << v << " m/s";
        EXPECT_TRUE(a.getGearPost(0)->getContactFlag()) << v << " m/s";
    }
}

// setPayload(10000, (0, 0, 19)) gave a helicopter NaN within 0.32 s, 1e6 kg
// at (-100, 0, 0) sent it to 8e9 m, 1e6 kg on a parked aircraft left its
// origin under the ground and -1e6 kg a negative mass. Whatever the setter
// now takes leaves a finite model of positive mass whose mass centre lies in
// the airframe and whose origin stays over the ground, parked or flown (a
// hover, then collective down).
TEST(Robustness, EveryPayloadTheSetterTakesKeepsTheModelFiniteAndOnTheGround) {
    const struct {
        double mass;
        Vec point;
    } payloads[] = {
        {10000.0, Vec(0.0, 0.0, 19.0)}, {1e6, Vec(-100.0, 0.0, 0.0)}, {1e6, Vec()},
        {-1e6, Vec()},                  {1e6, Vec(100.0, -100.0, 100.0)}, {-1e6, Vec(-100.0, 100.0, -100.0)},
        {5000.0, Vec(4.0, 1.0, -1.3)},  {DBL_MAX, Vec(0.0, -kInf, 0.0)},  {-DBL_MAX, Vec(kInf, 0.0, kInf)},
    };
    for (const auto& k : payloads) {
        for (int kind = 0; kind < 3; ++kind) {
            std::unique_ptr<AIAerodyneFM> m;
            if (kind == 0) {
                m.reset(new AIAerodyneFM(AIAerodyneInit(), 0.006));
                park(*m);
            } else {
                auto* h = new AIHelicopterFM;
                m.reset(h);
                TobrinTest::placeOnGround(*h, AIHelicopterInit(), true);
                TobrinTest::fly(*h, 2.0);
            }
            m->setPayload(k.mass, k.point);
            EXPECT_GT(m->getDynamicBody()->mass, 0.0) << k.mass << " kind " << kind;
            const int frames = kind == 2 ? 60 * 40 : 60 * 10;
            TobrinTest::HeightHold hold(5.0);
            double lowest = HUGE_VAL;
            for (int i = 0; i < frames; ++i) {
                if (kind == 2) {
                    // Up to a 5 m hover for 20 s, then collective down.
                    hold.target = i < 60 * 20 ? 5.0 : 0.0;
                    hold.apply(static_cast<AIHelicopterFM&>(*m), 1.0 / 60.0);
                }
                m->simulate(1.0 / 60.0);
                TobrinTest::levelGround(*m);
                lowest = std::fmin(lowest, m->getPosition().y);
                ASSERT_TRUE(stateFinite(*m)) << k.mass << " kind " << kind << " frame " << i;
            }
            const Vec c = m->getDynamicBody()->massCenter_l;
            EXPECT_TRUE(std::fabs(c.x) <= 4.41 + 1e-9 && std::fabs(c.y) <= 1.65 + 1e-9 && std::fabs(c.z) <= 1.34 + 1e-9)
                << "mass centre (" << c.x << ", " << c.y << ", " << c.z << ") kind " << kind;
            EXPECT_GT(lowest, 0.0) << k.mass << " at (" << k.point.x << ", " << k.point.y << ", " << k.point.z
                                   << ") kind " << kind;
        }
    }
}
