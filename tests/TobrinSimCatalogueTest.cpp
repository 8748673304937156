// The example host's scenarios fly every aircraft of the catalogue
// (data/aircraft) to their end, each with the aircraft of its kind: the
// helicopter scenarios every helicopter, taxi every aerodyne. The full
// scripts, not the shortened ones: they take a fraction of a second each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AircraftFiles.h"
#include "Scenario.h"

using namespace TobrinSim;

namespace {

std::string path(const std::string& file) { return std::string(TOBRIN_CATALOGUE_DIR) + "/" + file; }

const char* const kHelicopters[] = {"as350b3.json", "aw139.json", "mi17.json", "ch47a.json"};
const char* const kAerodynes[] = {"c172s.json", "b737-800.json"};

std::string failures(const Outcome& o) {
    std::string s;
    for (const std::string& f : o.failures)
        s += "  " + f + "\n";
    return s;
}

}  // namespace

TEST(TobrinSimCatalogue, EveryScenarioFliesToItsEndWithEveryAircraftOfItsKind) {
    int runs = 0;
    for (const ScenarioInfo& i : scenarios()) {
        const std::string kind = makeScenario(i.name)->aircraftKind();
        std::vector<const char*> files;
        if (kind == "helicopter")
            files.assign(std::begin(kHelicopters), std::end(kHelicopters));
        else
            files.assign(std::begin(kAerodynes), std::end(kAerodynes));
        for (const char* f : files) {
            RunConfig cfg;
            std::string why;
            ASSERT_TRUE(loadAircraft(path(f), kind, cfg.aircraft, &why)) << why;
            std::unique_ptr<Scenario> s = makeScenario(i.name);
            const Outcome o = run(*s, cfg, nullptr);
            EXPECT_TRUE(o.ok) << i.name << " with " << f << ":\n" << failures(o);
            ++runs;
        }
    }
    EXPECT_EQ(runs, 4 * 4 + 2);  // ground-start, deck-landing, damage and route with each helicopter
}
