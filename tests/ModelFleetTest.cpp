// The fleets against lone models: the same calls in the same order must give
// the same bits for every aircraft, on one thread and on several, through the
// arrays, the defaults of the null arrays and the per-aircraft callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
#include "common/Placement.h"
#include "common/Scenarios.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr std::size_t kAircraft = 5;

template <class Fleet>
struct Traits;
template <>
struct Traits<HelicopterFleet> {
    using Model = AIHelicopterFM;
    static Model lone() { return Model(AIHelicopterInit()); }
    static AIAerodyneInit record() { return AIHelicopterInit(); }
};
template <>
struct Traits<AerodyneFleet> {
    using Model = AIAerodyneFM;
    static Model lone() { return Model(AIAerodyneInit(), 0.006); }
    static AIAerodyneInit record() { return AIAerodyneInit(); }
};

void append(std::vector<double>& v, const Vec& x) { v.insert(v.end(), {x.x, x.y, x.z}); }

// Everything a host reads back, as one list of values.
std::vector<double> fingerprint(const AIAerodyneFM& a) {
    std::vector<double> v;
    append(v, a.getPosition());
    append(v, a.getVelocity_w());
    append(v, a.getRotateSpeed_w());
    const Math::Matrix<3, float> m = a.getOrientation();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            v.push_back(double(m[r][c]));
    v.insert(v.end(), {a.getYaw(), a.getPitch(), a.getRoll(), a.getFuel(), a.getStickXPos(), a.getStickZPos(),
                       a.getRudderPos(), a.getThrottlePos(), a.getTimePosition().y});
    for (int g = 0; g < 3; ++g)
        v.insert(v.end(), {a.getStrutCompression(g), a.getWheelRotationPhase(g)});
    if (const auto* h = dynamic_cast<const AIHelicopterFM*>(&a))
        v.insert(v.end(), {h->getRotorRelativeRPM(), h->getRotorPhase(), h->getFlowVelocity(),
                           h->getEngineRelativeRPM(0), h->getEngineRelativeRPM(1), h->getEngineRelativeRPM(2)});
    return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The per-aircraft inputs of a short script: placement, then a ground and
// controls that differ by aircraft and frame, some of them left out (null).
struct Script {
    std::vector<double> fuel, positions, yaws, velocities;
    std::vector<double> heights, normals, groundVelocities;
    std::vector<double> stickX, stickZ, rudder, throttle;

    explicit Script(const AIAerodyneInit& r) {
        for (std::size_t i = 0; i < kAircraft; ++i) {
            const double k = double(i);
            fuel.push_back(600.0 + 50.0 * k);
            positions.insert(positions.end(), {30.0 * k, TobrinTest::restingOriginHeight(r, 0.1 * k), -20.0 * k});
            yaws.push_back(0.3 * k - 0.5);
            velocities.insert(velocities.end(), {1.5 * k, 0.0, 0.5});
        }
    }

    void frame(int f) {
        heights.clear(), normals.clear(), groundVelocities.clear();
        stickX.clear(), stickZ.clear(), rudder.clear(), throttle.clear();
        for (std::size_t i = 0; i < kAircraft; ++i) {
            const double k = double(i), t = f * kFrame;
            heights.push_back(0.1 * k);
            const double tilt = 0.02 * k;  // a slope, unit normal
            normals.insert(normals.end(), {std::sin(tilt), std::cos(tilt), 0.0});
            groundVelocities.insert(groundVelocities.end(), {0.2 * k, 0.0, 0.0});
            stickX.push_back(0.2 * std::sin(t + k));
            stickZ.push_back(-0.1 * k);
            rudder.push_back(0.3 * std::cos(2.0 * t));
            throttle.push_back(0.3 + 0.05 * k + 0.1 * t);
        }
    }
    // Odd frames leave the rudder as it was and report level, still ground.
    bool full(int f) const { return f % 2 == 0; }
};

template <class Fleet>
class ModelFleetTest : public ::testing::Test {};
using Fleets = ::testing::Types<HelicopterFleet, AerodyneFleet>;
struct FleetName {
    template <class Fleet>
    static std::string GetName(int) {
        return std::is_same<Fleet, HelicopterFleet>::value ? "Helicopter" : "Aerodyne";
    }
};
TYPED_TEST_SUITE(ModelFleetTest, Fleets, FleetName);

Vec at(const std::vector<double>& a, std::size_t i) { return Vec(a[3 * i], a[3 * i + 1], a[3 * i + 2]); }

// Fleet and lone models after the same script; the fleet's read-back arrays
// must hold the lone models' values too.
template <class Fleet, class Model>
void expectSame(const Fleet& fleet, const std::vector<Model>& lone, const std::string& where) {
    ASSERT_EQ(fleet.size(), lone.size()) << where;
    std::vector<double> pos(3 * fleet.size()), vel(3 * fleet.size()), att(3 * fleet.size());
    fleet.positions(pos.data());
    fleet.velocities(vel.data());
    fleet.attitudes(att.data());
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        const Model& m = lone[i];
        ASSERT_TRUE(sameBits(fingerprint(fleet.model(i)), fingerprint(m))) << where << ", aircraft " << i;
        const std::vector<double> arrays = {pos[3 * i], pos[3 * i + 1], pos[3 * i + 2],
                                            vel[3 * i], vel[3 * i + 1], vel[3 * i + 2],
                                            att[3 * i], att[3 * i + 1], att[3 * i + 2]};
        const Vec p = m.getPosition(), v = m.getVelocity_w();
        const std::vector<double> single = {p.x, p.y, p.z, v.x, v.y, v.z, m.getYaw(), m.getPitch(), m.getRoll()};
        EXPECT_TRUE(sameBits(arrays, single)) << where << ", arrays of aircraft " << i;
    }
}

TYPED_TEST(ModelFleetTest, EveryAircraftEvolvesAsALoneModelOnAnyNumberOfThreads) {
    using T = Traits<TypeParam>;
    Script s(T::record());
    const int frames = 90;
    for (unsigned threads : {1u, 2u, 3u, 0u}) {
        const std::string where = "threads " + std::to_string(threads);
        TypeParam fleet(kAircraft);
        std::vector<typename T::Model> lone(kAircraft, T::lone());

        fleet.setFuel(s.fuel.data());
        fleet.initHotStart(s.positions.data(), s.yaws.data(), s.velocities.data());
        for (std::size_t i = 0; i < kAircraft; ++i) {
            lone[i].setFuel(s.fuel[i]);
            lone[i].initHotStart(at(s.positions, i), float(s.yaws[i]), at(s.velocities, i));
        }
        for (int f = 0; f < frames; ++f) {
            s.frame(f);
            if (s.full(f)) {
                fleet.setSurface(s.heights.data(), s.normals.data(), s.groundVelocities.data());
                fleet.setControls(s.stickX.data(), s.stickZ.data(), s.rudder.data(), s.throttle.data());
            } else {
                fleet.setSurface(nullptr);
                fleet.setControls(s.stickX.data(), s.stickZ.data(), nullptr, s.throttle.data());
            }
            fleet.simulate(kFrame, threads);
            for (std::size_t i = 0; i < kAircraft; ++i) {
                typename T::Model& m = lone[i];
                if (s.full(f)) {
                    m.setSurfaceProp(s.heights[i], at(s.normals, i), at(s.groundVelocities, i), Vec(), 0.0f, 0.0f);
                    m.setRudder(s.rudder[i]);
                } else {
                    m.setSurfaceProp(0.0, Vec(0.0, 1.0, 0.0), Vec(), Vec(), 0.0f, 0.0f);
                }
                m.setStickX(s.stickX[i]);
                m.setStickZ(s.stickZ[i]);
                m.setThrottle(s.throttle[i]);
                m.simulate(kFrame);
            }
        }
        expectSame(fleet, lone, where);
        // The threads asked for, never more than there are aircraft; 0 is one per core.
        EXPECT_EQ(fleet.threads(), threads > 0 ? threads : fleet.threads());
        EXPECT_LE(fleet.threads(), kAircraft);

        // A cold start with null arrays: where each one is, yaw 0, at rest.
        fleet.initColdStart(nullptr, nullptr);
        for (std::size_t i = 0; i < kAircraft; ++i)
            lone[i].initColdStart(lone[i].getPosition(), 0.0f, Vec());
        expectSame(fleet, lone, where + ", cold start");
    }
}

// The host's own per-aircraft work runs on the worker threads right before
// each simulate: a height hold and a ground that turns (a deck), which the
// arrays do not offer, reported through the model itself.
TYPED_TEST(ModelFleetTest, PerAircraftCallbackRunsRightBeforeEachSimulate) {
    using T = Traits<TypeParam>;
    Script s(T::record());
    auto host = [](std::size_t i, AIAerodyneFM& m, int frame) {
        const double k = double(i);
        m.setSurfaceProp(0.1 * k, Vec(0.0, 1.0, 0.0), Vec(2.0, 0.0, 0.0), Vec(10.0 * k, 0.0, 5.0), 0.01f * float(k),
                         0.0f);
        m.setThrottle(0.3 + 0.1 * (0.1 * k - m.getPosition().y) - 0.05 * m.getVelocity_w().y);
        m.setStickX(0.01 * frame);
    };
    TypeParam fleet(kAircraft);
    std::vector<typename T::Model> lone(kAircraft, T::lone());
    fleet.initHotStart(s.positions.data(), s.yaws.data());
    for (std::size_t i = 0; i < kAircraft; ++i)
        lone[i].initHotStart(at(s.positions, i), float(s.yaws[i]), Vec());

    std::vector<int> calls(kAircraft, 0);
    for (int f = 0; f < 60; ++f) {
        fleet.simulate(kFrame, 2, [&](std::size_t i, typename T::Model& m) {
            ++calls[i];
            host(i, m, f);
        });
        for (std::size_t i = 0; i < kAircraft; ++i) {
            host(i, lone[i], f);
            lone[i].simulate(kFrame);
        }
    }
    EXPECT_EQ(calls, std::vector<int>(kAircraft, 60));
    expectSame(fleet, lone, "callback");

    // Many frames in one call: the same calls per aircraft, in the same order.
    std::vector<int> frameOf(kAircraft, 60);
    fleet.simulateFrames(kFrame, 40, 3, [&](std::size_t i, typename T::Model& m) { host(i, m, frameOf[i]++); });
    for (int f = 60; f < 100; ++f)
        for (std::size_t i = 0; i < kAircraft; ++i) {
            host(i, lone[i], f);
            lone[i].simulate(kFrame);
        }
    EXPECT_EQ(frameOf, std::vector<int>(kAircraft, 100));
    expectSame(fleet, lone, "frames in one call");
}

// Copies of a pattern start where the pattern is, state and all. The large
// fleet's shares of 300 aircraft prefetch each one's successor while it
// flies, across the boundary to the next share too: they fly as alone all
// the same. Flown in one simulateFrames call, each share goes through its
// blocks of kFrameBlock aircraft (the last one partial) all frames at a
// time: each aircraft still gets each frame once, in order.
TYPED_TEST(ModelFleetTest, CopiesOfAPatternFlyAsCopiesOfTheModelDo) {
    using T = Traits<TypeParam>;
    typename T::Model pattern = T::lone();
    TobrinTest::setUpOnGear(pattern, T::record(), Vec(3.0, 0.0, 0.0));
    struct Case {
        std::size_t aircraft;
        unsigned threads;
        int frames;
        bool oneCall;
    };
    static_assert(300 % TypeParam::kFrameBlock != 0, "the shares below end in a partial block");
    for (const Case& c :
         {Case{kAircraft, 3, 30, false}, Case{600, 2, 5, false}, Case{600, 2, 5, true}, Case{70, 1, 9, true}}) {
        TypeParam fleet(c.aircraft, pattern);
        std::vector<typename T::Model> lone(c.aircraft, pattern);
        if (c.oneCall) {
            std::vector<int> frameOf(c.aircraft, 0);
            fleet.simulateFrames(kFrame, std::size_t(c.frames), c.threads,
                                 [&frameOf](std::size_t i, typename T::Model& m) {
                                     ++frameOf[i];
                                     TobrinTest::levelGround(m);
                                 });
            EXPECT_EQ(frameOf, std::vector<int>(c.aircraft, c.frames)) << c.aircraft;
        }
        for (int f = 0; f < c.frames; ++f) {
            if (!c.oneCall) {
                fleet.setSurface(nullptr);
                fleet.simulate(kFrame, c.threads);
            }
            for (typename T::Model& m : lone) {
                TobrinTest::levelGround(m);
                m.simulate(kFrame);
            }
        }
        expectSame(fleet, lone, "copies, " + std::to_string(c.aircraft) + (c.oneCall ? ", one call" : ""));
    }
}

// A thread held up (here by its own callback, on the first frame of its
// share) leaves its last blocks to the thread that is done with its own:
// the last block of share 0 is flown by share 1's thread, and every aircraft
// still gets each of its frames once, ending with the bits of a lone model.
TYPED_TEST(ModelFleetTest, ABlockLeftBehindIsFlownByAThreadThatIsDone) {
    using T = Traits<TypeParam>;
    typename T::Model pattern = T::lone();
    TobrinTest::setUpOnGear(pattern, T::record(), Vec(3.0, 0.0, 0.0));
    constexpr std::size_t n = 8 * TypeParam::kFrameBlock;  // four blocks a share on two threads
    constexpr int frames = 3;
    TypeParam fleet(n, pattern);
    std::vector<typename T::Model> lone(n, pattern);
    std::vector<std::thread::id> who(n);
    std::vector<int> frameOf(n, 0);
    fleet.simulateFrames(kFrame, frames, 2, [&](std::size_t i, typename T::Model& m) {
        if (i < n / 2 && frameOf[i] == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        who[i] = std::this_thread::get_id();
        ++frameOf[i];
        TobrinTest::levelGround(m);
    });
    for (int f = 0; f < frames; ++f)
        for (typename T::Model& m : lone) {
            TobrinTest::levelGround(m);
            m.simulate(kFrame);
        }
    EXPECT_EQ(frameOf, std::vector<int>(n, frames));
    EXPECT_NE(who[0], who[n / 2 - 1]) << "share 0's last block stayed with its slow thread";
    EXPECT_EQ(who[n / 2 - 1], who[n - 1]);
    expectSame(fleet, lone, "a block flown by another thread");
}

// An exception from the host's callback reaches the caller once every share
// has ended; the fleet goes on working after it.
TYPED_TEST(ModelFleetTest, CallbackExceptionIsRethrownToTheCaller) {
    TypeParam fleet(kAircraft);
    for (unsigned threads : {1u, 3u}) {
        auto thrower = [](std::size_t i, AIAerodyneFM&) {
            if (i == kAircraft - 1)
                throw std::runtime_error("host failure");
        };
        EXPECT_THROW(fleet.simulate(kFrame, threads, thrower), std::runtime_error) << threads;
        fleet.simulate(kFrame, threads);
    }
}

// A callback that calls back into its own fleet is refused: setThreads would
// free the threads under the running job, simulate would step aircraft
// twice, an array call would hand a second job to busy threads. The refusal
// ends that call as any exception from the callback does, and the fleet
// takes calls again afterwards, on the same threads as before.
TYPED_TEST(ModelFleetTest, ACallBackIntoTheFleetFromItsCallbackIsRefused) {
    using Model = typename Traits<TypeParam>::Model;
    TypeParam fleet(kAircraft);
    std::vector<double> values(3 * kAircraft, 1.0);
    const std::vector<std::pair<const char*, std::function<void()>>> reentries = {
        {"setThreads(1)", [&] { fleet.setThreads(1); }},
        {"setThreads(4)", [&] { fleet.setThreads(4); }},
        {"simulate", [&] { fleet.simulate(kFrame, 1); }},
        {"simulateFrames", [&] { fleet.simulateFrames(kFrame, 2, 3, [](std::size_t, Model&) {}); }},
        {"setFuel", [&] { fleet.setFuel(values.data()); }},
        {"positions", [&] { fleet.positions(values.data()); }},
    };
    for (unsigned threads : {1u, 3u})
        for (const auto& r : reentries) {
            std::vector<int> calls(kAircraft, 0);
            auto callback = [&](std::size_t i, Model&) {
                ++calls[i];
                if (i == 2)
                    r.second();
            };
            EXPECT_THROW(fleet.simulate(kFrame, threads, callback), std::logic_error) << r.first << ", " << threads;
            EXPECT_EQ(fleet.threads(), threads) << r.first;
            // Usable again: every aircraft gets its callback once per frame.
            std::fill(calls.begin(), calls.end(), 0);
            fleet.simulateFrames(kFrame, 2, threads, [&calls](std::size_t i, Model&) { ++calls[i]; });
            EXPECT_EQ(calls, std::vector<int>(kAircraft, 2)) << r.first << ", " << threads;
            fleet.setThreads(2);
        }
}

// A call from another thread while one runs is refused rather than handed
// to threads that are busy; the running call is not disturbed.
TYPED_TEST(ModelFleetTest, ACallFromAnotherThreadWhileOneRunsIsRefused) {
    using Model = typename Traits<TypeParam>::Model;
    TypeParam fleet(kAircraft);
    std::vector<double> fuel(kAircraft, 300.0);
    std::atomic<int> other{0};  // 1 refused, 2 accepted
    std::thread intruder;
    fleet.simulate(kFrame, 2, [&](std::size_t i, Model&) {
        if (i != 0)
            return;
        intruder = std::thread([&] {
            try {
                fleet.setFuel(fuel.data());
                other = 2;
            } catch (const std::logic_error&) {
                other = 1;
            }
        });
        while (other == 0)
            std::this_thread::yield();
    });
    intruder.join();
    EXPECT_EQ(other, 1);
    EXPECT_EQ(fleet.model(0).getFuel(), 0.0);  // not touched
    fleet.setFuel(fuel.data());
    EXPECT_EQ(fleet.model(kAircraft - 1).getFuel(), 300.0);
}

// Calls that follow each other closely reach workers that are still awake,
// later ones workers that have gone to sleep: every call must run every
// share exactly once either way.
TYPED_TEST(ModelFleetTest, EveryCallReachesEveryAircraftOnce) {
    TypeParam fleet(7);
    fleet.setThreads(4);
    std::vector<double> fuel(7);
    std::vector<int> calls(7, 0);
    for (int k = 1; k <= 500; ++k) {
        std::fill(fuel.begin(), fuel.end(), double(k));
        fleet.setFuel(fuel.data());
        for (std::size_t i = 0; i < 7; ++i)
            ASSERT_EQ(fleet.model(i).getFuel(), double(k)) << "call " << k;
        fleet.simulate(0.0, 4, [&calls](std::size_t i, AIAerodyneFM&) { ++calls[i]; });
        if (k % 100 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the workers fall asleep
    }
    EXPECT_EQ(calls, std::vector<int>(7, 500));
}

// A fleet of more than kArrayCallsOnCaller aircraft per thread runs its
// array calls on its threads, a smaller one on the caller's: either way each
// aircraft takes its own values, and the read-back gives each one's.
TEST(AerodyneFleet, ArrayCallsReachEachAircraftOnTheCallerAndOnTheThreads) {
    for (std::size_t n : {std::size_t(5), 3 * AerodyneFleet::kArrayCallsOnCaller + 1}) {
        AerodyneFleet fleet(n);
        fleet.setThreads(3);
        std::vector<double> fuel(n), stick(n), positions(3 * n), out(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            fuel[i] = double(i);
            stick[i] = double(i % 200) / 100.0 - 1.0;
            positions[3 * i] = 20.0 * double(i);
            positions[3 * i + 1] = 2.0;
            positions[3 * i + 2] = -double(i);
        }
        fleet.setFuel(fuel.data());
        fleet.setControls(stick.data(), nullptr, nullptr, nullptr);
        fleet.initHotStart(positions.data(), nullptr);
        fleet.positions(out.data());
        for (std::size_t i = 0; i < n; ++i) {
            const AIAerodyneFM& m = fleet.model(i);
            ASSERT_EQ(m.getFuel(), fuel[i]) << n << " aircraft, aircraft " << i;
            ASSERT_EQ(m.getPosition(), at(out, i)) << n << " aircraft, aircraft " << i;
            ASSERT_EQ(m.getPosition().x, positions[3 * i]) << n << " aircraft, aircraft " << i;
        }
    }
}

TYPED_TEST(ModelFleetTest, EmptyFleetDoesNothing) {
    TypeParam fleet(0);
    EXPECT_EQ(fleet.size(), 0u);
    fleet.setSurface(nullptr);
    fleet.simulate(kFrame, 0);
    fleet.positions(nullptr);
    EXPECT_EQ(fleet.threads(), 1u);
}

TEST(HelicopterFleet, RotorSpeedsAreTheLoneModelsOnes) {
    HelicopterFleet fleet(3);
    AIHelicopterFM lone{AIHelicopterInit()};
    std::vector<double> yaws = {0.0, 0.0, 0.0};
    fleet.initHotStart(nullptr, yaws.data());
    lone.initHotStart(lone.getPosition(), 0.0f, Vec());
    std::vector<double> rpm(3);
    fleet.rotorRelativeRPM(rpm.data());
    for (double r : rpm)
        EXPECT_EQ(r, lone.getRotorRelativeRPM());
    EXPECT_GT(rpm[0], 0.9);  // a hot start runs the rotor up
}

}  // namespace
