// The fleets' threads: a fixed set of workers that are started once and then
// handed one job after another, each job split into as many shares as there
// are threads. Share 0 runs on the calling thread, share s on worker s, so a
// share (and the aircraft in it) stays on one thread from job to job.
//
// Internal to the library (not installed). Idle workers sleep on a condition
// variable: they cost no CPU between jobs, so the CPU time of a process that
// runs a fleet is the work it did plus the hand-over. Handing over a job
// allocates nothing.
#pragma once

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

    std::mutex mutex_;
    std::condition_variable wake_;  // workers: a new job or the stop
    std::condition_variable done_;  // caller: the last share has ended
    std::vector<std::thread> workers_;
    Job job_ = nullptr;
    void* context_ = nullptr;
    std::uint64_t generation_ = 0;  // counts jobs; a worker runs each one once
    unsigned pending_ = 0;          // worker shares of the current job still running
    bool stop_ = false;
    std::exception_ptr error_;
};

}  // namespace detail
}  // namespace Tobrin
}  // namespace Karvex
