// What HelicopterFleet and AerodyneFleet share: N models owned together,
// driven through arrays and stepped by a set of threads that is started once
// and kept. Hosts use the two derived classes; this template only exists for
// the aircraft types the library builds it for (AIAerodyneFM, AIHelicopterFM).
//
// Arrays. Every array argument is a plain pointer to size() values, or to
// 3 * size() values for vectors, x, y, z of aircraft i at [3i], [3i+1],
// [3i+2] (a C array double[n][3], a numpy array of shape (n, 3)). World axes
// and SI units as for a single model: positions m, velocities m/s, angles
// rad, fuel kg. A null pointer leaves that input unchanged or takes the
// default named at the call. The fleet reads the arrays only during the call.
//
// Equivalence. Every call is the single-model call made on each aircraft in
// turn, with that aircraft's values: aircraft i of a fleet evolves bit for
// bit as a lone model given the same calls in the same order, whatever the
// number of threads. model(i) gives the whole per-model API.
//
// Threads. simulate(dt, T) splits the fleet into T contiguous shares of
// nearly equal size, share 0 on the calling thread and share s always on the
// same worker; T = 0 means one per core (std::thread::hardware_concurrency),
// and T is never more than size(). Workers are started by the first simulate
// and again only when T changes; between calls they sleep and cost nothing.
// The other array calls run on the threads of the latest simulate (on the
// calling thread before the first), so each aircraft's memory stays with the
// thread that steps it. No allocation is made by any call once the threads
// are running. A fleet is driven from one thread at a time; while a call
// runs, no other thread may touch its models. Models of different fleets
// share nothing but the atmosphere (sAtmosphere), which they only read.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/Export.h"

namespace Karvex {
namespace Tobrin {

namespace detail {
class WorkerPool;
}

template <class Model>
class TOBRIN_API ModelFleet {
public:
    ModelFleet(const ModelFleet&) = delete;
    ModelFleet& operator=(const ModelFleet&) = delete;
    ModelFleet(ModelFleet&&) noexcept;
    ModelFleet& operator=(ModelFleet&&) noexcept;
    ~ModelFleet();

    std::size_t size() const { return models_.size(); }
    // Aircraft i, 0 <= i < size(), for everything the arrays do not cover.
    Model& model(std::size_t i) { return models_[i]; }
    const Model& model(std::size_t i) const { return models_[i]; }

    // setFuel on each aircraft, kg (n values; negative gives 0).
    void setFuel(const double* kg);
    // initHotStart / initColdStart on each aircraft (note the single model's
    // argument order: position, yaw, velocity). positions n x 3 (null: where
    // each aircraft is now), yaws n values, rad, rounded to float as the
    // single model takes them (null: 0), velocities n x 3 (null: at rest).
    void initHotStart(const double* positions, const double* yaws, const double* velocities = nullptr);
    void initColdStart(const double* positions, const double* yaws, const double* velocities = nullptr);
    // setStickX, setStickZ, setRudder, setThrottle on each aircraft, n values
    // each (-1..1, -1..1, -1..1, 0..1; the models clamp); a null array
    // leaves that control as it is.
    void setControls(const double* stickX, const double* stickZ, const double* rudder, const double* throttle);
    // setSurfaceProp on each aircraft: ground heights n values, m (null: 0);
    // normals n x 3 (null: level, (0, 1, 0)); velocities n x 3, m/s (null:
    // still). The ground does not turn (no centre, yaw rate 0); a host with a
    // turning deck calls setSurfaceProp through model(i) or the callback of
    // simulate.
    void setSurface(const double* heights, const double* normals = nullptr, const double* velocities = nullptr);

    // simulate(dt) on each aircraft (dt: the host's frame, s), on `threads`
    // threads (0: one per core). Fails with std::system_error only when new
    // threads cannot be started.
    void simulate(double dt, unsigned threads = 0);
    // The same, calling beforeEach(i, model(i)) on the worker thread right
    // before aircraft i's simulate, so that a host's per-aircraft work (its
    // autopilot, its ground query) runs in parallel too. The callback runs
    // concurrently for aircraft of different shares: it may touch aircraft i
    // and what the host keeps for aircraft i, nothing shared that it writes.
    // An exception it throws ends that share's frame and is rethrown here
    // once every share is done.
    template <class F>
    void simulate(double dt, unsigned threads, F&& beforeEach) {
        using Callable = std::remove_reference_t<F>;
        PerAircraft call = [](void* f, std::size_t i, Model& m) { (*static_cast<Callable*>(f))(i, m); };
        simulateEach(dt, threads, call, const_cast<void*>(static_cast<const void*>(&beforeEach)));
    }

    // Read-back into out: positions (n x 3, m, body origin, world axes),
    // velocities (n x 3, m/s, world axes), attitudes (n x 3: yaw, pitch,
    // roll, rad, as getYaw, getPitch, getRoll).
    void positions(double* out) const;
    void velocities(double* out) const;
    void attitudes(double* out) const;

    // Threads of the latest simulate (1 before the first).
    unsigned threads() const;

protected:
    using PerAircraft = void (*)(void* context, std::size_t i, Model& m);

    ModelFleet();
    // The derived fleets fill models_ in their constructors; it is never
    // resized afterwards.
    std::vector<Model> models_;

    // Runs fn(context, i, model(i)) for every aircraft, on the current threads.
    void forEach(PerAircraft fn, void* context) const;

private:
    void simulateEach(double dt, unsigned threads, PerAircraft beforeEach, void* context);
    void resize(unsigned threads);

    std::unique_ptr<detail::WorkerPool> pool_;  // null: everything on the calling thread
};

extern template class ModelFleet<AIAerodyneFM>;
extern template class ModelFleet<AIHelicopterFM>;

}  // namespace Tobrin
}  // namespace Karvex
