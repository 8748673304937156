// The example host's scenarios fly every aircraft of the catalogue
// (data/aircraft) to their end, each with the aircraft of its kind: the
// helicopter scenarios every helicopter, taxi every aerodyne. The full
// scripts, not the shortened ones: they take a fraction of a second each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scenario.h"
#include "Tobrin/AircraftFile.h"

using namespace TobrinSim;
using namespace Karvex::Tobrin;

namespace {

std::string path(const std::string& file) { return std::string(TOBRIN_CATALOGUE_DIR) + "/" + file; }

const char* const kHelicopters[] = {"as350b3.json", "aw139.json", "mi17.json", "ch47a.json"};
const char* const kAerodynes[] = {"c172s.json", "b737-800.json"};

ScenarioAircraft load(const std::string& file, bool helicopter) {
    ScenarioAircraft a;
    AircraftInfo info;
    if (helicopter)
        a.helicopter = readHelicopterInit(path(file), info);
    else
        a.aerodyne = readAerodyneInit(path(file), info);
    a.fuelCapacity = info.fuelCapacity;
    return a;
}

std::string failures(const Outcome& o) {
    std::string s;
    for (const std::string& f : o.failures)
        s += "  " + f + "\n";
    return s;
}

}  // namespace

TEST(TobrinSimCatalogue, EveryScenarioFliesToItsEndWithEveryAircraftOfItsKind) {
    int runs = 0;
    for (const ScenarioInfo& s : scenarios()) {
        std::vector<const char*> files;
        if (s.helicopter)
            files.assign(std::begin(kHelicopters), std::end(kHelicopters));
        else
            files.assign(std::begin(kAerodynes), std::end(kAerodynes));
        for (const char* f : files) {
            std::unique_ptr<Scenario> scenario = makeScenario(s.name, load(f, s.helicopter));
            ASSERT_NE(scenario, nullptr);
            const Outcome o = run(*scenario, RunConfig(), nullptr);
            EXPECT_TRUE(o.ok) << s.name << " with " << f << ":\n" << failures(o);
            ++runs;
        }
    }
    EXPECT_EQ(runs, 3 * 4 + 2);
}

// The tanks limit what a scenario puts on board: the AS350 holds 427 kg, not
// the 800 kg the helicopter scenarios ask for.
TEST(TobrinSimCatalogue, ScenariosFillNoMoreFuelThanTheTanksHold) {
    const ScenarioAircraft a = load("as350b3.json", true);
    ASSERT_TRUE(a.fuelCapacity.has_value());
    std::unique_ptr<Scenario> s = makeScenario("damage", a);
    s->setUp(RunConfig());
    EXPECT_DOUBLE_EQ(s->aircraft().getFuel(), *a.fuelCapacity);
    EXPECT_DOUBLE_EQ(ScenarioAircraft().fuel(800.0), 800.0);
}
