/*
 * Applies single-model calls to a whole array of aircraft, spread over a pool of threads. Each
 * array call packs its pointers into a local object and hands forEach a captureless lambda, which
 * casts the context back and picks out the values of aircraft i. forEach cuts the index range into
 * contiguous shares and returns only when they have all ended, so those locals outlive their use.
 * Only the stepping call changes the number of threads; the others run on the pool it left behind.
 */
#include "Tobrin/ModelFleet.h"

#include <algorithm>
#include <thread>

#include "Tobrin/WorkerPool.h"

namespace Karvex {
namespace Tobrin {

namespace {

using Vec = Math::Vector<3, double>;

// The fallback stands in for a null array as a whole; there is no way to leave out a single
// aircraft.
Vec vectorAt(const double* a, std::size_t i, const Vec& otherwise) {
    return a ? Vec(a[3 * i], a[3 * i + 1], a[3 * i + 2]) : otherwise;
}

void store(double* out, std::size_t i, const Vec& v) {
    out[3 * i] = v.x;
    out[3 * i + 1] = v.y;
    out[3 * i + 2] = v.z;
}

}  // namespace

// The special members are defaulted here because the header only forward-declares WorkerPool, and
// unique_ptr needs the complete type to delete it.
template <class Model>
ModelFleet<Model>::ModelFleet() = default;
// A move passes on the pointer to the pool, not the pool itself, so the address its workers run on
// stays valid.
template <class Model>
ModelFleet<Model>::ModelFleet(ModelFleet&&) noexcept = default;
template <class Model>
ModelFleet<Model>& ModelFleet<Model>::operator=(ModelFleet&&) noexcept = default;
template <class Model>
ModelFleet<Model>::~ModelFleet() = default;

template <class Model>
unsigned ModelFleet<Model>::threads() const {
    return pool_ ? pool_->threads() : 1u;
}

template <class Model>
void ModelFleet<Model>::resize(unsigned threads) {
    // hardware_concurrency may return 0 when the count is unknown, hence the lower limit of 1.
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t n = models_.size();
    // Clamping comes before the comparison with the current count: 3 aircraft with 8 threads
    // requested give 3 each frame, and the pool is kept instead of being rebuilt. An empty fleet
    // gives 1.
    if (threads > n)
        threads = unsigned(std::max<std::size_t>(n, 1));
    if (threads == this->threads())
        return;
    pool_.reset();  // the old workers end before new ones start
    // If starting the workers throws, pool_ is already null, so the fleet stays usable on the
    // calling thread.
    if (threads > 1)
        pool_.reset(new detail::WorkerPool(threads));
}

template <class Model>
void ModelFleet<Model>::forEach(PerAircraft fn, void* context) const {
    struct Job {
        std::vector<Model>* models;
        PerAircraft fn;
        void* context;
        unsigned shares;
    };
    // The const_cast lets the const read-back calls share this path; their callbacks must
    // therefore not modify the model they are given.
    Job job{const_cast<std::vector<Model>*>(&models_), fn, context, threads()};
    auto share = [](void* j, unsigned s) {
        const Job& jb = *static_cast<Job*>(j);
        const std::size_t n = jb.models->size();
        // A share starts where the previous one ends, by the same rounded-down formula, so none
        // overlap or leave a gap. 10 aircraft in 4 shares split at 0, 2, 5, 7 and 10.
        const std::size_t end = s + 1 == jb.shares ? n : n * (s + 1) / jb.shares;
        for (std::size_t i = n * s / jb.shares; i < end; ++i)
            jb.fn(jb.context, i, (*jb.models)[i]);
    };
    if (pool_)
        pool_->run(share, &job);
    else
        share(&job, 0);
}

// Aircraft per thread from which each one's successor is prefetched while it
// flies: a helicopter and its parts take about 3.3 kB, and 256 of them fill a
// 1 MiB L2. A smaller share stays in cache from frame to frame, where the
// prefetch would only cost its instructions.
constexpr std::size_t kPrefetchFrom = 256;

template <class Model>
void ModelFleet<Model>::simulate(double dt, unsigned threads) {
    simulateEach(dt, threads, nullptr, nullptr);
}

template <class Model>
void ModelFleet<Model>::simulateEach(double dt, unsigned threads, PerAircraft beforeEach, void* context) {
    // Must come first, since the prefetch test below divides by the new thread count. With 4
    // threads, 2000 aircraft give 500 each and prefetch; 1024 give exactly 256 and do not.
    resize(threads);
    struct Args {
        double dt;
        PerAircraft beforeEach;
        void* context;
        Model* models;
        std::size_t prefetchBelow;  // i + 1 below this: prefetch aircraft i + 1 (0: never)
    } args{dt, beforeEach, context, models_.data(),
           models_.size() / this->threads() > kPrefetchFrom ? models_.size() : 0};
    forEach(
        [](void* c, std::size_t i, Model& m) {
            const Args& a = *static_cast<const Args*>(c);
            // The next aircraft may belong to the next share: a prefetch
            // only reads, and once per frame at a share's end costs nothing.
            if (i + 1 < a.prefetchBelow)
                a.models[i + 1].prefetch();
            // Runs before the step, so controls or ground set by the callback already act in this
            // frame.
            if (a.beforeEach)
                a.beforeEach(a.context, i, m);
            m.simulate(a.dt);
        },
        &args);
}

template <class Model>
void ModelFleet<Model>::setFuel(const double* kg) {
    if (!kg)
        return;
    // The cast only fits the pointer through the void* context; the lambda turns it back to const
    // and never writes.
    forEach([](void* c, std::size_t i, Model& m) { m.setFuel(static_cast<const double*>(c)[i]); },
            const_cast<double*>(kg));
}

namespace {
struct StartArrays {
    const double* positions;
    const double* yaws;
    const double* velocities;
};
}  // namespace

template <class Model>
void ModelFleet<Model>::initHotStart(const double* positions, const double* yaws, const double* velocities) {
    StartArrays a{positions, yaws, velocities};
    forEach(
        [](void* c, std::size_t i, Model& m) {
            const StartArrays& s = *static_cast<const StartArrays*>(c);
            // With no positions given, each aircraft is restarted at its own current position.
            m.initHotStart(vectorAt(s.positions, i, m.getPosition()), s.yaws ? float(s.yaws[i]) : 0.0f,
                           vectorAt(s.velocities, i, Vec()));
        },
        &a);
}

template <class Model>
void ModelFleet<Model>::initColdStart(const double* positions, const double* yaws, const double* velocities) {
    StartArrays a{positions, yaws, velocities};
    forEach(
        [](void* c, std::size_t i, Model& m) {
            const StartArrays& s = *static_cast<const StartArrays*>(c);
            m.initColdStart(vectorAt(s.positions, i, m.getPosition()), s.yaws ? float(s.yaws[i]) : 0.0f,
                            vectorAt(s.velocities, i, Vec()));
        },
        &a);
}

template <class Model>
void ModelFleet<Model>::setControls(const double* stickX, const double* stickZ, const double* rudder,
                                    const double* throttle) {
    // The order here must match the indices 0 to 3 used in the lambda.
    const double* a[4] = {stickX, stickZ, rudder, throttle};
    forEach(
        [](void* c, std::size_t i, Model& m) {
            const double* const* s = static_cast<const double* const*>(c);
            if (s[0])
                m.setStickX(s[0][i]);
            if (s[1])
                m.setStickZ(s[1][i]);
            if (s[2])
                m.setRudder(s[2][i]);
            if (s[3])
                m.setThrottle(s[3][i]);
        },
        a);
}

template <class Model>
void ModelFleet<Model>::setSurface(const double* heights, const double* normals, const double* velocities) {
    const double* a[3] = {heights, normals, velocities};
    forEach(
        [](void* c, std::size_t i, Model& m) {
            const double* const* s = static_cast<const double* const*>(c);
            // Unlike the controls, a null array overwrites: passing heights alone puts back level,
            // still ground.
            m.setSurfaceProp(s[0] ? s[0][i] : 0.0, vectorAt(s[1], i, Vec(0.0, 1.0, 0.0)), vectorAt(s[2], i, Vec()),
                             Vec(), 0.0f, 0.0f);
        },
        a);
}

template <class Model>
void ModelFleet<Model>::positions(double* out) const {
    // Aircraft i writes only elements 3i to 3i+2, so the shares need no lock on out.
    forEach([](void* c, std::size_t i, Model& m) { store(static_cast<double*>(c), i, m.getPosition()); }, out);
}

template <class Model>
void ModelFleet<Model>::velocities(double* out) const {
    forEach([](void* c, std::size_t i, Model& m) { store(static_cast<double*>(c), i, m.getVelocity_w()); }, out);
}

template <class Model>
void ModelFleet<Model>::attitudes(double* out) const {
    // One state for the three angles: the values getYaw, getPitch and getRoll give.
    forEach(
        [](void* c, std::size_t i, Model& m) {
            const DynamicState s = m.getDynamicBody()->getDynamicState();
            store(static_cast<double*>(c), i, Vec(double(s.yaw), double(s.pitch), double(s.roll)));
        },
        out);
}

// The member definitions are visible only in this source file, so a further model type needs a
// line here and a matching extern one in the header.
template class ModelFleet<AIAerodyneFM>;
template class ModelFleet<AIHelicopterFM>;

}  // namespace Tobrin
}  // namespace Karvex
