#include "Tobrin/WorkerPool.h"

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

WorkerPool::WorkerPool(unsigned threads) {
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
