#include "Tobrin/WorkerPool.h"

namespace Karvex {
namespace Tobrin {
namespace detail {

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
        stop_ = true;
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        pending_ = unsigned(workers_.size());
        error_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();

    std::exception_ptr mine;
    try {
        job(context, 0);
    } catch (...) {
        mine = std::current_exception();
    }

    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    if (!mine)
        mine = error_;
    error_ = nullptr;
    lock.unlock();
    if (mine)
        std::rethrow_exception(mine);
}

void WorkerPool::work(unsigned share) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        const Job job = job_;
        void* const context = context_;
        lock.unlock();

        std::exception_ptr error;
        try {
            job(context, share);
        } catch (...) {
            error = std::current_exception();
        }

        lock.lock();
        if (error && !error_)
            error_ = error;
        if (--pending_ == 0)
            done_.notify_one();
    }
}

}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
