#include "Tobrin/ModelFleet.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include "WorkerPool.h"

namespace Karvex {
namespace Tobrin {

namespace {

using Vec = Math::Vector<3, double>;

Vec vectorAt(const double* a, std::size_t i, const Vec& otherwise) {
    return a ? Vec(a[3 * i], a[3 * i + 1], a[3 * i + 2]) : otherwise;
}

void store(double* out, std::size_t i, const Vec& v) {
    out[3 * i] = v.x;
    out[3 * i + 1] = v.y;
    out[3 * i + 2] = v.z;
}

}  // namespace

template <class Model>
ModelFleet<Model>::ModelFleet() = default;
// The busy flag stays with each fleet: a moved fleet is one no call runs on.
template <class Model>
ModelFleet<Model>::ModelFleet(ModelFleet&& other) noexcept
    : models_(std::move(other.models_)), pool_(std::move(other.pool_)) {}
template <class Model>
ModelFleet<Model>& ModelFleet<Model>::operator=(ModelFleet&& other) noexcept {
    models_ = std::move(other.models_);
    pool_ = std::move(other.pool_);
    return *this;
}
template <class Model>
ModelFleet<Model>::~ModelFleet() = default;

template <class Model>
void ModelFleet<Model>::enter() const {
    if (busy_.exchange(true, std::memory_order_acquire))
        throw std::logic_error(
            "fleet call refused: another call on this fleet is running (from simulate's callback, or from another "
            "thread)");
}

template <class Model>
unsigned ModelFleet<Model>::threads() const {
    return pool_ ? pool_->threads() : 1u;
}

template <class Model>
void ModelFleet<Model>::setThreads(unsigned threads) {
    const Busy busy(*this);
    startThreads(threads);
}

template <class Model>
void ModelFleet<Model>::startThreads(unsigned threads) {
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t n = models_.size();
    if (threads > n)
        threads = unsigned(std::max<std::size_t>(n, 1));
    if (threads == this->threads())
        return;
    pool_.reset();  // the old workers end before new ones start
    if (threads > 1)
        pool_.reset(new detail::WorkerPool(threads));
}

template <class Model>
void ModelFleet<Model>::forEachShare(Share share, void* context) const {
    struct Job {
        Share share;
        void* context;
        Model* models;
        std::size_t n;
        unsigned shares;
    };
    Job job{share, context, const_cast<Model*>(models_.data()), models_.size(), threads()};
    auto run = [](void* j, unsigned s) {
        const Job& jb = *static_cast<const Job*>(j);
        jb.share(jb.context, jb.models, detail::WorkerPool::shareBegin(jb.n, s, jb.shares),
                 detail::WorkerPool::shareBegin(jb.n, s + 1, jb.shares));
    };
    if (pool_)
        pool_->run(run, &job);
    else
        run(&job, 0);
}

template <class Model>
void ModelFleet<Model>::forEachBlock(Block block, void* context) {
    if (pool_) {
        pool_->runBlocks(block, context, models_.size(), kFrameBlock);
        return;
    }
    for (std::size_t b = 0; b < models_.size(); b += kFrameBlock)
        block(context, b, std::min(models_.size(), b + kFrameBlock));
}

template <class Model>
void ModelFleet<Model>::simulate(double dt, unsigned threads) {
    simulateFrames(dt, 1, threads, [](std::size_t, Model&) {});
}

template <class Model>
void ModelFleet<Model>::setFuel(const double* kg) {
    if (kg)
        each([kg](std::size_t i, Model& m) { m.setFuel(kg[i]); });
}

template <class Model>
void ModelFleet<Model>::initHotStart(const double* positions, const double* yaws, const double* velocities) {
    initEach(&Model::initHotStart, positions, yaws, velocities);
}

template <class Model>
void ModelFleet<Model>::initColdStart(const double* positions, const double* yaws, const double* velocities) {
    initEach(&Model::initColdStart, positions, yaws, velocities);
}

template <class Model>
void ModelFleet<Model>::initEach(StartCall start, const double* positions, const double* yaws,
                                 const double* velocities) {
    each([=](std::size_t i, Model& m) {
        (m.*start)(vectorAt(positions, i, m.getPosition()), yaws ? float(yaws[i]) : 0.0f,
                   vectorAt(velocities, i, Vec()));
    });
}

template <class Model>
void ModelFleet<Model>::setControls(const double* stickX, const double* stickZ, const double* rudder,
                                    const double* throttle) {
    each([=](std::size_t i, Model& m) {
        if (stickX)
            m.setStickX(stickX[i]);
        if (stickZ)
            m.setStickZ(stickZ[i]);
        if (rudder)
            m.setRudder(rudder[i]);
        if (throttle)
            m.setThrottle(throttle[i]);
    });
}

template <class Model>
void ModelFleet<Model>::setSurface(const double* heights, const double* normals, const double* velocities) {
    each([=](std::size_t i, Model& m) {
        m.setSurfaceProp(heights ? heights[i] : 0.0, vectorAt(normals, i, Vec(0.0, 1.0, 0.0)),
                         vectorAt(velocities, i, Vec()), Vec(), 0.0f, 0.0f);
    });
}

template <class Model>
void ModelFleet<Model>::positions(double* out) const {
    each([out](std::size_t i, const Model& m) { store(out, i, m.getPosition()); });
}

template <class Model>
void ModelFleet<Model>::velocities(double* out) const {
    each([out](std::size_t i, const Model& m) { store(out, i, m.getVelocity_w()); });
}

template <class Model>
void ModelFleet<Model>::attitudes(double* out) const {
    // One state for the three angles: the values getYaw, getPitch and getRoll give.
    each([out](std::size_t i, const Model& m) {
        const DynamicState s = m.getDynamicBody()->getDynamicState();
        store(out, i, Vec(double(s.yaw), double(s.pitch), double(s.roll)));
    });
}

template class ModelFleet<AIAerodyneFM>;
template class ModelFleet<AIHelicopterFM>;

}  // namespace Tobrin
}  // namespace Karvex
