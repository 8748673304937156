// The fleet runner: N helicopters hovering 5 m over level ground, spread over
// T threads. Each thread builds and flies its own share of the fleet as a host
// would, frame by frame at 60 Hz: the height hold sets the collective, the
// model runs its steps, the ground is reported. A model lives on one thread
// only; sAtmosphere (the built-in standard atmosphere) is shared and only read.
//
// Every helicopter is a copy of one that was lifted off and settled into the
// hover, moved to a spot of its own on a grid 30 m apart; copies are deep and
// cheap, so the set-up costs little next to the flight.
//
// CPU time is measured on each thread (CLOCK_THREAD_CPUTIME_ID) and summed;
// wall time from the moment all threads start flying until the last is done.
#include "FleetApi.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "Tobrin/AIHelicopterFM.h"
#include "common/Scenarios.h"

using Karvex::Tobrin::AIHelicopterFM;
using Karvex::Tobrin::AIHelicopterInit;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kSpacing = 30.0;  // m between neighbours on the grid
// Helicopters per thread from which the next one's memory is asked for ahead:
// about 3.3 kB each, 256 of them fill a 1 MiB L2.
constexpr int kPrefetchFrom = 256;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double wallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Share {
    int first = 0;            // index of the first helicopter of this thread
    int count = 0;            // helicopters of this thread
    double cpuSeconds = 0.0;  // CPU time of the flight
    int stillHovering = 0;    // helicopters in the hover band at the end
};

// Start line: every thread builds its share, then all fly together.
class StartLine {
public:
    explicit StartLine(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(m_);
        if (--waiting_ == 0) {
            start_ = wallSeconds();
            cv_.notify_all();
        } else {
            cv_.wait(lock, [this] { return waiting_ == 0; });
        }
    }
    double startTime() const { return start_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waiting_;
    double start_ = 0.0;
};

void flyShare(const AIHelicopterFM& master, const TobrinTest::HeightHold& masterHold, int columns, double seconds,
              StartLine& line, Share& share) {
    std::vector<AIHelicopterFM> fleet;
    std::vector<TobrinTest::HeightHold> holds(std::size_t(share.count), masterHold);
    fleet.reserve(std::size_t(share.count));
    const Vec p = master.getPosition();
    const Vec v = master.getVelocity_w();
    const float yaw = float(master.getYaw()), pitch = float(master.getPitch()), roll = float(master.getRoll());
    for (int i = 0; i < share.count; ++i) {
        const int k = share.first + i;
        fleet.emplace_back(master);
        fleet.back().setPositionState(Vec(p.x + kSpacing * (k % columns), p.y, p.z + kSpacing * (k / columns)), v, yaw,
                                      pitch, roll);
    }

    line.arriveAndWait();
    const double frame = TobrinTest::kHostFrame;
    const int frames = int(seconds / frame + 0.5);
    const double cpu0 = threadCpuSeconds();
    // A share larger than the core's own caches streams from memory every
    // frame: ask for the next helicopter while this one flies.
    const bool prefetch = share.count > kPrefetchFrom;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < share.count; ++i) {
            AIHelicopterFM& h = fleet[std::size_t(i)];
            if (prefetch && i + 1 < share.count)
                fleet[std::size_t(i) + 1].prefetch();
            holds[std::size_t(i)].apply(h, frame);
            h.simulate(frame);
            TobrinTest::levelGround(h);
        }
    }
    share.cpuSeconds = threadCpuSeconds() - cpu0;

    for (const AIHelicopterFM& h : fleet) {
        const double y = h.getPosition().y;
        if (y > 3.0 && y < 10.0 && h.getStrutCompression(1) == 0.0)
            ++share.stillHovering;
    }
}

}  // namespace

int TobrinSim::runFleet(const TobrinSim::FleetOptions& o) {
    if (o.aircraft <= 0 || !(o.seconds > 0.0) || o.threads < 0) {
        std::fprintf(stderr, "fleet: needs at least one aircraft, a positive time and threads >= 0\n");
        return 2;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = std::min(o.aircraft, o.threads > 0 ? o.threads : int(cores));

    // One helicopter lifted off and settled in the hover: the fleet's pattern.
    AIHelicopterInit r;
    AIHelicopterFM master(r);
    const TobrinTest::HeightHold hold = TobrinTest::setUpHover(master, r);

    std::vector<Share> shares(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        shares[std::size_t(t)].first = int(std::int64_t(o.aircraft) * t / threads);
        shares[std::size_t(t)].count = int(std::int64_t(o.aircraft) * (t + 1) / threads) - shares[std::size_t(t)].first;
    }
    const int columns = int(std::ceil(std::sqrt(double(o.aircraft))));

    StartLine line(threads);
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(threads));
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(flyShare, std::cref(master), std::cref(hold), columns, o.seconds, std::ref(line),
                             std::ref(shares[std::size_t(t)]));
    for (std::thread& w : workers)
        w.join();
    const double wall = wallSeconds() - line.startTime();

    double cpu = 0.0, cpuMax = 0.0, cpuMin = 1e300;
    int hovering = 0;
    for (const Share& s : shares) {
        cpu += s.cpuSeconds;
        cpuMax = std::max(cpuMax, s.cpuSeconds);
        cpuMin = std::min(cpuMin, s.cpuSeconds);
        hovering += s.stillHovering;
    }
    const double aircraftSeconds = double(o.aircraft) * o.seconds;
    const double perCpu = cpu > 0.0 ? aircraftSeconds / cpu : 0.0;

    if (!o.quiet) {
        std::printf(
            "fleet: %d helicopters hovering 5 m over the ground, %.1f s at 60 frames/s, %d threads (%u cores)\n",
            o.aircraft, o.seconds, threads, cores);
        std::printf("wall time: %.3f s (%.2f x real time), %.0f aircraft-seconds per wall-second\n", wall,
                    o.seconds / wall, aircraftSeconds / wall);
        std::printf("CPU time: %.3f s over all threads (per thread %.3f to %.3f s)\n", cpu, cpuMin, cpuMax);
        std::printf("CPU per simulated helicopter-second: %.2f us\n", cpu > 0.0 ? 1e6 * cpu / aircraftSeconds : 0.0);
        std::printf("still hovering at the end: %d of %d\n", hovering, o.aircraft);
    }
    std::printf("helicopters one core keeps in real time: %.0f\n", std::floor(perCpu));
    std::printf("aircraft-seconds per CPU-second: %.1f\n", perCpu);
    return hovering == o.aircraft ? 0 : 1;
}
