// Helicopter set-ups shared by the tests, the benchmarks and the example host.
#pragma once

#include "Tobrin/AIHelicopterFM.h"
#include "common/Placement.h"

namespace TobrinTest {

inline void levelGround(Karvex::Tobrin::AIAerodyneFM& a, double height = 0.0) {
    a.setSurfaceProp(height, Math::Vector<3, double>(0, 1, 0), Math::Vector<3, double>(),
                     Math::Vector<3, double>(), 0.0f, 0.0f);
}

// A default helicopter on level ground at height 0 with its wheels just
// touching, fuelled; hot-started (engines running) or cold-started.
template <class Heli = Karvex::Tobrin::AIHelicopterFM>
inline void placeOnGround(Heli& h, const Karvex::Tobrin::AIHelicopterInit& r, bool hot, double fuel = 1000.0) {
    h.setFuel(fuel);
    const Math::Vector<3, double> pos(0.0, restingOriginHeight(r, 0.0), 0.0);
    if (hot)
        h.initHotStart(pos, 0.0f, Math::Vector<3, double>());
    else
        h.initColdStart(pos, 0.0f, Math::Vector<3, double>());
    levelGround(h);
}

// Runs at a host frame rate, reporting level ground every frame as a host does.
inline void fly(Karvex::Tobrin::AIHelicopterFM& h, double seconds, double frame = 1.0 / 60.0) {
    const int n = int(seconds / frame + 0.5);
    for (int i = 0; i < n; ++i) {
        h.simulate(frame);
        levelGround(h);
    }
}

}  // namespace TobrinTest
