// Stepping a fleet allocates nothing once its threads run, on the calling
// thread or on the workers. Its own binary: the counting operator new of
// tests/support replaces the global one for the whole program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
#include "support/AllocationCounter.h"

using namespace Karvex::Tobrin;

namespace {

// The allocation count of the thread a callback last ran on, and the number
// of callbacks that found it moved since: a thread that allocates nothing
// between two aircraft it steps leaves the count where it was. Per thread,
// because a block of aircraft may go to another thread that has run out of
// work; trivial thread_locals, so that keeping them allocates nothing. A
// measurement starts a new epoch: each thread's first callback in it only
// takes the count (a thread may not have run a callback since it last
// allocated on purpose, in the set-up of another measurement).
thread_local std::uint64_t tSeen = 0;
thread_local int tEpoch = 0;
std::atomic<int> gEpoch{0};
std::atomic<int> gMoved{0};

template <class Model>
void record(std::size_t, Model&) {
    const std::uint64_t now = TobrinTest::allocationCount();
    const int epoch = gEpoch.load();
    if (tEpoch == epoch && now != tSeen)
        gMoved.fetch_add(1);
    tEpoch = epoch;
    tSeen = now;
}

template <class Fleet>
void expectNoAllocationAfterTheFirstCall(Fleet& fleet, unsigned threads) {
    const std::size_t n = fleet.size();
    std::vector<double> heights(n, 0.0), controls(n, 0.3), out(3 * n);
    auto frame = [&] {
        fleet.setSurface(heights.data());
        fleet.setControls(controls.data(), controls.data(), controls.data(), controls.data());
        fleet.simulate(1.0 / 60.0, threads, record<AIAerodyneFM>);
        fleet.simulate(1.0 / 60.0, threads);
        fleet.simulateFrames(1.0 / 60.0, 2, threads, record<AIAerodyneFM>);
        fleet.positions(out.data());
        fleet.attitudes(out.data());
    };
    frame();  // starts the threads
    gEpoch.fetch_add(1);
    gMoved.store(0);
    const std::uint64_t caller = TobrinTest::allocationCount();
    for (int f = 0; f < 50; ++f)
        frame();
    EXPECT_EQ(TobrinTest::allocationCount(), caller) << "calling thread, " << threads << " threads";
    EXPECT_EQ(gMoved.load(), 0) << "a worker thread allocated, " << threads << " threads";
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

// With pilots flying every aircraft (taking off, cruising, taxiing), and
// their goals given through the fleet's arrays: still nothing.
TEST(FleetAllocations, NoneWithPilotsFlying) {
    constexpr std::size_t n = 12;
    HelicopterFleet helicopters(n);
    AerodyneFleet aerodynes(n);
    std::vector<double> yaws(n, 0.0), fuel(n, 800.0), heights(n, 20.0), points(3 * n, 0.0), speeds(n, 30.0);
    for (std::size_t i = 0; i < n; ++i) {
        points[3 * i] = 500.0 + 10.0 * double(i);
        points[3 * i + 1] = 60.0;
    }
    helicopters.setFuel(fuel.data());
    helicopters.initHotStart(nullptr, yaws.data());
    aerodynes.initHotStart(nullptr, yaws.data());
    helicopters.takeOff(heights.data());
    for (std::size_t i = 0; i < n; ++i)
        aerodynes.pilot(i).taxiTo(Math::Vector<3, double>(100.0, 0.0, 5.0 * double(i)), 8.0);
    for (unsigned threads : {1u, 4u}) {
        expectNoAllocationAfterTheFirstCall(helicopters, threads);
        expectNoAllocationAfterTheFirstCall(aerodynes, threads);
        const std::uint64_t before = TobrinTest::allocationCount();
        helicopters.flyTo(points.data(), speeds.data());
        helicopters.land(points.data(), yaws.data());
        EXPECT_EQ(TobrinTest::allocationCount(), before) << "fleet goals, " << threads << " threads";
    }
}

}  // namespace
