// Flight situations shared by the benchmarks, the fleet runner and the example
// host: a host-side height hold, and set-ups that leave a model settled in a
// hover near the ground, in cruise, running on the ground, in its ground-start
// sequence, or as an aerodyne parked or rolling on its gear.
//
// Heights are of the body origin above level ground at height 0; the host
// frame is 1/60 s and the ground is reported every frame, as a host does.
#pragma once

#include "Tobrin/AIHelicopterFM.h"
#include "common/Helicopters.h"
#include "common/Placement.h"

namespace TobrinTest {

constexpr double kHostFrame = 1.0 / 60.0;  // s

// The host's collective: proportional-integral on the height, damped by the
// climb rate. The model has no height hold of its own; without one a
// helicopter at a fixed collective climbs or sinks away from where it was put.
struct HeightHold {
    double target;      // m, height of the body origin to hold
    double collective;  // throttle the integrator has settled on, 0..1

    explicit HeightHold(double height, double trim = 0.3) : target(height), collective(trim) {}

    void apply(Karvex::Tobrin::AIHelicopterFM& h, double frame, double ground = 0.0) {
        const double e = target - (h.getPosition().y - ground);
        collective += 0.05 * e * frame;
        collective = collective < 0.0 ? 0.0 : (collective > 1.0 ? 1.0 : collective);
        h.setThrottle(collective + 0.05 * e - 0.08 * h.getVelocity_w().y);
    }
};

// Flies `seconds` at the host frame rate under the hold.
inline void flyHolding(Karvex::Tobrin::AIHelicopterFM& h, HeightHold& hold, double seconds, double frame = kHostFrame) {
    const int n = int(seconds / frame + 0.5);
    for (int i = 0; i < n; ++i) {
        hold.apply(h, frame);
        h.simulate(frame);
        levelGround(h);
    }
}

// Hot-started on the ground, lifted to `height` and settled there. The default
// 5 m keeps the body well below the 15 m at which the model changes to its
// long step and the rotor in ground effect; the wheels are clear of the ground.
// The stick stays centred, so the hover drifts forward at a few m/s.
inline HeightHold setUpHover(Karvex::Tobrin::AIHelicopterFM& h, const Karvex::Tobrin::AIHelicopterInit& r,
                             double height = 5.0, double settle = 60.0) {
    placeOnGround(h, r, true);
    HeightHold hold(height);
    flyHolding(h, hold, settle);
    return hold;
}

// Air-started at 300 m and 40 m/s with the stick forward; settles near 42 m/s
// in level flight (long steps, no ground effect).
inline HeightHold setUpCruise(Karvex::Tobrin::AIHelicopterFM& h, double settle = 30.0) {
    h.setFuel(1000.0);
    h.initAirStart(Math::Vector<3, double>(0.0, 300.0, 0.0), Math::Vector<3, double>(40.0, 0.0, 0.0), 0.0f, 0.0f, 0.0f);
    levelGround(h);
    h.setStickX(-0.3);
    HeightHold hold(300.0, 0.4);
    flyHolding(h, hold, settle);
    return hold;
}

// On its wheels with engines and rotor running, collective down.
inline void setUpGroundRun(Karvex::Tobrin::AIHelicopterFM& h, const Karvex::Tobrin::AIHelicopterInit& r,
                           double settle = 3.0) {
    placeOnGround(h, r, true);
    h.setThrottle(0.0);
    fly(h, settle);
}

// Cold-started and started; after the default 70 s the rotor brake is off and
// the first engine is spooling up.
inline void setUpGroundStart(Karvex::Tobrin::AIHelicopterFM& h, const Karvex::Tobrin::AIHelicopterInit& r,
                             double seconds = 70.0) {
    placeOnGround(h, r, false);
    h.start();
    fly(h, seconds);
}

// An aerodyne standing on level ground at height 0, hot-started with its
// wheels just touching and moving at `velocity` (world axes, m/s), then left
// to settle for `settle` seconds.
inline void setUpOnGear(Karvex::Tobrin::AIAerodyneFM& a, const Karvex::Tobrin::AIAerodyneInit& r,
                        const Math::Vector<3, double>& velocity = Math::Vector<3, double>(), double settle = 1.0) {
    a.initHotStart(Math::Vector<3, double>(0.0, restingOriginHeight(r, 0.0), 0.0), 0.0f, velocity);
    levelGround(a);
    const int n = int(settle / kHostFrame + 0.5);
    for (int i = 0; i < n; ++i) {
        a.simulate(kHostFrame);
        levelGround(a);
    }
}

}  // namespace TobrinTest
