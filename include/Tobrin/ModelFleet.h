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
// nearly equal size, share 0 on the calling thread and share s on the same
// worker each time; T = 0 means one per core (std::thread::hardware_concurrency),
// and T is never more than size(). A share is stepped in blocks of
// kFrameBlock aircraft, and a thread that has done its own blocks takes those
// another thread has not begun yet, from the far end of that share: while
// the threads keep pace every aircraft stays with its share's thread, and a
// thread that the machine slows down does not hold the whole call up by its
// share. Workers are started by the first simulate
// (or setThreads) and again only when T changes. A worker that has done its
// share watches for the next call for 20 us, then sleeps: calls that follow
// closely are taken up at once, and between a real-time host's frames the
// workers cost nothing. The other array calls run on the threads of the
// latest simulate or setThreads, share by share, so that each aircraft's
// memory stays with the thread that steps it, unless the fleet has at most
// kArrayCallsOnCaller aircraft per thread: then they run on the calling
// thread, since handing them to the workers costs more than their work
// there (bench/README.md, "The fleet's constants"). No allocation is made by any call
// once the threads are running.
//
// One call at a time. A fleet is driven from one thread at a time; while a
// call runs, no other thread may touch its models. A second fleet call made
// while one runs, from simulate's callback (which would free the threads
// under the running job, or step aircraft twice) or from another thread, is
// refused with std::logic_error before it touches anything; the running
// call goes on (an exception thrown from the callback ends it, as any
// other), and the fleet takes calls again once it has returned. The check
// costs one atomic exchange a call; it cannot see calls made through
// model(i). Models of different fleets share nothing but the atmosphere
// (sAtmosphere), which they only read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <atomic>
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

    // setFuel on each aircraft, kg (n values; each limited to 0..kMaxFuel, NaN ignored).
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
    // concurrently for aircraft of different blocks, on any of the threads:
    // it may touch aircraft i and what the host keeps for aircraft i, nothing
    // shared that it writes; a call on the fleet itself from it is refused
    // with std::logic_error. An exception it throws ends the call: the rest
    // of that block is not stepped and no other block begins; it is rethrown
    // here once every thread has stopped.
    template <class F>
    void simulate(double dt, unsigned threads, F&& beforeEach) {
        simulateFrames(dt, 1, threads, beforeEach);
    }
    // `frames` host frames of dt in one call: for each frame, beforeEach(i,
    // model(i)) and simulate(dt) on every aircraft, the same calls for each
    // aircraft in the same order as that many simulate(dt, threads,
    // beforeEach), so each aircraft ends bit for bit as it would there. Each
    // thread runs its frames on its own, without waiting for the others at
    // every frame, and a block of kFrameBlock aircraft flies all its frames
    // before the thread begins another: a block stays in cache
    // from frame to frame, so a fleet larger than the caches costs per
    // aircraft what a small one does. The callback therefore sees aircraft
    // and frames in no fixed order across aircraft (it may only touch
    // aircraft i and what the host keeps for it, as above); for each aircraft
    // its frames come in order. This is for a host (a batch run, a learning
    // environment, a benchmark) that has nothing to do between frames but
    // the per-aircraft work. Each call of the other forms hands the work to
    // the threads and waits for them all, which costs some microseconds,
    // more on a busy machine. An exception from the callback leaves the
    // aircraft at different frames: those of blocks already done have flown
    // every frame, those of blocks not begun none.
    template <class F>
    void simulateFrames(double dt, std::size_t frames, unsigned threads, F&& beforeEach) {
        const Busy busy(*this);
        startThreads(threads);
        struct Context {
            double dt;
            std::size_t frames;
            std::remove_reference_t<F>* beforeEach;
            Model* models;
            std::size_t ahead;  // prefetch up to here; 0: not at all
        } context{dt, frames, &beforeEach, models_.data(),
                  models_.size() > kPrefetchFrom * this->threads() ? models_.size() : 0};
        forEachBlock(
            [](void* c, std::size_t begin, std::size_t end) {
                const Context& x = *static_cast<const Context*>(c);
                // A block of aircraft flies all its frames before the next
                // block starts, so that its memory stays in cache from frame
                // to frame however large the share. Only a block's first
                // frame finds it in memory, and there each aircraft asks for
                // its successor while it flies: within the block, or with a
                // single frame (where blocks change nothing) the next
                // block's first too, which is mostly the same thread's next.
                const std::size_t ahead = x.frames == 1 ? x.ahead : std::min(x.ahead, end);
                for (std::size_t f = 0; f < x.frames; ++f)
                    for (std::size_t i = begin; i < end; ++i) {
                        if (f == 0 && i + 1 < ahead)
                            x.models[i + 1].prefetch();
                        (*x.beforeEach)(i, x.models[i]);
                        x.models[i].simulate(x.dt);
                    }
            },
            &context);
    }

    // Aircraft per block of simulateFrames: a block stays well inside any L2
    // (bench/README.md, "The fleet's constants").
    static constexpr std::size_t kFrameBlock = 32;

    // Aircraft per thread from which each one's successor is prefetched while
    // it flies: about what fills a 1 MiB L2 (bench/README.md). A smaller share
    // stays in cache from frame to frame, where the prefetch would only cost
    // its instructions.
    static constexpr std::size_t kPrefetchFrom = 256;

    // Aircraft per thread up to which the array calls other than simulate
    // run on the calling thread (see the header comment).
    static constexpr std::size_t kArrayCallsOnCaller = 256;

    // The most threads the C and Python interfaces take for a fleet (a larger
    // count is refused there), as the example host's --threads: far beyond
    // any machine's cores, and low enough that a mistyped count does not try
    // to start a million threads.
    static constexpr unsigned kMaxThreads = 1024;

    // Read-back into out: positions (n x 3, m, body origin, world axes),
    // velocities (n x 3, m/s, world axes), attitudes (n x 3: yaw, pitch,
    // roll, rad, as getYaw, getPitch, getRoll).
    void positions(double* out) const;
    void velocities(double* out) const;
    void attitudes(double* out) const;

    // The snapshot of every aircraft, in order, in one block of bytes (see
    // Tobrin/State.h and docs/state-format.md), and the fleet made again from
    // one: restoreState takes only a snapshot of a fleet of the same kind and
    // size, and throws StateError (leaving every aircraft as it was)
    // otherwise. An aircraft whose record in the snapshot has other parts
    // gets them rebuilt; where none has, nothing is allocated. Threads are
    // not part of a fleet's state: a fleet restored and stepped on another
    // thread count flies the same bits. Nor are the pilots of a
    // HelicopterFleet or AerodyneFleet: a snapshot holds the aircraft, and
    // a host that flies them with the fleet's pilots gives the pilots their
    // goals again after a restore.
    std::vector<std::uint8_t> saveState() const;
    // The same into a buffer of the caller's, as Tobrin::saveState does for
    // a model: returns the size, writes only if capacity holds it all.
    std::size_t saveState(std::uint8_t* buffer, std::size_t capacity) const;
    void restoreState(const std::uint8_t* data, std::size_t size);

    // Starts the threads that the next calls run on, as simulate(dt, threads)
    // does, without a step: for a host that wants its first array calls
    // spread too, or the threads started before it times the steps.
    void setThreads(unsigned threads);
    // Threads of the latest simulate or setThreads (1 before either).
    unsigned threads() const;

protected:
    ModelFleet();

    // The derived fleets fill models_ in their constructors; it is never
    // resized afterwards.
    std::vector<Model> models_;

    // Calls f(i, model(i)) for every aircraft, each share on its thread. It is
    // const so that the read-backs can use it; it hands f a model it may
    // change, which only the non-const calls do.
    template <class F>
    void each(F f) const {
        const Busy busy(*this);
        if (models_.size() <= kArrayCallsOnCaller * threads()) {
            Model* models = const_cast<Model*>(models_.data());
            for (std::size_t i = 0; i < models_.size(); ++i)
                f(i, models[i]);
            return;
        }
        forEachShare(
            [](void* context, Model* models, std::size_t begin, std::size_t end) {
                F& fn = *static_cast<F*>(context);
                for (std::size_t i = begin; i < end; ++i)
                    fn(i, models[i]);
            },
            &f);
    }

    // Calls share(context, models, begin, end) for every share, each on its
    // thread: aircraft begin..end-1.
    using Share = void (*)(void* context, Model* models, std::size_t begin, std::size_t end);
    void forEachShare(Share share, void* context) const;
    // Calls block(context, begin, end) once for every block of kFrameBlock
    // aircraft of every share (the last of a share shorter): on the share's
    // thread while the threads keep pace, on another that has run out of
    // work otherwise (see WorkerPool::runBlocks).
    using Block = void (*)(void* context, std::size_t begin, std::size_t end);
    void forEachBlock(Block block, void* context);

    // Holds the fleet for one call (see "One call at a time" above).
    class Busy {
    public:
        explicit Busy(const ModelFleet& fleet) : fleet_(fleet) { fleet.enter(); }
        ~Busy() { fleet_.busy_.store(false, std::memory_order_release); }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        const ModelFleet& fleet_;
    };

private:
    // Marks the fleet busy, or throws std::logic_error if a call already runs.
    void enter() const;
    // setThreads for a call that already holds the fleet.
    void startThreads(unsigned threads);

    // initHotStart or initColdStart of a model (both take position, yaw, velocity).
    using StartCall = void (Model::*)(const Math::Vector<3, double>&, float, const Math::Vector<3, double>&);
    void initEach(StartCall start, const double* positions, const double* yaws, const double* velocities);

    std::unique_ptr<detail::WorkerPool> pool_;  // null: everything on the calling thread
    mutable std::atomic<bool> busy_{false};     // a call runs
};

extern template class ModelFleet<AIAerodyneFM>;
extern template class ModelFleet<AIHelicopterFM>;

}  // namespace Tobrin
}  // namespace Karvex
