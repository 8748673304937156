#include "Hover.h"

#include <cmath>
#include <cstdio>

#include "common/Placement.h"

namespace TobrinSim {

HoverFlight::HoverFlight(int index, double spacing)
    : place_(0.0, 0.0, spacing * index),
      restingHeight_(TobrinTest::restingOriginHeight(Karvex::Tobrin::AIHelicopterInit(), 0.0)) {
    heli_.setFuel(800.0);
    // Placed in the hover with the power plant running; the collective
    // starts at the hover trim so that the first second is not a drop.
    heli_.initAirStart(Vec(place_.x, restingHeight_ + kHeight, place_.z), Vec(), 0.0f, 0.0f, 0.0f);
    runway_.report(heli_);
    guidance_.vertical = Guidance::Vertical::Height;
    guidance_.height = kHeight;
    guidance_.horizontal = Guidance::Horizontal::Position;
    guidance_.position = place_;
    guidance_.maxSpeed = 2.0;
    guidance_.heading = Guidance::Heading::Hold;
    guidance_.yaw = 0.0;
    heli_.setThrottle(autopilot_.gains().collectiveTrim);
}

void HoverFlight::frame(double dt) {
    runway_.report(heli_);
    apply(heli_, autopilot_.update(FlightState::of(heli_, runway_, restingHeight_), guidance_, dt));
    heli_.simulate(dt);
    time_ += dt;
}

bool HoverFlight::healthy(std::string* why) const {
    const FlightState s = FlightState::of(heli_, runway_, restingHeight_);
    const double dx = s.position.x - place_.x, dz = s.position.z - place_.z;
    const double off = std::sqrt(dx * dx + dz * dz);
    const bool ok = std::isfinite(off) && std::isfinite(s.height) && std::fabs(s.height - kHeight) < 2.0 && off < 5.0;
    if (!ok && why) {
        char b[160];
        std::snprintf(b, sizeof b, "height %.2f m (hover at %.1f m), %.2f m from its place", s.height, kHeight, off);
        *why = b;
    }
    return ok;
}

}  // namespace TobrinSim
