// Regression cases for what fuzzing the public operations found: each test is
// one finding, reduced to the calls that showed it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <new>

#include "Halvek/DynamicBody.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/Optimizable.h"
#include "common/Helicopters.h"

using namespace Karvex;
using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Counts its steps, and gives up after a few thousand by taking a long step,
// so that a scheduler that would loop forever fails the test instead of hanging it.
class CountingStepper : public Optimizable {
public:
    explicit CountingStepper(double s) : Optimizable(s) {}
    int steps = 0;

protected:
    void doSimulate() override {
        if (++steps > 5000) step = 1e9;
    }
};

}  // namespace

// A step length of zero, below zero or NaN can never consume the time handed
// to simulate: the loop used to spin for ever (a body built with step 0 hung
// the host in its first frame). Such an object now ignores simulate.
TEST(Robustness, SchedulerWithoutAPositiveStepRunsNoStepAndReturns) {
    for (double s : {0.0, -0.0, -0.006, -kInf, kNaN}) {
        CountingStepper o(s);
        o.simulate(1.0);
        ASSERT_EQ(o.steps, 0) << "step " << s;
        // A host that repairs the step gets a working scheduler back.
        o.step = 0.1;
        o.simulate(0.25);
        EXPECT_EQ(o.steps, 2) << "step " << s;
    }
    DynamicBody body(0.0);
    body.simulate(0.1);
    EXPECT_EQ(body.getDynamicState().position, Vec());
}

// A model built with a step that is not a positive finite number starts at its
// near-ground step instead. With step 0 its body never finished a step; with
// NaN or an infinite step the model never ran one; and under AIFreezeAll (which
// keeps the step length) a non-positive step hung simulate.
TEST(Robustness, AerodyneBuiltWithAnUnusableStepStartsAtTheNearGroundStep) {
    for (double s : {0.0, -1.0, kNaN, kInf}) {
        AIAerodyneFM frozen(s);
        EXPECT_EQ(frozen.step, 0.006) << "step " << s;
        EXPECT_EQ(frozen.getDynamicBody()->step, 0.006) << "step " << s;
        frozen.setFreeze(AIFreezeAll);
        frozen.simulate(0.1);
        EXPECT_EQ(frozen.getVelocity_w(), Vec()) << "step " << s;

        AIAerodyneFM falling(AIAerodyneInit(), s);
        falling.initAirStart(Vec(0.0, 1000.0, 0.0), Vec(), 0.0f, 0.0f, 0.0f);
        falling.simulate(0.06);
        EXPECT_LT(falling.getVelocity_w().y, 0.0) << "step " << s;
    }
    // A usable step is kept as given.
    EXPECT_EQ(AIAerodyneFM(0.01).step, 0.01);
}

// A negative blade count must fail with the array-length exception in every
// build. Compiled with clang, new double[n] for n < 0 asked operator new[] for
// SIZE_MAX bytes instead: a bad_alloc, or under the address sanitizer an abort.
// The failure leaves a model that init was called on as it was.
TEST(Robustness, NegativeBladeCountFailsWithTheArrayLengthExceptionAndChangesNothing) {
    for (int blades : {-1, INT_MIN}) {
        AIHelicopterInit bad;
        bad.bladesNum = blades;
        bad.enginesNum = 3;
        EXPECT_THROW({ AIHelicopterFM h(bad); }, std::bad_array_new_length) << blades;

        const AIHelicopterInit r;
        AIHelicopterFM h(r);
        TobrinTest::placeOnGround(h, r, true);
        TobrinTest::fly(h, 1.0);
        const Vec position = h.getPosition();
        const double rpm = h.getRotorRPM();
        EXPECT_THROW(h.init(bad), std::bad_array_new_length) << blades;
        EXPECT_EQ(h.getEnginesNum(), 2u);
        EXPECT_EQ(h.getPosition(), position);
        EXPECT_EQ(h.getRotorRPM(), rpm);
        h.setStructureIF(64, 0.0);  // the blade table is still the old one
        EXPECT_DOUBLE_EQ(h.getRotorIF(), 5.0 / 6.0);
        TobrinTest::fly(h, 1.0);
        EXPECT_TRUE(std::isfinite(h.getPosition().y));
    }
}
