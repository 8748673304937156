// The fleets' threads: a fixed set of workers that are started once and then
// handed one job after another, each job split into as many shares as there
// are threads. Share 0 runs on the calling thread, share s on worker s, so a
// share (and the aircraft in it) stays on one thread from job to job.
//
// Internal to the library (not installed). A worker that has finished its
// share watches for the next job for a short while (kSpin) and then sleeps
// on a condition variable; the caller waits for the workers the same way.
// Jobs that follow each other closely (a host setting the controls, the
// ground, then stepping) are thus picked up at once, without waking threads
// through the scheduler, which on a busy machine costs up to a millisecond;
// and between a real-time host's frames the workers sleep and cost nothing.
// Handing over a job allocates nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace Karvex {
namespace Tobrin {
namespace detail {

class WorkerPool {
public:
    // One share of a job: job(context, share) for share 0..threads()-1.
    using Job = void (*)(void* context, unsigned share);

    // How long a thread watches for work before it sleeps.
    static constexpr std::chrono::microseconds kSpin{20};

    // Starts threads - 1 workers (threads >= 1). Fails with std::system_error
    // when a thread cannot be started; the ones already started are stopped.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threads() const { return unsigned(workers_.size()) + 1; }

    // Runs every share and returns when all are done. Not for two callers at
    // once. The first exception a share throws is rethrown here once every
    // share has ended; the rest of that share is skipped.
    void run(Job job, void* context);

private:
    void work(unsigned share);
    void stopWorkers();

    std::vector<std::thread> workers_;
    // The job, written by the caller before it moves generation_ on and read
    // by the workers after they see it move.
    Job job_ = nullptr;
    void* context_ = nullptr;
    std::atomic<std::uint64_t> generation_{0};  // counts jobs; moved on under mutex_
    std::atomic<unsigned> pending_{0};          // worker shares of the current job still running
    std::atomic<bool> stop_{false};             // set under mutex_
    std::mutex mutex_;
    std::condition_variable wake_;  // sleeping workers: a new job or the stop
    std::condition_variable done_;  // the sleeping caller: the last share has ended
    std::exception_ptr error_;      // the first a worker's share threw; under mutex_
};

}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
