// The measuring loop every benchmark shares.
//
// A benchmark builds its model, warms it up into the situation it measures
// and hands the result in as a snapshot. The loop steps a working copy, one
// model step per iteration, and puts the snapshot back every `batch` steps
// outside the timed region (model copies are deep, so a restored model is
// exactly the warmed-up one), first asking `check` whether the batch stayed in
// the situation it is meant to measure. Counters:
//   sim_s            simulated seconds per CPU second ("k/s": thousands)
//   cpu_per_sim_s    CPU time per simulated second (for a helicopter: per helicopter-second)
//   steps            model steps per CPU second
//   allocs_per_step  heap allocations per step (restores not counted)
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "support/AllocationCounter.h"
#include "Tobrin/AIHelicopterFM.h"

namespace TobrinBench {

using TobrinTest::allocationCount;

// Opens a model's one-step operation and its parts to the benchmarks.
template <class Model>
class Stepper : public Model {
public:
    using Model::Model;
    Stepper(const Model& m) : Model(m) {}

    void stepOnce() { this->doSimulate(); }
    const Karvex::Tobrin::AIGearPost& mainPost() const { return *this->mainPost1; }
};

class HeliStepper : public Stepper<Karvex::Tobrin::AIHelicopterFM> {
public:
    using Stepper<Karvex::Tobrin::AIHelicopterFM>::Stepper;
    bool starting() const { return startTime > 0.0; }
    const Karvex::Tobrin::AIRotor& mainRotor() const { return *rotor; }
};

// `step(model)` advances the model by one step of `dt` seconds; `check(model)`
// returns null while the model is where the benchmark wants it, else why not.
template <class Model, class Step, class Check>
void runSteps(benchmark::State& state, const Model& snapshot, double dt, int batch, Step step, Check check) {
    Model m(snapshot);
    std::uint64_t restoreAllocations = 0;
    int inBatch = 0;
    const std::uint64_t before = allocationCount();
    for (auto _ : state) {
        if (inBatch == batch) {
            state.PauseTiming();
            if (const char* why = check(m)) {
                state.SkipWithError(why);
                break;
            }
            const std::uint64_t r = allocationCount();
            m = snapshot;
            restoreAllocations += allocationCount() - r;
            inBatch = 0;
            state.ResumeTiming();
        }
        step(m);
        ++inBatch;
    }
    const double steps = double(state.iterations());
    const double allocations = double(allocationCount() - before - restoreAllocations);
    // The rates are per CPU second of the timed region.
    state.counters["sim_s"] = benchmark::Counter(steps * dt, benchmark::Counter::kIsRate);
    state.counters["cpu_per_sim_s"] =
        benchmark::Counter(steps * dt, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
    state.counters["allocs_per_step"] = benchmark::Counter(steps > 0 ? allocations / steps : 0.0);
}

template <class Model, class Step>
void runSteps(benchmark::State& state, const Model& snapshot, double dt, int batch, Step step) {
    runSteps(state, snapshot, dt, batch, step, [](const Model&) -> const char* { return nullptr; });
}

}  // namespace TobrinBench
