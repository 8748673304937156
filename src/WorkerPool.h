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
//
// A job of many blocks (runBlocks) balances itself: each thread first takes
// its own share's blocks in order, then, while any are left, the blocks of
// the other shares from their ends. A share keeps its thread as long as the
// threads keep pace, and a thread that the machine slows down (another job
// on its core, a hypervisor taking the core away) no longer holds the whole
// job up by its share.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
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

    // The first of `items` items in share s of `shares`: shares differ by one
    // item at most, and share s ends where share s + 1 begins.
    static std::size_t shareBegin(std::size_t items, unsigned s, unsigned shares) { return items * s / shares; }

    // Runs every share and returns when all are done. Not for two callers at
    // once. The first exception a share throws is rethrown here once every
    // share has ended; the rest of that share is skipped.
    void run(Job job, void* context);

    // Items begin..end-1 of a job of many blocks.
    using BlockJob = void (*)(void* context, std::size_t begin, std::size_t end);
    // Runs job once on every block of `items` items: share s is items s*n/T
    // up to (s+1)*n/T (as for run), cut into blocks of blockSize (the last one
    // shorter). Each block runs exactly once, on its share's thread unless
    // that thread is still busy when another has run out of blocks. Once a
    // block throws, no further block begins; the first exception is rethrown
    // here once every thread has stopped.
    void runBlocks(BlockJob job, void* context, std::size_t items, std::size_t blockSize);

private:
    void work(unsigned share);
    void stopWorkers();

    struct Blocks;
    void takeBlocks(const Blocks& b, unsigned share);

    // The blocks of share s not yet taken by runBlocks: those from the low 32
    // bits (the next one its own thread takes) up to the high 32 bits (one
    // past the next one another thread takes). On lines of their own, since
    // every thread takes from its own all the time.
    struct alignas(64) Claim {
        std::atomic<std::uint64_t> blocks{0};
    };
    std::unique_ptr<Claim[]> claims_;
    std::atomic<bool> abandoned_{false};  // a block threw: begin no more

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
