#include "FlightState.h"

namespace TobrinSim {

FlightState FlightState::of(const Karvex::Tobrin::AIAerodyneFM& a, const Ground& g, double restingHeight) {
    FlightState s;
    s.position = a.getPosition();
    s.velocity = a.getVelocity_w();
    s.yaw = a.getYaw();
    s.pitch = a.getPitch();
    s.roll = a.getRoll();
    s.rate_l = a.getRotateSpeed_l();
    s.velocity_l = a.getVelocity_l();
    s.height = s.position.y - g.surfaceAt(s.position).height - restingHeight;
    s.onGround = a.getStrutCompression(1) > 0.02 || a.getStrutCompression(2) > 0.02;
    return s;
}

void apply(Karvex::Tobrin::AIAerodyneFM& a, const Controls& c) {
    a.setStickX(c.stickX);
    a.setStickZ(c.stickZ);
    a.setRudder(c.rudder);
    a.setThrottle(c.throttle);
}

}  // namespace TobrinSim
