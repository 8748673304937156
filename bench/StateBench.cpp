// Snapshots: saving and restoring one hovering helicopter and a fleet of
// 10,000, each an iteration. Saving into a buffer the host keeps (the vector
// form adds one allocation); restoring into a model whose record has the
// same parts, and into one whose parts must be rebuilt. Counters:
//   bytes            snapshot size
//   allocs_per_op    heap allocations per iteration
//   MB_s             snapshot bytes handled per second (fleets)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Tobrin/HelicopterFleet.h"
#include "Tobrin/State.h"
#include "common/Scenarios.h"
#include "support/AllocationCounter.h"

using namespace Karvex::Tobrin;

namespace {

// A helicopter a minute into its hover, and its snapshot.
struct Hovering {
    AIHelicopterFM h{AIHelicopterInit()};
    std::vector<std::uint8_t> state;
    Hovering() {
        TobrinTest::setUpHover(h, AIHelicopterInit());
        state = saveState(h);
    }
};

const Hovering& hovering() {
    static const Hovering s;
    return s;
}

void counters(benchmark::State& state, std::size_t bytes, std::uint64_t allocations) {
    state.counters["bytes"] = double(bytes);
    state.counters["allocs_per_op"] = double(allocations) / double(state.iterations());
}

void BM_SaveHelicopter(benchmark::State& state) {
    const Hovering& s = hovering();
    std::vector<std::uint8_t> buffer(s.state.size());
    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state) {
        saveState(s.h, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    counters(state, buffer.size(), TobrinTest::allocationCount() - before);
}

void BM_SaveHelicopterToVector(benchmark::State& state) {
    const Hovering& s = hovering();
    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state) {
        std::vector<std::uint8_t> v = saveState(s.h);
        benchmark::DoNotOptimize(v.data());
    }
    counters(state, s.state.size(), TobrinTest::allocationCount() - before);
}

void BM_RestoreHelicopter(benchmark::State& state) {
    const Hovering& s = hovering();
    AIHelicopterFM m;
    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state) {
        restoreState(m, s.state.data(), s.state.size());
        benchmark::ClobberMemory();
    }
    counters(state, s.state.size(), TobrinTest::allocationCount() - before);
}

// A rollback host's cycle: the state saved, then put back.
void BM_SaveAndRestoreHelicopter(benchmark::State& state) {
    const Hovering& s = hovering();
    AIHelicopterFM m(s.h);
    std::vector<std::uint8_t> buffer(s.state.size());
    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state) {
        saveState(m, buffer.data(), buffer.size());
        restoreState(m, buffer.data(), buffer.size());
        benchmark::ClobberMemory();
    }
    counters(state, buffer.size(), TobrinTest::allocationCount() - before);
}

// Every restore changes the engine and blade counts: the parts are rebuilt.
void BM_RestoreHelicopterRebuildingParts(benchmark::State& state) {
    const Hovering& s = hovering();
    AIHelicopterInit r;
    r.enginesNum = 3;
    r.bladesNum = 4;
    const std::vector<std::uint8_t> other = saveState(AIHelicopterFM(r));
    AIHelicopterFM m;
    bool flip = false;
    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state) {
        const std::vector<std::uint8_t>& x = flip ? s.state : other;
        restoreState(m, x.data(), x.size());
        flip = !flip;
        benchmark::ClobberMemory();
    }
    counters(state, s.state.size(), TobrinTest::allocationCount() - before);
}

constexpr std::size_t kFleet = 10000;

void BM_SaveFleet(benchmark::State& state) {
    const HelicopterFleet fleet(kFleet, hovering().h);
    std::vector<std::uint8_t> buffer(fleet.saveState(nullptr, 0));
    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state) {
        fleet.saveState(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    counters(state, buffer.size(), TobrinTest::allocationCount() - before);
    state.counters["MB_s"] = benchmark::Counter(double(buffer.size()) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_RestoreFleet(benchmark::State& state) {
    const std::vector<std::uint8_t> s = HelicopterFleet(kFleet, hovering().h).saveState();
    HelicopterFleet fleet(kFleet);
    const std::uint64_t before = TobrinTest::allocationCount();
    for (auto _ : state) {
        fleet.restoreState(s.data(), s.size());
        benchmark::ClobberMemory();
    }
    counters(state, s.size(), TobrinTest::allocationCount() - before);
    state.counters["MB_s"] =
        benchmark::Counter(double(s.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SaveHelicopter);
BENCHMARK(BM_SaveHelicopterToVector);
BENCHMARK(BM_RestoreHelicopter);
BENCHMARK(BM_SaveAndRestoreHelicopter);
BENCHMARK(BM_RestoreHelicopterRebuildingParts);
BENCHMARK(BM_SaveFleet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreFleet)->Unit(benchmark::kMillisecond);
