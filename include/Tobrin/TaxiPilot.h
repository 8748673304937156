// A computer pilot that drives an aerodyne on its wheels to points on the
// ground: it steers the support leg with setSteering, holds a speed with the
// throttle and the brakes, slows for turns and stops on the point. The host
// gives it a goal whenever it likes and calls fly(model, dt) before each
// model.simulate(dt).
//
// World axes (y up), positions m, speeds m/s. A goal with a NaN or an
// infinity in it is refused with std::invalid_argument and the current goal
// stays. fly allocates nothing and throws nothing.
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

private:
    enum class Goal { None, Point, Stop };
    Goal goal_ = Goal::None;
    bool arrived_ = false;
    Vec target_;
    double speed_ = 0.0;
    double speedI_ = 0.0;  // integrator of the speed loop
    double held_ = 0.0;    // s stopped on the goal
};

}  // namespace Tobrin
}  // namespace Karvex
