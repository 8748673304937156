// A computer pilot that drives an aerodyne on its wheels to points on the
// ground: it steers the support leg with setSteering along the line from
// where the goal began to the point, holds a speed with the throttle and the
// brakes, slows for turns and stops on the point. The host gives it a goal
// whenever it likes and calls fly(model, dt) before each model.simulate(dt).
//
// Traction. AIAerodyneFM has no engine: its throttle moves a lever and
// nothing else. The taxi pilot therefore is the engine too: it adds the
// push its throttle asks for, at most kMaxTraction along the nose, as a
// change of the body's velocity over the frame (the placement setter, which
// keeps everything else of the state). The throttle lever shows what it
// asks for. The brakes and the tyres' rolling resistance are the model's.
//
// World axes (y up), positions m, speeds m/s. A goal with a NaN or an
// infinity in it is refused with std::invalid_argument and the current goal
// stays. fly allocates nothing and throws nothing; in the air, on wheels that
// cannot roll, or frozen, it only holds the brakes.
#pragma once

#include "Math/Vector.h"
#include "Tobrin/Export.h"

namespace Karvex {
namespace Tobrin {

class AIAerodyneFM;

class TOBRIN_API TaxiPilot {
public:
    using Vec = Math::Vector<3, double>;

    TaxiPilot();

    // Drive to the point (x, z; y is ignored) at `speed` m/s and stop on it.
    void taxiTo(const Vec& point, double speed);
    // Stop where the aircraft is and hold still on the brakes.
    void stop();

    // Called by the host before each model.simulate(dt).
    void fly(AIAerodyneFM& model, double dt);

    // Stopped on the goal's point (or, after stop(), stopped).
    bool arrived() const { return arrived_; }

    // Push of a full throttle, m/s^2 (0.1 g: a taxiing airliner's engines
    // at a little above idle give about that).
    static constexpr double kMaxTraction = 0.981;

private:
    enum class Goal { None, Point, Stop };
    Goal goal_ = Goal::None;
    bool arrived_ = false;
    bool fresh_ = true;  // take the leg's start from the next fly
    Vec target_;
    Vec start_;
    double speed_ = 0.0;
    double tractionI_ = 0.0;  // the push that holds the speed (rolling resistance, a slope)
};

}  // namespace Tobrin
}  // namespace Karvex
