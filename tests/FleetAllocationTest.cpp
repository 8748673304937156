// Stepping a fleet allocates nothing once its threads run, on the calling
// thread or on the workers. Its own binary: the counting operator new of
// tests/support replaces the global one for the whole program.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
#include "support/AllocationCounter.h"

using namespace Karvex::Tobrin;

namespace {

template <class Fleet>
void expectNoAllocationAfterTheFirstCall(Fleet& fleet, unsigned threads) {
    const std::size_t n = fleet.size();
    std::vector<double> heights(n, 0.0), controls(n, 0.3), out(3 * n);
    // The allocation count of each aircraft's thread, read by the callback
    // right before the aircraft's step: every share stays on its thread, so
    // equal counts at two frames mean that thread allocated nothing between.
    std::vector<std::uint64_t> seen(n), first(n);
    const auto record = [&seen](std::size_t i, AIAerodyneFM&) { seen[i] = TobrinTest::allocationCount(); };
    auto frame = [&] {
        fleet.setSurface(heights.data());
        fleet.setControls(controls.data(), controls.data(), controls.data(), controls.data());
        fleet.simulate(1.0 / 60.0, threads, record);
        fleet.simulate(1.0 / 60.0, threads);
        fleet.simulateFrames(1.0 / 60.0, 2, threads, record);
        fleet.positions(out.data());
        fleet.attitudes(out.data());
    };
    frame();  // starts the threads
    first = seen;
    const std::uint64_t caller = TobrinTest::allocationCount();
    for (int f = 0; f < 50; ++f)
        frame();
    EXPECT_EQ(TobrinTest::allocationCount(), caller) << "calling thread, " << threads << " threads";
    EXPECT_EQ(seen, first) << "worker threads, " << threads << " threads";
}

TEST(FleetAllocations, NonePerCallOnceTheThreadsRun) {
    HelicopterFleet helicopters(12);
    AerodyneFleet aerodynes(12);
    std::vector<double> yaws(12, 0.0);
    helicopters.initHotStart(nullptr, yaws.data());
    for (unsigned threads : {1u, 4u}) {
        expectNoAllocationAfterTheFirstCall(helicopters, threads);
        expectNoAllocationAfterTheFirstCall(aerodynes, threads);
    }
}

}  // namespace
