// Snapshots: a model restored from its snapshot flies on bit for bit like the
// one saved, whatever it was built from; saving has no side effect; bad
// bytes are refused and change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Halvek/Atmosphere.h"
#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
#include "Tobrin/State.h"
#include "Weather/StandardAtmosphere.h"
#include "common/Helicopters.h"
#include "common/Pilot.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Everything a host can read of a model, its parts' public members
// included, as raw bits: independent of the snapshot's own field lists, so
// that a member they missed shows here once the flights part.
struct Readout {
    std::vector<std::uint64_t> bits;
    void put(double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        bits.push_back(b);
    }
    void put(const Vec& v) {
        put(v.x);
        put(v.y);
        put(v.z);
    }
    void post(const AIGearPost* p) {
        put(p ? 1.0 : 0.0);
        if (!p)
            return;
        for (const Vec& v : {p->pos_l, p->strutTop_l, p->force_l, p->surfaceNormal_w, p->surfaceVelocity_w})
            put(v);
        for (double x : {p->springPreload, p->springStiffness, p->springExponent, p->damping, p->wheelRadius,
                         double(p->yawLim), double(p->selfAttitude), p->strutLength, p->strutCompression,
                         p->wheelSpeed, p->wheelPhase, double(p->contactFlag), double(p->staticHold), p->holdOffsetX,
                         p->holdOffsetZ, double(p->relativeYaw), p->reverseTravel, double(p->wheelBrake),
                         p->wheelIntegrity, p->surfaceHeight, p->normalForce, p->steeringCmd})
            put(x);
    }
};

std::vector<std::uint64_t> readout(const AIAerodyneFM& m) {
    Readout r;
    AIAerodyneFM& a = const_cast<AIAerodyneFM&>(m);  // the angle getters cache, and change nothing else
    const Karvex::DynamicBody& b = *m.getDynamicBody();
    for (const Vec& v : {m.getPosition(), m.getVelocity_w(), m.getRotateSpeed_w(), m.getTimePosition(),
                         m.calcGFactor(), b.massCenter_l, b.getMomentOfInertia(), b.getAcceleration_l(),
                         b.getForceSum_w(), b.getMomentSum_l(), b.getLastForce_w(), b.getLastMoment_l()})
        r.put(v);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            r.put(double(m.getOrientation().m[i][k]));
    for (double x : {m.getYaw(), m.getPitch(), m.getRoll(), a.getCommonAoA(), a.getCommonAoS(), m.getFuel(), b.mass,
                     b.step, b.accumulator, m.step, m.accumulator, m.getStickXPos(), m.getStickZPos(),
                     m.getRudderPos(), m.getThrottlePos(), m.getSteering(), m.getSteeringPos(),
                     double(m.getFreeze()), double(m.isGroundMobility())})
        r.put(x);
    for (int i = 0; i < 5; ++i)
        r.post(m.getGearPost(i));
    if (const auto* h = dynamic_cast<const AIHelicopterFM*>(&m)) {
        for (double x : {h->getRotorPhase(), h->getRotorIF(), h->getRotorThrust(), double(h->isStarting()),
                         double(h->getAPUOn()), h->getAPURelativeRPM(), h->getEngineRelativeRPM(0),
                         double(h->getEnginesNum()), double(h->getEnginesSafeNum()), h->getAPU_RPM_Delay(),
                         double(h->getPedalFade()), double(h->getTailBroken())})
            r.put(x);
        const AIRotor& o = *h->getRotor();
        r.put(o.wind_l);
        for (double x : {o.step, o.accumulator, o.pitch, o.shaftPower, double(o.enginesEngaged), double(o.brake),
                         double(o.destroyed), double(o.fixed), o.heightAboveGround, o.thrust, o.flowVelocity,
                         o.omega, o.airSpeed, o.cosInflow, o.sinInflow, o.airDensity, double(o.bladesNum), o.diam,
                         o.omegaNom, double(o.omegaSign), o.rotorInertia, o.engineInertia, o.bladeChord,
                         o.thrustFactor, double(o.tandem), o.torque})
            r.put(x);
        const AIHAirplane& f = *h->getAirframe();
        for (const Vec& v : {f.force_l, f.moment_l, f.wind_l, f.tailPos_l, f.forePos_l, f.surfacePoint_w,
                             f.surfaceNormal_w})
            r.put(v);
        for (double x : {f.step, f.accumulator, f.dragCoef0, f.dragCoef90, f.dragArea, f.hStabLiftFactor,
                         f.vStabSideFactor, f.hStabArea, f.vStabArea, double(f.tailBroken)})
            r.put(x);
        for (unsigned i = 1; i <= h->getEnginesNum(); ++i) {
            const AITurboshaft& e = *h->getEngine(int(i));
            for (double x : {e.step, e.accumulator, e.throttle, e.rotorDroop, double(e.mode), double(e.failed),
                             e.power, e.relativeRPM, e.fuelFlow, double(e.running), e.rpmPowerDivisor,
                             e.tableTemperature, e.powerSlope})
                r.put(x);
            for (int k = 0; k < 3; ++k)
                for (double x : {e.powerLimit[k], e.fuelCoef[k], e.rpmCoef[k], e.powerCoef[k], e.powerTable[0][k],
                                 e.powerTable[1][k], e.powerTable[2][k], e.powerTable[3][k]})
                    r.put(x);
        }
    }
    return r.bits;
}

void restore(AIAerodyneFM& m, const Bytes& s) { restoreState(m, s.data(), s.size()); }

// A helicopter's host: level ground every frame, and a pilot once set.
struct HeliHost {
    TobrinTest::Pilot pilot;
    bool piloted = false;
    void fly(AIHelicopterFM& h, double seconds) {
        for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) {
            if (piloted)
                pilot.fly(h, kFrame);
            h.simulate(kFrame);
            TobrinTest::levelGround(h);
        }
    }
};

// Saves `h` with its host, restores the snapshot into `into` (a fresh model
// or one built otherwise), checks that the restored model saves the very same
// bytes, then flies both on for `seconds` with the same host and checks that
// they stay the same to the bit.
void expectFliesOnIdentically(AIHelicopterFM& h, HeliHost host, AIHelicopterFM& into, double seconds) {
    const Bytes s = saveState(h);
    EXPECT_EQ(saveState(h), s) << "saving twice";
    restore(into, s);
    EXPECT_EQ(saveState(into), s) << "a restored model saves the bytes it was given";
    EXPECT_EQ(readout(into), readout(h));
    HeliHost other = host;
    host.fly(h, seconds);
    other.fly(into, seconds);
    EXPECT_EQ(readout(into), readout(h));
    EXPECT_EQ(saveState(into), saveState(h));
}

// In the middle of its start sequence (the rotor brake off, engine 1 spooling
// up, engine 2 still to come) with a blade damaged: the imbalance shakes the
// body with the rotor's phase.
TEST(State, HelicopterMidStartWithDamagedBladeFliesOnIdentically) {
    AIHelicopterFM h;
    TobrinTest::placeOnGround(h, AIHelicopterInit(), false, 900.0);
    h.start();
    HeliHost host;
    host.fly(h, 70.0);
    h.setStructureIF(65, 0.0);  // blade 1 kept at 9 %
    host.fly(h, 1.0);
    ASSERT_TRUE(h.isStarting());
    ASSERT_GT(h.getEngineRelativeRPM(1), 0.0);
    ASSERT_EQ(h.getEngineRelativeRPM(2), 0.0);
    ASSERT_LT(h.getRotorIF(), 1.0);
    AIHelicopterFM fresh;
    expectFliesOnIdentically(h, host, fresh, 60.0);
    EXPECT_GT(fresh.getEngineRelativeRPM(2), 0.0) << "the sequence went on to engine 2";
}

// In forward flight with its tail rotor lost: the boom's mass gone, the
// main rotor's torque unbalanced, the tail skid gone with the boom.
TEST(State, HelicopterInForwardFlightWithLostTailFliesOnIdentically) {
    Weather::StandardAtmosphere air;
    air.setWind(Vec(2.0, 0.0, -1.0));
    AIHelicopterFM h;
    h.setAtmosphere(&air);
    TobrinTest::placeOnGround(h, AIHelicopterInit(), true, 800.0);
    HeliHost host;
    host.piloted = true;
    host.pilot.height = 20.0;
    host.fly(h, 10.0);
    host.pilot.vx = 15.0;
    host.fly(h, 15.0);
    h.setStructureIF(55, 0.0);
    host.fly(h, 0.5);
    ASSERT_TRUE(h.getTailBroken());
    ASSERT_GT(h.getVelocity_w().x, 8.0);
    AIHelicopterFM fresh;
    fresh.setAtmosphere(&air);
    expectFliesOnIdentically(h, host, fresh, 5.0);
    EXPECT_EQ(fresh.getAtmosphere(), &air) << "a restored model keeps its own atmosphere";
}

// A helicopter restored into one built from another record (other blade and
// engine counts, a tail wheel in place of the nose wheel and skid, a pair of
// support wheels, a tandem): the parts are rebuilt, and it flies on as the
// one saved. The other way round too.
TEST(State, RestoredIntoAModelBuiltFromAnotherRecord) {
    AIHelicopterInit other;
    other.bladesNum = 4;
    other.enginesNum = 3;
    other.supportGearPos_l = Vec(-6.0, -1.5, 0.8);  // a pair of tail wheels, no skid
    other.rotorScheme = RotorSchemeTandem;
    other.emptyMass = 9000.0;
    for (int way = 0; way < 2; ++way) {
        AIHelicopterFM h = way == 0 ? AIHelicopterFM() : AIHelicopterFM(other);
        TobrinTest::placeOnGround(h, way == 0 ? AIHelicopterInit() : other, false, 900.0);
        h.start();
        HeliHost host;
        host.fly(h, 68.0);
        h.setStructureIF(64, 0.0);
        h.setStructureIF(85, 0.3);
        AIHelicopterFM built = way == 0 ? AIHelicopterFM(other) : AIHelicopterFM();
        TobrinTest::levelGround(built);
        built.simulate(3.0);
        SCOPED_TRACE(way);
        expectFliesOnIdentically(h, host, built, 40.0);
        EXPECT_EQ(built.getEnginesNum(), h.getEnginesNum());
        EXPECT_EQ(built.getGearPost(3) != nullptr, h.getGearPost(3) != nullptr);
        EXPECT_EQ(built.getTailGearPost() != nullptr, h.getTailGearPost() != nullptr);
    }
}

// Parked on a 5 % slope with its brakes set: every tyre held by static
// friction, the hold anchors' drift carried over.
TEST(State, AerodyneParkedOnASlopeWithItsStaticHoldFliesOnIdentically) {
    AIAerodyneInit r;
    r.supportGearPos_l = Vec(4.41, -1.86, 0.8);  // a pair of nose wheels: four legs
    AIAerodyneFM a(r, 0.006);
    const Vec normal = Vec(0.05, 1.0, 0.02) / std::sqrt(1.0 + 0.05 * 0.05 + 0.02 * 0.02);
    auto ground = [&](AIAerodyneFM& m) { m.setSurfaceProp(0.0, normal, Vec(), Vec(), 0.0f, 0.0f); };
    a.setFuel(500.0);
    a.initHotStart(Vec(0.0, TobrinTest::restingOriginHeight(r, 0.0), 0.0), 0.3f, Vec());
    a.setWheelBrakeOnOff(true);
    for (int i = 0; i < 8 * 60; ++i) {
        ground(a);
        a.simulate(kFrame);
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(a.getGearPost(i)->getStaticHold()) << "leg " << i;

    const Bytes s = saveState(a);
    EXPECT_EQ(saveState(a), s);
    AIAerodyneFM fresh;  // one support leg, the default record
    restore(fresh, s);
    EXPECT_EQ(saveState(fresh), s);
    for (int i = 0; i < 4 * 60; ++i)
        for (AIAerodyneFM* m : {&a, &fresh}) {
            ground(*m);
            m->simulate(kFrame);
        }
    EXPECT_EQ(readout(fresh), readout(a));
    EXPECT_TRUE(fresh.getGearPost(3)->getStaticHold());
}

// A fleet of helicopters in different states, saved, restored into a fleet
// built from another record and flown there on another number of threads,
// goes on as the one saved.
TEST(State, FleetRestoredAndFlownOnAnotherThreadCount) {
    const std::size_t n = 70;  // several blocks and shares
    HelicopterFleet fleet(n);
    std::vector<double> fuel(n, 700.0), positions(3 * n), yaws(n);
    for (std::size_t i = 0; i < n; ++i) {
        positions[3 * i] = 30.0 * double(i);
        positions[3 * i + 1] = TobrinTest::restingOriginHeight(AIHelicopterInit(), 0.0);
        yaws[i] = 0.01 * double(i);
    }
    fleet.setFuel(fuel.data());
    fleet.initHotStart(positions.data(), yaws.data());
    std::vector<double> collective(n), heights(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        collective[i] = 0.3 + 0.004 * double(i);
    auto frames = [&](HelicopterFleet& f, int count, unsigned threads) {
        for (int k = 0; k < count; ++k) {
            f.setSurface(heights.data());
            f.setControls(nullptr, nullptr, nullptr, collective.data());
            f.simulate(kFrame, threads);
        }
    };
    fleet.model(5).setStructureIF(67, 0.0);
    fleet.model(9).setStructureIF(55, 0.0);
    frames(fleet, 120, 1);

    const Bytes s = fleet.saveState();
    EXPECT_EQ(fleet.saveState(), s);
    AIHelicopterInit other;
    other.enginesNum = 1;
    other.bladesNum = 3;
    HelicopterFleet restored(n, other);
    restored.restoreState(s.data(), s.size());
    EXPECT_EQ(restored.saveState(), s);
    frames(fleet, 120, 1);
    frames(restored, 120, 4);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(readout(restored.model(i)), readout(fleet.model(i))) << "aircraft " << i;

    // Each aircraft's part is its own snapshot: model(i) restored from it alone.
    AIHelicopterFM lone;
    restore(lone, saveState(fleet.model(3)));
    EXPECT_EQ(readout(lone), readout(fleet.model(3)));
}

TEST(State, AerodyneFleetRoundTrips) {
    AerodyneFleet fleet(5);
    std::vector<double> positions(15, 0.0), yaws(5, 0.2), fuel(5, 300.0), heights(5, 0.0);
    for (int i = 0; i < 5; ++i)
        positions[3 * i + 1] = TobrinTest::restingOriginHeight(AIAerodyneInit(), 0.0);
    fleet.setFuel(fuel.data());
    fleet.initHotStart(positions.data(), yaws.data());
    fleet.setSurface(heights.data());
    fleet.simulate(1.0, 1);
    const Bytes s = fleet.saveState();
    AerodyneFleet restored(5);
    restored.restoreState(s.data(), s.size());
    fleet.setSurface(heights.data());
    restored.setSurface(heights.data());
    fleet.simulate(1.0, 1);
    restored.simulate(1.0, 2);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(readout(restored.model(i)), readout(fleet.model(i)));
}

// The snapshot is small and its layout documented: header, parts, checksum.
TEST(State, LayoutOfTheHeader) {
    AIHelicopterFM h;
    const Bytes s = saveState(h);
    EXPECT_LT(s.size(), 4096u);
    ASSERT_GE(s.size(), 16u);
    EXPECT_EQ(std::string(s.begin(), s.begin() + 4), "TBST");
    EXPECT_EQ(s[4] | s[5] << 8, 1) << "format version";
    EXPECT_EQ(s[6] | s[7] << 8, 2) << "kind: a helicopter";
    std::uint64_t total = 0;
    for (int i = 0; i < 8; ++i)
        total |= std::uint64_t(s[8 + i]) << (8 * i);
    EXPECT_EQ(total, s.size());
    EXPECT_EQ(s[16], 2) << "parts: a tail skid, one support leg";
    EXPECT_EQ(s[17], 2) << "engines";
    EXPECT_EQ(s[21], 6) << "blades";
    // The buffer form agrees, and asks for the size with no buffer.
    EXPECT_EQ(saveState(h, nullptr, 0), s.size());
    Bytes b(s.size() - 1, 0xAB);
    EXPECT_EQ(saveState(h, b.data(), b.size()), s.size());
    EXPECT_EQ(b, Bytes(s.size() - 1, 0xAB)) << "a buffer too small is left alone";
    b.resize(s.size());
    EXPECT_EQ(saveState(h, b.data(), b.size()), s.size());
    EXPECT_EQ(b, s);
}

// The size follows docs/state-format.md part by part: a field added to a
// list without a new format version shows here.
TEST(State, SizeFollowsTheDocumentedLayout) {
    constexpr std::size_t leg = 268, engine = 278, blade = 8;
    EXPECT_EQ(saveState(AIAerodyneFM()).size(), 21 + 495 + 3 * leg);
    AIAerodyneInit pair;
    pair.supportGearPos_l.z = 0.9;
    EXPECT_EQ(saveState(AIAerodyneFM(pair, 0.006)).size(), 21 + 495 + 4 * leg);
    EXPECT_EQ(saveState(AIHelicopterFM()).size(), 29u + 1001 + 4 * leg + 2 * engine + 6 * blade);
    EXPECT_EQ(saveState(AIHelicopterFM()).size(), 2706u);
    AIHelicopterInit r;
    r.enginesNum = 3;
    r.bladesNum = 4;
    r.supportGearPos_l = Vec(-6.0, -1.5, 0.0);  // a tail wheel: no skid
    EXPECT_EQ(saveState(AIHelicopterFM(r)).size(), 29u + 1001 + 3 * leg + 3 * engine + 4 * blade);
}

// CRC-32 as zlib computes it, bit by bit: the library's checksum is this one.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A snapshot edited where it stands, its checksum made right again: bytes
// that only the checks behind the checksum can refuse.
Bytes resealed(Bytes s, std::size_t at, std::uint8_t value) {
    s[at] = value;
    const std::uint32_t c = crc32(s.data(), s.size() - 4);
    for (int i = 0; i < 4; ++i)
        s[s.size() - 4 + i] = std::uint8_t(c >> (8 * i));
    return s;
}

TEST(State, ChecksumIsZlibsCrc32) {
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_EQ(crc32(check, 9), 0xCBF43926u);
    for (const Bytes& s : {saveState(AIHelicopterFM()), saveState(AIAerodyneFM())}) {
        const std::uint32_t stored = s[s.size() - 4] | s[s.size() - 3] << 8 | s[s.size() - 2] << 16 |
                                     std::uint32_t(s[s.size() - 1]) << 24;
        EXPECT_EQ(stored, crc32(s.data(), s.size() - 4));
    }
}

// Where a helicopter's snapshot holds its first main leg's castor flag:
// header, parts byte and counts, the hull, then that leg's record up to it
// (docs/state-format.md).
constexpr std::size_t kFirstLegCastorFlag = 16 + 9 + 5 * 8 + (2 * 24 + 6 * 8 + 4);
// Where the body's attitude quaternion begins: the record (gear, helicopter
// parts, two engines), the aerodyne's state, the body up to it.
constexpr std::size_t kAttitude = 16 + 9 + (40 + 4 * 101 + 36 + 104 + 55 + 2 * 176) + 134 + (16 + 72 + 8 + 24);

// Every kind of bad bytes is refused with StateError, and the model it was
// given saves the same bytes afterwards as before.
TEST(State, BadBytesAreRefusedAndChangeNothing) {
    AIHelicopterFM heli;
    TobrinTest::placeOnGround(heli, AIHelicopterInit(), true);
    TobrinTest::fly(heli, 1.0);
    AIAerodyneFM aero;
    TobrinTest::levelGround(aero);
    aero.simulate(0.5);
    const Bytes h = saveState(heli), a = saveState(aero);
    const Bytes fleet = HelicopterFleet(2).saveState();

    std::mt19937 random(7);
    Bytes noise(h.size());
    for (auto& b : noise)
        b = std::uint8_t(random());
    Bytes noiseAfterHeader = noise;
    std::copy(h.begin(), h.begin() + 16, noiseAfterHeader.begin());
    auto flipped = [&](std::size_t at, int bit) {
        Bytes s = h;
        s[at] ^= std::uint8_t(1u << bit);
        return s;
    };
    Bytes wrongMagic = h;
    wrongMagic[0] = 'X';
    Bytes trailing = h;
    trailing.push_back(0);
    Bytes engines65 = resealed(h, 17, 65);

    struct Case {
        const char* name;
        Bytes bytes;
        AIAerodyneFM* into;
    };
    const Case cases[] = {
        {"empty", Bytes(), &heli},
        {"truncated by one byte", Bytes(h.begin(), h.end() - 1), &heli},
        {"truncated to half", Bytes(h.begin(), h.begin() + long(h.size() / 2)), &heli},
        {"only the header", Bytes(h.begin(), h.begin() + 16), &heli},
        {"one bit flipped in the header", flipped(6, 0), &heli},
        {"one bit flipped in the state", flipped(h.size() / 2, 3), &heli},
        {"one bit flipped in the checksum", flipped(h.size() - 1, 7), &heli},
        {"wrong magic", wrongMagic, &heli},
        {"a trailing byte", trailing, &heli},
        {"noise", noise, &heli},
        {"noise after a good header", noiseAfterHeader, &heli},
        {"a helicopter's into an aerodyne", h, &aero},
        {"an aerodyne's into a helicopter", a, &heli},
        {"a fleet's into a model", fleet, &heli},
        {"a newer format version", resealed(h, 4, 2), &heli},
        {"format version 0", resealed(h, 4, 0), &heli},
        {"an unknown kind", resealed(h, 6, 9), &heli},
        {"more engines than a model may have", engines65, &heli},
        {"parts the length does not hold", resealed(h, 21, 7), &heli},
        {"an unknown part", resealed(h, 16, 4), &heli},
        {"a flag that is neither 0 nor 1", resealed(h, kFirstLegCastorFlag, 2), &heli},
        {"a strut top off its wheel point", resealed(h, kFirstLegCastorFlag - 60, 0x55), &heli},
        {"an attitude that is no rotation", resealed(h, kAttitude + 7, 0x40), &heli},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = saveState(*c.into);
        EXPECT_THROW(restoreState(*c.into, c.bytes.data(), c.bytes.size()), StateError);
        EXPECT_EQ(saveState(*c.into), before);
    }
    EXPECT_THROW(restoreState(heli, nullptr, 0), StateError);
    EXPECT_THROW(restoreState(heli, nullptr, 100), StateError);

    // A StateError is an invalid_argument, with a message that says why.
    try {
        restoreState(aero, h.data(), h.size());
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("helicopter"), std::string::npos) << e.what();
    }
    // The bytes were good all along.
    restore(heli, h);
    restore(aero, a);
}

TEST(State, FleetRefusesBadBytesAndChangesNothing) {
    HelicopterFleet fleet(3);
    TobrinTest::placeOnGround(fleet.model(1), AIHelicopterInit(), true);
    const Bytes s = fleet.saveState();
    HelicopterFleet target(3);
    const Bytes before = target.saveState();
    Bytes badAircraft = resealed(s, 24 + kFirstLegCastorFlag, 2);  // in the first aircraft
    const Bytes lone = saveState(fleet.model(0));
    const Bytes cases[] = {
        HelicopterFleet(4).saveState(),
        AerodyneFleet(3).saveState(),
        lone,
        Bytes(s.begin(), s.end() - 1),
        badAircraft,
        resealed(s, 16, 9),  // the count
        resealed(s, 24 + 8, 0xFF),  // the first aircraft's length
    };
    for (const Bytes& c : cases) {
        EXPECT_THROW(target.restoreState(c.data(), c.size()), StateError);
        EXPECT_EQ(target.saveState(), before);
    }
    target.restoreState(s.data(), s.size());
    EXPECT_EQ(target.saveState(), s);
}

}  // namespace
