// The example host: its scenarios, run in their shortened form, must reach
// their outcomes; its run loop must catch physics gone wrong; its ground,
// telemetry and plot pieces must say what they claim.
#include <gtest/gtest.h>

#include <dirent.h>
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

#include "Fleet.h"
#include "Ground.h"
#include "Plot.h"
#include "Scenario.h"
#include "StateFile.h"
#include "Telemetry.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/State.h"
#include "common/Placement.h"

using namespace TobrinSim;

namespace {

constexpr double kPi = 3.14159265358979323846;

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

TEST(TobrinSimScenario, FleetKeepsEveryAircraftInItsHover) {
    FleetOptions f;
    f.aircraft = 4;
    f.seconds = 2.0;
    f.quiet = true;
    EXPECT_EQ(runFleet(f), 0);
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

// The snapshot file appears whole or not at all: written beside the target
// under another name, renamed over it; a discarded one leaves the old file.
TEST(TobrinSimStateFile, WritesThroughATemporaryFileRenamedIntoPlace) {
    char dirName[] = "/tmp/tobrin-state-XXXXXX";
    ASSERT_NE(mkdtemp(dirName), nullptr);
    const std::string dir = dirName, target = dir + "/a.tbst";
    auto entries = [&] {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    };
    std::string why;
    std::vector<std::uint8_t> got;
    {
        StateFileWriter w;
        ASSERT_TRUE(w.open(target, &why)) << why;
        EXPECT_EQ(entries().size(), 1u) << "the temporary file only";
        ASSERT_TRUE(w.commit({1, 2, 3}, &why)) << why;
    }
    ASSERT_TRUE(readStateFile(target, got, &why)) << why;
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));
    {
        StateFileWriter w;
        ASSERT_TRUE(w.open(target, &why));
        EXPECT_EQ(entries().size(), 2u);
    }  // never committed
    EXPECT_EQ(entries(), std::vector<std::string>{"a.tbst"});
    ASSERT_TRUE(readStateFile(target, got, &why));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));
    {
        StateFileWriter w;
        ASSERT_TRUE(w.open(target, &why));
        ASSERT_TRUE(w.commit({4, 5}, &why));
    }
    ASSERT_TRUE(readStateFile(target, got, &why));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(entries(), std::vector<std::string>{"a.tbst"});
    EXPECT_FALSE(readStateFile(dir, got, &why)) << "a directory is no snapshot";
    EXPECT_FALSE(readStateFile(dir + "/missing", got, &why));
    EXPECT_NE(why.find("missing"), std::string::npos);
    std::remove(target.c_str());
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
    const std::string path = testing::TempDir() + "tobrin_sim_test.csv";
    CsvWriter w;
    ASSERT_TRUE(w.open(path, 3));
    Sample s;
    s.phase = "hover";
    for (int i = 0; i < 10; ++i) {
        s.time = i;
        w.write(s);
    }
    ASSERT_TRUE(w.close());
    std::ifstream in(path);
    std::string header, line;
    std::getline(in, header);
    std::vector<std::string> rows;
    while (std::getline(in, line))
        rows.push_back(line);
    std::remove(path.c_str());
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
    std::vector<Sample> samples;
    for (int i = 0; i < 50; ++i) {
        Sample s;
        s.time = 0.1 * i;
        s.height = i < 25 ? 0.0 : 0.2 * (i - 25);
        s.phase = i < 25 ? "on the ground" : "climb";
        samples.push_back(s);
    }
    const std::string png = testing::TempDir() + "tobrin_sim_test.png";
    PlotOptions o;
    o.title = "test";
    std::string error;
    ASSERT_TRUE(drawPlot(samples, png, o, &error)) << error;
    std::ifstream in(png, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    std::remove(png.c_str());
}
