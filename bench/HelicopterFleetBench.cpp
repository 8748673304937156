// Hovering helicopters flown as a host flies a fleet: per aircraft and frame
// (60 Hz) the ground report and the height hold in the fleet's callback, then
// its step. One iteration is one second of the whole fleet, handed over as
// one simulateFrames call of 60 frames or as 60 calls of one frame (a
// real-time host's loop). The arguments: helicopters, frames per call,
// threads. CPU time is the process's, every thread's; the rates are per CPU
// second, except on more than one thread, where they are per wall second:
//   hel_s              helicopter-seconds per second
//   cpu_per_hel_s      CPU (or wall) time per helicopter-second
//   allocs_per_frame   heap allocations on the calling thread per aircraft and frame
// The cost per helicopter-second of a fleet of 20,000 against one of 200 is
// the fleet's growth with its size; 16 threads against one its scaling.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Tobrin/HelicopterFleet.h"
#include "common/Scenarios.h"
#include "support/AllocationCounter.h"

using namespace Karvex::Tobrin;

namespace {

constexpr double kFrame = TobrinTest::kHostFrame;
constexpr int kFramesPerIteration = 60;

void BM_HoverFleet(benchmark::State& state) {
    const auto n = std::size_t(state.range(0));
    const int perCall = int(state.range(1));
    const auto threads = unsigned(state.range(2));

    AIHelicopterFM pattern{AIHelicopterInit()};
    const TobrinTest::HeightHold hold = TobrinTest::setUpHover(pattern, AIHelicopterInit());
    HelicopterFleet fleet(n, pattern);
    std::vector<TobrinTest::HeightHold> holds(n, hold);
    fleet.setThreads(threads);
    auto host = [&holds](std::size_t i, AIHelicopterFM& h) {
        TobrinTest::levelGround(h);
        holds[i].apply(h, kFrame);
    };
    fleet.simulateFrames(kFrame, 1, threads, host);  // the threads are running

    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state)
        for (int f = 0; f < kFramesPerIteration; f += perCall)
            fleet.simulateFrames(kFrame, std::size_t(perCall), threads, host);
    const double frames = double(state.iterations()) * kFramesPerIteration;
    const double allocations = double(TobrinTest::allocationCount() - before);

    for (std::size_t i = 0; i < n; ++i) {
        const AIHelicopterFM& h = fleet.model(i);
        if (!(h.getPosition().y > 3.0 && h.getPosition().y < 10.0)) {
            state.SkipWithError("a helicopter left the hover");
            return;
        }
    }
    const double helicopterSeconds = frames * kFrame * double(n);
    state.counters["hel_s"] = benchmark::Counter(helicopterSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_hel_s"] =
        benchmark::Counter(helicopterSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = benchmark::Counter(allocations / (frames * double(n)));
}

}  // namespace

// Growth with size on one thread, in one call for 60 frames and in a call
// per frame; then all of 16 threads, timed by the wall clock.
BENCHMARK(BM_HoverFleet)
    ->ArgNames({"helicopters", "frames_per_call", "threads"})
    ->Args({200, 60, 1})
    ->Args({20000, 60, 1})
    ->Args({200, 1, 1})
    ->Args({20000, 1, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverFleet)
    ->ArgNames({"helicopters", "frames_per_call", "threads"})
    ->Args({20000, 60, 16})
    ->Args({20000, 1, 16})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
