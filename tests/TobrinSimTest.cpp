// The example host: its scenarios, run in their shortened form, must reach
// their outcomes; its run loop must catch physics gone wrong; its ground,
// telemetry and plot pieces must say what they claim.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "Fleet.h"
#include "Ground.h"
#include "OutputFile.h"
#include "Plot.h"
#include "Scenario.h"
#include "StateFile.h"
#include "Scenarios.h"
#include "Telemetry.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/State.h"
#include "common/Placement.h"
#include "support/ScratchDir.h"

using namespace TobrinSim;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The whole content of a file ("" when there is none).
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string failures(const Outcome& o) {
    std::string s;
    for (const std::string& f : o.failures)
        s += f + "\n";
    return s;
}

Outcome runQuick(const char* name, double rate = 60.0) {
    std::unique_ptr<Scenario> s = makeScenario(name);
    EXPECT_NE(s, nullptr) << name;
    if (!s)
        return Outcome();
    RunConfig cfg;
    cfg.rate = rate;
    cfg.quick = true;
    return run(*s, cfg, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- scenarios

TEST(TobrinSimScenario, GroundStartStartsFliesLandsAndShutsDown) {
    const Outcome o = runQuick("ground-start");
    ASSERT_TRUE(o.ok) << failures(o);
    // start() at 2 s; engine 1 starts after 65 s and needs 35 s at 0.02/s to
    // pass 70 %, engine 2 as long again, then 60 s of settling before both
    // run governed: not before 2 + 65 + 35 + 35 + 60 = 197 s.
    EXPECT_GT(o.fact("enginesRunningTime"), 197.0);
    EXPECT_LT(o.fact("enginesRunningTime"), 215.0);
    EXPECT_GT(o.fact("liftOffTime"), o.fact("enginesRunningTime"));
    EXPECT_GT(o.fact("maxHeight"), 28.0);
    EXPECT_GT(o.fact("maxSpeed"), 28.0);
    EXPECT_GT(o.fact("turned"), 180.0);
    EXPECT_LT(o.fact("touchdownDistance"), 1.0);
    EXPECT_LT(o.fact("touchdownSinkRate"), 1.0);
    // Stopped: the engines spool down at 2 %/s after stop().
    EXPECT_LT(o.fact("finalEngine1"), 5.0);
    EXPECT_LT(o.fact("finalEngine2"), 5.0);
    EXPECT_GT(o.fact("fuelUsed"), 10.0);
}

TEST(TobrinSimScenario, DeckLandingStaysOnTheTurningDeckWhateverTheHostRate) {
    for (double rate : {30.0, 60.0, 120.0}) {
        const Outcome o = runQuick("deck-landing", rate);
        ASSERT_TRUE(o.ok) << rate << " Hz\n" << failures(o);
        EXPECT_LT(o.fact("touchdownOffset"), 1.0) << rate;
        // The deck turned under it by 0.57 deg/s for 12 s, and it turned with the deck.
        EXPECT_NEAR(o.fact("shipTurnedOnDeck"), 0.01 * 12.0 * 180.0 / kPi, 0.2) << rate;
        EXPECT_LT(std::fabs(o.fact("headingOnDeckChange")), 0.5) << rate;
        EXPECT_LT(o.fact("driftOnDeck"), 0.2) << rate;
        EXPECT_LT(o.fact("finalRelativeSpeed"), 0.02) << rate;
    }
}

TEST(TobrinSimScenario, TaxiTurnsBrakesAndHoldsOnTheSlope) {
    const Outcome o = runQuick("taxi");
    ASSERT_TRUE(o.ok) << failures(o);
    EXPECT_NEAR(o.fact("headingChange"), -90.0, 3.0);
    // Braked main wheels give 0.45 of their load; the mains carry 0.922 of the
    // weight standing, less the load that braking moves to the nose
    // (a h / (g L), h = 1.68 m, L = 4.82 m), and the slope adds g tan 1.5 deg:
    // a = (0.45 g 0.922 - g tan 1.5) / (1 + 0.45 h / L) = 3.30 m/s^2.
    EXPECT_NEAR(o.fact("deceleration"), 3.30, 0.35);
    EXPECT_NEAR(o.fact("stoppingDistance"),
                o.fact("speedAtBrakes") * o.fact("speedAtBrakes") / (2.0 * o.fact("deceleration")), 0.6);
    // Held by static friction, which lets a tyre go only after 1 cm of drift.
    EXPECT_LT(o.fact("holdDrift"), 0.005);
    EXPECT_LT(o.fact("finalSpeed"), 1e-3);
}

TEST(TobrinSimScenario, DamageShakesSpinsAndBringsItDown) {
    const Outcome o = runQuick("damage");
    ASSERT_TRUE(o.ok) << failures(o);
    EXPECT_DOUBLE_EQ(o.fact("rotorIntegrity"), 5.0 / 6.0);
    // The imbalance force (omega/omegaNom)^2 * 12000 N/m * 14.4 m acts in the
    // disc plane; the load factor there is that force over m * 9.8.
    const double K = std::pow(o.fact("rotorSpeedWithBlade"), 2) * 12000.0 * 14.4;
    EXPECT_NEAR(o.fact("shakeWithBlade"), K / (o.fact("massWithBlade") * 9.8),
                0.1 * K / (o.fact("massWithBlade") * 9.8));
    EXPECT_NEAR(o.fact("tailMassLost"), 100.0 * std::pow(5.0 / 10.7, 3), 1e-6);
    EXPECT_GT(o.fact("maxYawRateAfterTail"), 60.0);
    EXPECT_LT(o.fact("timeToGround"), 40.0);
    EXPECT_LT(o.fact("finalHeight"), 0.3);
    EXPECT_LT(o.fact("maxTilt"), 45.0);
}

TEST(TobrinSimScenario, RouteFliesItsLegsAndLandsOnThePad) {
    const Outcome own = runQuick("route");
    ASSERT_TRUE(own.ok) << failures(own);
    EXPECT_EQ(own.fact("legs"), 3.0);
    EXPECT_NEAR(own.fact("fastestGroundSpeed"), 40.0, 2.0);
    EXPECT_LT(own.fact("touchdownSinkRate"), 1.0);
    EXPECT_LT(own.fact("touchdownOffset"), 2.0);
    // A route of the host's: two legs, slower.
    std::unique_ptr<Scenario> s = makeScenario("route");
    RunConfig cfg;
    std::string why;
    ASSERT_TRUE(parseRoute("300,60,0@20;300,80,300@15", &cfg.route, &why)) << why;
    const Outcome o = run(*s, cfg, nullptr);
    ASSERT_TRUE(o.ok) << failures(o);
    EXPECT_EQ(o.fact("legs"), 2.0);
    EXPECT_NEAR(o.fact("fastestGroundSpeed"), 20.0, 1.5);
}

TEST(TobrinSimScenario, RouteTextIsReadWholeOrRefused) {
    std::vector<Waypoint> w;
    std::string why;
    ASSERT_TRUE(parseRoute("1,2,3@4;-5.5,6e1,7@8.25;", &w, &why)) << why;
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1].point.x, -5.5);
    EXPECT_EQ(w[1].point.y, 60.0);
    EXPECT_EQ(w[1].speed, 8.25);
    const std::pair<const char*, const char*> bad[] = {
        {"", "point 1"},
        {"1,2@3", "point 1"},
        {"1,2,3", "point 1"},
        {"1,2,3@4;;", "point 2"},
        {"1,2,3x@4", "point 1"},
        {"1,2,nan@4", "point 1"},
        {"1,-2,3@4", "under the ground"},
        {"1,2,3@0", "above 0"},
        {"1,2,3@71", "at most 70"},
        {"1e8,2,3@4", "beyond"},
    };
    for (const auto& b : bad) {
        why.clear();
        EXPECT_FALSE(parseRoute(b.first, &w, &why)) << b.first;
        EXPECT_NE(why.find(b.second), std::string::npos) << b.first << ": " << why;
    }
}

TEST(TobrinSimScenario, FleetKeepsEveryAircraftInItsHover) {
    FleetOptions f;
    f.aircraft = 4;
    f.seconds = 2.0;
    f.quiet = true;
    EXPECT_EQ(runFleet(f), 0);
    // Less than a frame times nothing.
    f.seconds = 1e-9;
    EXPECT_EQ(runFleet(f), 2);
    f.seconds = 0.4 / 60.0;
    EXPECT_EQ(runFleet(f), 2);
}

TEST(TobrinSimScenario, FleetStopsBetweenCallsWhenTheFlagIsRaised) {
    // The flag goes up while the observer sees the fleet at its third moment
    // (frames 0, 6, 12): the run stops there, having shown every moment it flew.
    volatile std::sig_atomic_t flag = 0;
    struct Raiser : FleetObserver {
        volatile std::sig_atomic_t* flag;
        std::vector<double> moments;
        void onFleet(double t, std::size_t, const double*, const double*) override {
            moments.push_back(t);
            if (moments.size() == 3)
                *flag = SIGTERM;
        }
    } raiser;
    raiser.flag = &flag;
    FleetOptions f;
    f.aircraft = 3;
    f.seconds = 60.0;
    f.quiet = true;
    f.observer = &raiser;
    f.observeEvery = 6;
    f.stop = &flag;
    EXPECT_EQ(runFleet(f), 128 + SIGTERM);
    ASSERT_EQ(raiser.moments.size(), 3u);
    EXPECT_NEAR(raiser.moments.back(), 12.0 / 60.0, 1e-12);
}

TEST(TobrinSimScenario, RegistryKnowsEveryScenarioByName) {
    for (const ScenarioInfo& i : scenarios()) {
        std::unique_ptr<Scenario> s = makeScenario(i.name);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name(), i.name);
    }
    EXPECT_EQ(scenarios().front().name, std::string("ground-start"));
    EXPECT_EQ(makeScenario("no-such-scenario"), nullptr);
}

// ---------------------------------------------------------------- the run loop

namespace {

// A scenario built to go wrong in one way.
class Broken : public Scenario {
public:
    enum Fault { UnderGround, NaNRecord, NeverEnds };
    explicit Broken(Fault f) : fault_(f), aircraft_(record(f), 0.006) {}

    const char* name() const override { return "broken"; }
    void setUp(const RunConfig&) override {
        // A host that places the aircraft under its runway: the model lifts
        // it out, but not within the first frame.
        const double sunk = fault_ == UnderGround ? 3.0 : 0.0;
        aircraft_.initHotStart(Vec(0.0, restingHeight() - sunk, 0.0), 0.0f, Vec());
        ground_.report(aircraft_);
    }
    bool beforeFrame(double t, double) override {
        ground_.report(aircraft_);
        return fault_ == NeverEnds || t < 20.0;
    }
    void afterFrame(double) override {}
    void fillSample(Sample& s) const override { fillAircraftSample(s, aircraft_, ground_, restingHeight()); }
    void finish(Outcome&) override {}
    Karvex::Tobrin::AIAerodyneFM& aircraft() override { return aircraft_; }
    const Ground& ground() const override { return ground_; }
    double restingHeight() const override { return TobrinTest::restingOriginHeight(record(fault_), 0.0); }
    double timeLimit() const override { return 5.0; }

private:
    static Karvex::Tobrin::AIAerodyneInit record(Fault f) {
        Karvex::Tobrin::AIAerodyneInit r;
        // Records are taken as they come: a NaN mass centre makes every
        // position NaN.
        if (f == NaNRecord) r.massCenterX = std::nan("");
        return r;
    }
    Fault fault_;
    Karvex::Tobrin::AIAerodyneFM aircraft_;
    Runway ground_;
};

struct Counter : Observer {
    int samples = 0, changes = 0;
    void onSample(const Sample&, bool changed) override {
        ++samples;
        changes += changed;
    }
};

}  // namespace

TEST(TobrinSimRun, PhysicsGoneWrongFailsTheRunWithAReason) {
    const struct {
        Broken::Fault fault;
        const char* reason;
    } cases[] = {{Broken::UnderGround, "fell through the ground"},
                 {Broken::NaNRecord, "NaN"},
                 {Broken::NeverEnds, "did not finish within 5 s"}};
    for (const auto& c : cases) {
#if defined(TOBRIN_VALIDATE)
        // The validation build stops at the first non-finite step itself.
        if (c.fault == Broken::NaNRecord) continue;
#endif
        Broken s(c.fault);
        const Outcome o = run(s, RunConfig(), nullptr);
        EXPECT_FALSE(o.ok);
        ASSERT_EQ(o.failures.size(), 1u);
        EXPECT_NE(o.failures[0].find(c.reason), std::string::npos) << c.fault << ": " << o.failures[0];
    }
}

TEST(TobrinSimRun, ObserverSeesEveryFrameAndTheFirstPhase) {
    Broken s(Broken::NeverEnds);
    Counter c;
    RunConfig cfg;
    cfg.rate = 50.0;
    const Outcome o = run(s, cfg, &c);
    EXPECT_EQ(o.frames, 250);  // 5 s at 50 Hz
    EXPECT_NEAR(o.simulatedSeconds, 5.0, 1e-12);
    EXPECT_EQ(c.samples, 251);  // the placement, then every frame
    EXPECT_EQ(c.changes, 1);
}

TEST(TobrinSimRun, StopFlagEndsTheRunBeforeTheNextFrameUnchecked) {
    // A signal arriving during frame 100: the observer raises the flag there.
    volatile std::sig_atomic_t flag = 0;
    struct Raiser : Observer {
        volatile std::sig_atomic_t* flag;
        int samples = 0;
        void onSample(const Sample&, bool) override {
            if (++samples == 101)
                *flag = SIGINT;
        }
    } raiser;
    raiser.flag = &flag;
    std::unique_ptr<Scenario> s = makeScenario("taxi");
    RunConfig cfg;
    cfg.stop = &flag;
    const Outcome o = run(*s, cfg, &raiser);
    EXPECT_TRUE(o.interrupted);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.frames, 100);
    EXPECT_EQ(raiser.samples, 101);
    EXPECT_TRUE(o.facts.empty());  // the outcome checks did not run
    ASSERT_EQ(o.failures.size(), 1u);
    EXPECT_NE(o.failures[0].find("stopped at t = 1.67 s"), std::string::npos) << o.failures[0];
}

TEST(TobrinSimRun, OutcomeChecksSayWhatWentWrong) {
    const struct {
        const char* scenario;
        std::vector<std::pair<int, double>> damage;
        const char* reason;
    } cases[] = {
        // A failed engine stays at rest when the start sequence starts it.
        {"ground-start", {{11, 0.0}}, "engine 1 never started"},
        {"ground-start", {{12, 0.0}}, "engine 2 never started"},
        // Without its main wheels it sits back on its tail, 14 deg nose up;
        // the idling rotor's thrust, leaning aft with it, asks more of the
        // tyres than the 4 % of their load their static hold gives: it creeps.
        {"deck-landing", {{84, 0.0}, {85, 0.0}}, "did not come to rest on the deck"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Scenario> s = makeScenario(c.scenario);
        RunConfig cfg;
        cfg.quick = true;
        cfg.damage = c.damage;
        const Outcome o = run(*s, cfg, nullptr);
        EXPECT_FALSE(o.ok) << c.reason;
        bool said = false;
        for (const std::string& f : o.failures)
            said = said || f.find(c.reason) != std::string::npos;
        EXPECT_TRUE(said) << c.reason << " not in\n" << failures(o);
    }
}

// A snapshot taken at --at comes from the first frame at or past it; one
// taken at 0 is the aircraft as set up, so a run started from it is the
// plain run to the bit; one of the other kind fails the run before its start.
TEST(TobrinSimRun, SnapshotsAreTakenAtTheirFrameAndStartARun) {
    RunConfig cfg;
    cfg.quick = true;
    std::vector<std::uint8_t> atZero, atThree;
    double t3 = -1.0;
    cfg.saveAt = 0.0;
    cfg.save = [&](const Karvex::Tobrin::AIAerodyneFM& m, double t) {
        EXPECT_EQ(t, 0.0);
        atZero = Karvex::Tobrin::saveState(m);
    };
    const Outcome plain = run(*makeScenario("damage"), cfg, nullptr);
    ASSERT_TRUE(plain.ok) << failures(plain);
    ASSERT_FALSE(atZero.empty());

    cfg.saveAt = 3.0;
    cfg.save = [&](const Karvex::Tobrin::AIAerodyneFM& m, double t) {
        t3 = t;
        atThree = Karvex::Tobrin::saveState(m);
    };
    run(*makeScenario("damage"), cfg, nullptr);
    EXPECT_GE(t3, 3.0);
    EXPECT_LT(t3, 3.0 + 1.0 / 60.0);
    EXPECT_NE(atThree, atZero);

    RunConfig resumed;
    resumed.quick = true;
    resumed.startState = atZero;
    const Outcome again = run(*makeScenario("damage"), resumed, nullptr);
    ASSERT_EQ(again.facts.size(), plain.facts.size());
    for (std::size_t i = 0; i < plain.facts.size(); ++i)
        EXPECT_EQ(again.facts[i].value, plain.facts[i].value) << plain.facts[i].name;
    EXPECT_EQ(again.frames, plain.frames);

    const Outcome refused = run(*makeScenario("taxi"), resumed, nullptr);
    EXPECT_FALSE(refused.ok);
    ASSERT_EQ(refused.failures.size(), 1u);
    EXPECT_NE(refused.failures[0].find("refused"), std::string::npos) << refused.failures[0];
    EXPECT_EQ(refused.frames, 0);
}

// A snapshot file is read whole; what is no file, or too large to be a
// snapshot, is refused with a reason that names it.
TEST(TobrinSimStateFile, ReadsAWholeFileAndRefusesWhatIsNone) {
    char dirName[] = "/tmp/tobrin-state-XXXXXX";
    ASSERT_NE(mkdtemp(dirName), nullptr);
    const std::string dir = dirName, path = dir + "/a.tbst";
    const std::vector<std::uint8_t> bytes = Karvex::Tobrin::saveState(Karvex::Tobrin::AIAerodyneFM());
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string why;
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(readStateFile(path, got, &why)) << why;
    EXPECT_EQ(got, bytes);
    EXPECT_FALSE(readStateFile(dir, got, &why)) << "a directory is no snapshot";
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    EXPECT_FALSE(readStateFile(dir + "/missing", got, &why));
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// ---------------------------------------------------------------- ground

TEST(TobrinSimGround, SlopedPadFallsAlongItsHeadingWithANormalToTheSurface) {
    const double slope = 1.5 * kPi / 180.0;
    SlopedPad pad(2.0, slope, -kPi / 2);  // falls toward world +z
    EXPECT_DOUBLE_EQ(pad.surfaceAt(Vec()).height, 2.0);
    EXPECT_NEAR(pad.surfaceAt(Vec(0.0, 0.0, 10.0)).height, 2.0 - 10.0 * std::tan(slope), 1e-12);
    EXPECT_NEAR(pad.surfaceAt(Vec(7.0, 0.0, 0.0)).height, 2.0, 1e-12);  // level across the fall line
    const Surface s = pad.surfaceAt(Vec());
    EXPECT_NEAR(Math::length(s.normal), 1.0, 1e-12);
    const Vec down(0.0, -std::tan(slope), 1.0);  // a line in the surface, downhill
    EXPECT_NEAR(Math::dot(s.normal, down), 0.0, 1e-12);
}

TEST(TobrinSimGround, ShipDeckMovesRigidlyAndReportsItsMotion) {
    ShipDeck ship(Vec(), 12.0, 8.0, 0.3, 0.01, 150.0, 22.0);
    const double t = 40.0, h = 1e-3;
    ship.advance(t - h);
    const Vec before = ship.deckPoint(-40.0, 5.0);
    ship.advance(t + h);
    const Vec after = ship.deckPoint(-40.0, 5.0);
    ship.advance(t);
    // The velocity reported for a deck point is the rate of change of its place.
    const Vec v = ship.deckPointVelocity(-40.0, 5.0), dv = (after - before) * (1.0 / (2.0 * h));
    EXPECT_NEAR(v.x, dv.x, 1e-6);
    EXPECT_NEAR(v.z, dv.z, 1e-6);
    EXPECT_NEAR(ship.yaw(), 0.3 + 0.01 * t, 1e-12);
    EXPECT_NEAR(Math::length(ship.surfaceAt(ship.center()).velocity), 8.0, 1e-12);
    const Vec local = ship.toDeck(ship.deckPoint(-40.0, 5.0));
    EXPECT_NEAR(local.x, -40.0, 1e-9);
    EXPECT_NEAR(local.z, 5.0, 1e-9);
    // Deck under the spot, still sea beyond the stern.
    EXPECT_EQ(ship.surfaceAt(ship.deckPoint(-40.0, 0.0)).height, 12.0);
    const Surface sea = ship.surfaceAt(ship.deckPoint(-90.0, 0.0));
    EXPECT_EQ(sea.height, 0.0);
    EXPECT_EQ(sea.yawRate, 0.0);
    EXPECT_EQ(Math::length(sea.velocity), 0.0);
}

TEST(TobrinSimGround, HeadingErrorTakesTheShortWayRound) {
    EXPECT_NEAR(headingError(0.1, -0.1), 0.2, 1e-12);
    EXPECT_NEAR(headingError(-3.0, 3.0), 2.0 * kPi - 6.0, 1e-12);
    EXPECT_NEAR(headingError(3.0, -3.0), 6.0 - 2.0 * kPi, 1e-12);
    EXPECT_NEAR(headingError(7.0 * kPi, 0.0), -kPi, 1e-9);
}

// ---------------------------------------------------------------- telemetry and plot

TEST(TobrinSimTelemetry, CsvNamesEveryColumnWithItsUnitAndThinsByEvery) {
    const TobrinTest::ScratchDir dir;
    const std::string path = dir.file("run.csv");
    writeFile(path, "an earlier run\n");
    CsvWriter w;
    ASSERT_TRUE(w.open(path, 3));
    Sample s;
    s.phase = "hover";
    for (int i = 0; i < 10; ++i) {
        s.time = i;
        w.write(s);
    }
    // Until it is closed, the earlier file is what a reader finds.
    EXPECT_EQ(contentOf(path), "an earlier run\n");
    ASSERT_TRUE(w.close());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"run.csv"});
    std::ifstream in(path);
    std::string header, line;
    std::getline(in, header);
    std::vector<std::string> rows;
    while (std::getline(in, line))
        rows.push_back(line);
    EXPECT_EQ(rows.size(), 4u);  // frames 0, 3, 6, 9
    EXPECT_EQ(rows[1].substr(0, 2), "3,");
    EXPECT_EQ(rows[1].substr(rows[1].size() - 7), "\"hover\"");
    EXPECT_EQ(header.substr(0, 19), "time [s],x [m],y [m");
    for (const Column& c : columns()) {
        const std::string named = std::string(c.name) + " [" + c.unit + "]";
        EXPECT_NE(header.find(named), std::string::npos) << named;
    }
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), long(columns().size()));
    EXPECT_FALSE(w.open("/nonexistent-dir/x.csv", 1));
    // A write that fails on the way (a full device) fails the close.
    ASSERT_TRUE(w.open("/dev/full", 1));
    for (int i = 0; i < 100; ++i)
        w.write(s);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(errno, ENOSPC);
}

// ---------------------------------------------------------------- output files

TEST(TobrinSimOutputFile, AppearsWholeOnCommitAndLeavesAnEarlierFileAloneOtherwise) {
    const TobrinTest::ScratchDir dir;
    const std::string path = dir.file("out.txt");
    writeFile(path, "earlier");
    ::chmod(path.c_str(), 0640);
    {
        OutputFile f;
        ASSERT_TRUE(f.open(path));
        std::fputs("new", f.file());
        // Written beside the target, under another name.
        EXPECT_EQ(f.temporaryPath().rfind(dir.path() + "/.out.txt.", 0), 0u) << f.temporaryPath();
        EXPECT_EQ(contentOf(path), "earlier");
        f.discard();
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.txt"});
    }
    {
        OutputFile f;
        ASSERT_TRUE(f.open(path));
        std::fputs("dropped", f.file());
    }  // never committed: gone
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(contentOf(path), "earlier");

    // Two writers of one name: the file is the last one committed, whole.
    OutputFile a, b;
    ASSERT_TRUE(a.open(path));
    ASSERT_TRUE(b.open(path));
    EXPECT_NE(a.temporaryPath(), b.temporaryPath());
    for (int i = 0; i < 2000; ++i) {
        std::fputs("aaaaaaaa\n", a.file());
        std::fputs("bb\n", b.file());
    }
    ASSERT_TRUE(b.commit());
    ASSERT_TRUE(a.commit());
    const std::string text = contentOf(path);
    EXPECT_EQ(text.size(), 2000u * 9u);
    EXPECT_EQ(text.find('b'), std::string::npos);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.txt"});
    // A replaced file keeps its permissions.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(TobrinSimOutputFile, ReplacesTheFileALinkNamesAndWritesADeviceDirectly) {
    const TobrinTest::ScratchDir dir;
    const std::string file = dir.file("real.csv"), link = dir.file("link.csv");
    writeFile(file, "earlier");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    OutputFile f;
    ASSERT_TRUE(f.open(link));
    std::fputs("new", f.file());
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"link.csv", "real.csv"}));

    // A device cannot be replaced, so it is written; its errors still count.
    ASSERT_TRUE(f.open("/dev/null"));
    std::fputs("nothing", f.file());
    EXPECT_TRUE(f.commit());
    ASSERT_TRUE(f.open("/dev/full"));
    std::fputs("too much", f.file());
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    // What cannot be a file, or lies where no directory is, is refused.
    EXPECT_FALSE(f.open(dir.path()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(f.open(dir.file("no-such-dir/x.csv")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(f.open(""));
}

TEST(TobrinSimTelemetry, ProgressLineCarriesTheRunsNumbers) {
    Sample s;
    s.time = 12.5;
    s.phase = "hover 10 m";
    s.rotorRpm = 96.4;
    s.apuRpm = -100.0;
    s.height = 10.0;
    const std::string l = progressLine(s);
    for (const char* part : {"12.5 s", "hover 10 m", "96.4%", "start", "10.0 m"})
        EXPECT_NE(l.find(part), std::string::npos) << part << " in " << l;
}

TEST(TobrinSimTelemetry, ProgressIsALineEveryFiveSecondsAndAtEachNewPhase) {
    // 100 s at 60 Hz with new phases at 12.3 s and 40 s (the second on a
    // period's own frame, which prints once): lines at 0, 5, ..., 100 s and 12.3 s.
    ProgressLog log;
    std::vector<double> printed;
    for (int i = 0; i <= 6000; ++i) {
        Sample s;
        s.time = i / 60.0;
        const bool changed = i == 738 || i == 2400;
        if (log.due(s, changed))
            printed.push_back(s.time);
    }
    ASSERT_EQ(printed.size(), 22u);
    EXPECT_NEAR(printed[2], 10.0, 1e-9);
    EXPECT_NEAR(printed[3], 12.3, 1e-9);
    EXPECT_NEAR(printed[4], 15.0, 1e-9);
    EXPECT_NEAR(printed.back(), 100.0, 1e-9);
}

TEST(TobrinSimPlot, ScriptDrawsSixLabelledPanelsTheBrakesAndThePhases) {
    std::vector<Sample> samples(3);
    samples[0].phase = "cold";
    samples[1].phase = samples[2].phase = "lift-off";
    samples[1].time = 1.0;
    samples[2].time = 2.5;
    PlotOptions o;
    o.title = "test";
    const std::string g = plotScript(samples, "/tmp/data.txt", "/tmp/out.png", o);
    EXPECT_NE(g.find("size 1600,1200"), std::string::npos);
    int plots = 0;
    for (std::size_t p = g.find("\nplot "); p != std::string::npos; p = g.find("\nplot ", p + 1))
        ++plots;
    EXPECT_EQ(plots, 7);  // six panels and the brakes' strip
    for (const char* label : {"time [s]", "gear height above ground [m]", "speed [% of nominal]", "strut compression",
                              "'brakes on' 1", "angle [deg]", "world x [m]", "world z [m]"})
        EXPECT_NE(g.find(label), std::string::npos) << label;
    // Every phase is named, the first one too, and the time axis ends with the run.
    EXPECT_NE(g.find("set label 'cold' at first 0,"), std::string::npos);
    EXPECT_NE(g.find("set label 'lift-off' at first 1,"), std::string::npos);
    EXPECT_NE(g.find("set xrange [0:2.5]"), std::string::npos);
    EXPECT_EQ(g.find("set multiplot layout"), std::string::npos);  // frames are placed by hand
}

TEST(TobrinSimPlot, PhaseNamesKeepTheirOrderAndStayApartInsideTheAxis) {
    struct Case {
        std::vector<double> want, expected;
    };
    const Case cases[] = {
        {{100, 300, 500}, {100, 300, 500}},    // apart already: nothing moves
        {{200, 204, 208}, {189, 204, 219}},    // a crowd spreads about its middle
        {{2, 4}, {0, 15}},                     // held inside at the left
        {{598, 599, 600}, {570, 585, 600}},    // and at the right
        {{0, 10, 20, 100}, {0, 15, 30, 100}},  // pushed off the edge, the rest still apart
    };
    for (const Case& c : cases) {
        const std::vector<double> at = spreadLabels(c.want, 15.0, 0.0, 600.0);
        ASSERT_EQ(at.size(), c.want.size());
        for (std::size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i], c.expected[i], 1e-9) << i;
    }
    // More names than fit: the gap shrinks so that all stay inside, in order.
    const std::vector<double> crowd(50, 30.0);
    const std::vector<double> at = spreadLabels(crowd, 15.0, 0.0, 600.0);
    EXPECT_GE(at.front(), 0.0);
    EXPECT_LE(at.back(), 600.0);
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(at[i] - at[i - 1], 600.0 / 49.0, 1e-9);
}

TEST(TobrinSimPlot, SaysWhereTheSurfaceUnderTheAircraftChangesAndWhichCurvesCoincide) {
    std::vector<Sample> samples(4);
    for (int i = 0; i < 4; ++i) {
        samples[i].time = i;
        samples[i].phase = "approach";
        samples[i].engine1Rpm = samples[i].engine2Rpm = 90.0 + i;
        samples[i].strutLeft = 0.1 * i;
        samples[i].strutRight = 0.1 * i + 0.05;  // apart: not noted
    }
    samples[2].groundY = samples[3].groundY = 12.0;  // the deck from here on
    PlotOptions o;
    o.movingReference = true;
    const std::string g = plotScript(samples, "/tmp/data.txt", "/tmp/out.png", o);
    EXPECT_NE(g.find("2.0 s: the deck replaces the sea below"), std::string::npos);
    EXPECT_NE(g.find("12.0 m higher"), std::string::npos);
    EXPECT_NE(g.find("'engine 2 (= engine 1)'"), std::string::npos);
    EXPECT_NE(g.find("'right main'"), std::string::npos);
    o.movingReference = false;
    samples[2].groundY = samples[3].groundY = 0.0;
    EXPECT_EQ(plotScript(samples, "/tmp/data.txt", "/tmp/out.png", o).find("replaces"), std::string::npos);
}

TEST(TobrinSimPlot, DrawsAPictureWhenGnuplotIsThere) {
    if (!gnuplotAvailable())
        GTEST_SKIP() << "gnuplot is not installed";
    const TobrinTest::ScratchDir dir;
    std::vector<Sample> samples;
    for (int i = 0; i < 50; ++i) {
        Sample s;
        s.time = 0.1 * i;
        s.height = i < 25 ? 0.0 : 0.2 * (i - 25);
        s.phase = i < 25 ? "on the ground" : "climb";
        samples.push_back(s);
    }
    const std::string png = dir.file("run.png");
    PlotOptions o;
    o.title = "test";
    std::string error;
    ASSERT_TRUE(drawPlot(samples, png, o, &error)) << error;
    EXPECT_EQ(contentOf(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"run.png"});
    // gnuplot says nothing when its picture cannot be written: the host must.
    EXPECT_FALSE(drawPlot(samples, "/dev/full", o, &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}
