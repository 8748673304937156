#include "WorkerPool.h"

#include <algorithm>

namespace Karvex {
namespace Tobrin {
namespace detail {

namespace {

// Watches for ready() for kSpin; false when it did not come.
template <class Ready>
bool spinUntil(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + WorkerPool::kSpin;
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
        if (i % 64 == 0) {
            if (std::chrono::steady_clock::now() > until)
                return ready();
            std::this_thread::yield();
        }
    }
}

}  // namespace

WorkerPool::WorkerPool(unsigned threads) : claims_(new Claim[threads > 1 ? threads : 1]) {
    const unsigned n = threads > 1 ? threads - 1 : 0;
    workers_.reserve(n);
    try {
        for (unsigned s = 1; s <= n; ++s)
            workers_.emplace_back(&WorkerPool::work, this, s);
    } catch (...) {
        stopWorkers();
        throw;
    }
}

WorkerPool::~WorkerPool() { stopWorkers(); }

void WorkerPool::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

void WorkerPool::run(Job job, void* context) {
    if (workers_.empty()) {
        job(context, 0);
        return;
    }
    // Every worker is done with the previous job: they may be handed the next.
    job_ = job;
    context_ = context;
    pending_.store(unsigned(workers_.size()));
    {
        // Under the lock, so that a worker about to sleep either sees the new
        // job or is asleep when the notification comes.
        std::lock_guard<std::mutex> lock(mutex_);
        generation_.fetch_add(1);
    }
    wake_.notify_all();

    std::exception_ptr mine;
    try {
        job(context, 0);
    } catch (...) {
        mine = std::current_exception();
    }

    auto done = [this] { return pending_.load() == 0; };
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (!spinUntil(done)) {
        lock.lock();
        done_.wait(lock, done);
    } else {
        lock.lock();  // for error_
    }
    if (!mine)
        mine = error_;
    error_ = nullptr;
    lock.unlock();
    if (mine)
        std::rethrow_exception(mine);
}

struct WorkerPool::Blocks {
    WorkerPool* pool;
    BlockJob job;
    void* context;
    std::size_t items, blockSize;
    unsigned shares;

    std::size_t begin(unsigned s) const { return shareBegin(items, s, shares); }
    std::size_t end(unsigned s) const { return shareBegin(items, s + 1, shares); }
    std::uint32_t count(unsigned s) const { return std::uint32_t((end(s) - begin(s) + blockSize - 1) / blockSize); }
};

namespace {

constexpr std::uint64_t pack(std::uint32_t next, std::uint32_t last) { return std::uint64_t(last) << 32 | next; }
constexpr std::uint32_t nextOf(std::uint64_t c) { return std::uint32_t(c); }
constexpr std::uint32_t lastOf(std::uint64_t c) { return std::uint32_t(c >> 32); }

}  // namespace

void WorkerPool::runBlocks(BlockJob job, void* context, std::size_t items, std::size_t blockSize) {
    Blocks b{this, job, context, items, blockSize, threads()};
    for (unsigned s = 0; s < b.shares; ++s)
        claims_[s].blocks.store(pack(0, b.count(s)), std::memory_order_relaxed);
    abandoned_.store(false, std::memory_order_relaxed);
    // run() publishes these stores to the workers with the job.
    run(
        [](void* c, unsigned share) {
            const Blocks& blocks = *static_cast<const Blocks*>(c);
            blocks.pool->takeBlocks(blocks, share);
        },
        &b);
}

void WorkerPool::takeBlocks(const Blocks& b, unsigned share) {
    auto runBlock = [&](unsigned s, std::uint32_t k) {
        const std::size_t first = b.begin(s) + std::size_t(k) * b.blockSize;
        const std::size_t last = std::min(b.end(s), first + b.blockSize);
        try {
            b.job(b.context, first, last);
        } catch (...) {
            abandoned_.store(true);
            throw;
        }
    };
    // Its own blocks from the front, then the others' from their ends, the
    // nearest shares first; a compare-exchange makes each block one thread's.
    for (unsigned d = 0; d < b.shares; ++d) {
        const unsigned s = (share + d) % b.shares;
        std::atomic<std::uint64_t>& claim = claims_[s].blocks;
        std::uint64_t c = claim.load();
        while (nextOf(c) < lastOf(c) && !abandoned_.load(std::memory_order_relaxed)) {
            const bool own = d == 0;
            const std::uint64_t taken = own ? pack(nextOf(c) + 1, lastOf(c)) : pack(nextOf(c), lastOf(c) - 1);
            if (claim.compare_exchange_weak(c, taken)) {
                runBlock(s, own ? nextOf(c) : lastOf(c) - 1);
                c = claim.load();
            }
        }
    }
}

void WorkerPool::work(unsigned share) {
    std::uint64_t seen = 0;
    for (;;) {
        auto ready = [&] { return generation_.load() != seen || stop_.load(); };
        if (!spinUntil(ready)) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, ready);
        }
        if (stop_.load())
            return;
        seen = generation_.load();

        try {
            job_(context_, share);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_)
                error_ = std::current_exception();
        }
        if (pending_.fetch_sub(1) == 1) {
            // The caller may be asleep: notify under the lock it checks under.
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
}

}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
