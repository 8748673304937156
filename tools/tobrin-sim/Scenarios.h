// The scenarios the example host knows, one maker per file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Scenario.h"

namespace TobrinSim {

std::unique_ptr<Scenario> makeGroundStart();
std::unique_ptr<Scenario> makeDeckLanding();
std::unique_ptr<Scenario> makeTaxi();
std::unique_ptr<Scenario> makeDamage();
std::unique_ptr<Scenario> makeRoute();

// Reads a route "x,y,z@speed;x,y,z@speed;..." (world axes, m; m/s) into
// points. False, with why, for text that is not one: a missing part, a
// number that does not read whole, a point beyond the model's coordinate
// bound or under the ground (y < 0), a speed not above 0 or above 70 m/s,
// more than kMaxWaypoints points. why may be null.
constexpr std::size_t kMaxWaypoints = 1000;
bool parseRoute(const std::string& text, std::vector<Waypoint>* points, std::string* why);

}  // namespace TobrinSim
