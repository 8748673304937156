// A fleet and its lone twins, each twin with a pilot of its own, flown the
// same frames over level ground: the fleet by simulate on two threads, each
// twin by its pilot's fly and its own simulate, as a host would.
#pragma once

#include <vector>

#include "Math/Vector.h"

namespace TobrinTest {

template <class Fleet, class Model, class Pilot>
void flyFleetAndLone(Fleet& fleet, std::vector<Model>& lone, std::vector<Pilot>& pilots, int frames, double frame) {
    using Vec = Math::Vector<3, double>;
    for (int f = 0; f < frames; ++f) {
        fleet.setSurface(nullptr);
        fleet.simulate(frame, 2);
        for (std::size_t i = 0; i < lone.size(); ++i) {
            lone[i].setSurfaceProp(0.0, Vec(0, 1, 0), Vec(), Vec(), 0.0f, 0.0f);
            pilots[i].fly(lone[i], frame);
            lone[i].simulate(frame);
        }
    }
}

}  // namespace TobrinTest
