// The scenarios the example host knows, one maker per file.
#pragma once

#include <memory>

#include "Scenario.h"

namespace TobrinSim {

std::unique_ptr<Scenario> makeGroundStart(const ScenarioAircraft& aircraft);
std::unique_ptr<Scenario> makeDeckLanding(const ScenarioAircraft& aircraft);
std::unique_ptr<Scenario> makeTaxi(const ScenarioAircraft& aircraft);
std::unique_ptr<Scenario> makeDamage(const ScenarioAircraft& aircraft);

}  // namespace TobrinSim
