// One member of a fleet: a default helicopter hovering at 5 m over a runway
// at its own place in a row, flown by the host's autopilot. A fleet runner
// builds as many as it likes and calls frame() on each, from any thread, as
// long as one member is only ever advanced by one thread at a time.
#pragma once

#include <string>

#include "Autopilot.h"
#include "Tobrin/AIHelicopterFM.h"

namespace TobrinSim {

class HoverFlight {
public:
    // Member `index` of a row along world z, `spacing` metres apart.
    explicit HoverFlight(int index, double spacing = 30.0);

    // One host frame of dt seconds: report the ground, fly, simulate.
    void frame(double dt);
    // Still hovering where it should: finite, within 2 m of its height and
    // 5 m of its place. Fills why when it is not.
    bool healthy(std::string* why = nullptr) const;

    const Karvex::Tobrin::AIHelicopterFM& helicopter() const { return heli_; }
    double time() const { return time_; }
    static constexpr double kHeight = 5.0;  // gear height of the hover, m

private:
    Karvex::Tobrin::AIHelicopterFM heli_;
    Runway runway_;
    Autopilot autopilot_;
    Guidance guidance_;
    Vec place_;
    double restingHeight_;
    double time_ = 0.0;
};

}  // namespace TobrinSim
