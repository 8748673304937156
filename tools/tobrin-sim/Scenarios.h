// The scenarios the example host knows, one maker per file.
#pragma once

#include <memory>

#include "Scenario.h"

namespace TobrinSim {

std::unique_ptr<Scenario> makeGroundStart();
std::unique_ptr<Scenario> makeDeckLanding();
std::unique_ptr<Scenario> makeTaxi();
std::unique_ptr<Scenario> makeDamage();

}  // namespace TobrinSim
