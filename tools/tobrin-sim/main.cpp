// tobrin-sim: the example host. Flies the library's models through named
// scenarios at a host frame rate, prints what happens, and writes telemetry
// (CSV) and a picture of the run (gnuplot).
//
// Exit status: 0 the run passed its checks; 1 the physics went wrong or an
// outcome check failed; 2 bad arguments; 3 an output file could not be
// written or gnuplot is missing.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "FleetApi.h"
#include "Plot.h"
#include "Scenario.h"
#include "Telemetry.h"
#include "Viewers.h"

using namespace TobrinSim;

namespace {

enum Exit { kPassed = 0, kFailed = 1, kUsage = 2, kOutput = 3 };

void usage(std::FILE* f) {
    std::fprintf(f,
                 "usage: tobrin-sim [SCENARIO] [--rate HZ] [--quiet] [--csv FILE [--every N]] [--plot FILE.png]\n"
                 "       tobrin-sim fleet [N] [--seconds S] [--threads T] [--quiet]\n"
                 "\n"
                 "Scenarios:\n");
    for (const ScenarioInfo& s : scenarios())
        std::fprintf(f, "  %-13s %s%s\n", s.name, s.summary,
                     std::strcmp(s.name, "ground-start") == 0 ? " (default)" : "");
    std::fprintf(f,
                 "  %-13s N helicopters (default 1000) hover near the ground side by side; prints how many\n"
                 "  %-13s aircraft one core keeps in real time\n"
                 "\n"
                 "Options:\n"
                 "  --rate HZ       host frame rate, 10 to 10000 (default 60)\n"
                 "  --quiet         no progress lines while the scenario runs\n"
                 "  --csv FILE      write every host frame to FILE (a header names each column and its unit)\n"
                 "  --every N       with --csv: every Nth frame only\n"
                 "  --plot FILE.png draw the run with gnuplot (1600x1200 PNG)\n"
                 "  --seconds S     fleet: simulated seconds to time (default 10)\n"
                 "  --threads T     fleet: worker threads, 0 one per core (default 0)\n"
                 "  -h, --help      this text\n"
                 "\n"
                 "Exit status: 0 passed; 1 the physics went wrong or an outcome check failed;\n"
                 "2 bad arguments; 3 an output file could not be written or gnuplot is missing.\n",
                 "fleet [N]", "");
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "tobrin-sim: %s\n\n", message.c_str());
    usage(stderr);
    return kUsage;
}

// A whole number or a decimal, nothing after it.
bool parseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*value);
}

bool parseInt(const char* text, long* value) {
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

struct Args {
    std::string scenario = "ground-start";
    bool scenarioGiven = false;
    double rate = 60.0;
    bool quiet = false;
    std::string csv, plot;
    long every = 1;
    bool everyGiven = false;
    FleetOptions fleet;
    bool fleetOptionGiven = false;
    bool help = false;
    ViewerOptions viewers;
};

// Reads the arguments into a; an empty result means they were fine.
std::string parse(int argc, char** argv, Args& a) {
    bool fleetCountGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-h" || arg == "--help") {
            a.help = true;
        } else if (arg == "--quiet") {
            a.quiet = true;
        } else if (arg == "--rate" || arg == "--csv" || arg == "--every" || arg == "--plot" || arg == "--seconds" ||
                   arg == "--threads" || arg == "--fgfs" || arg == "--acmi" || arg == "--origin" || arg == "--speed") {
            const char* v = value();
            if (!v) return arg + " needs a value";
            double d = 0.0;
            long n = 0;
            if (arg == "--fgfs") {
                a.viewers.fgfs = v;
            } else if (arg == "--acmi") {
                a.viewers.acmi = v;
            } else if (arg == "--origin") {
                std::string why;
                if (!parseOrigin(v, &a.viewers.origin, &why)) return why;
                a.viewers.originGiven = true;
            } else if (arg == "--speed") {
                if (!parseNumber(v, &d) || d <= 0.0) return "--speed wants a positive factor";
                a.viewers.speed = d;
            } else if (arg == "--rate") {
                if (!parseNumber(v, &d) || d < 10.0 || d > 10000.0)
                    return "--rate wants a frame rate from 10 to 10000 Hz, not '" + std::string(v) + "'";
                a.rate = d;
            } else if (arg == "--csv") {
                a.csv = v;
            } else if (arg == "--plot") {
                a.plot = v;
            } else if (arg == "--every") {
                if (!parseInt(v, &n) || n < 1) return "--every wants a whole number of frames, 1 or more";
                a.every = n;
                a.everyGiven = true;
            } else if (arg == "--seconds") {
                if (!parseNumber(v, &d) || d <= 0.0 || d > 86400.0)
                    return "--seconds wants a positive number of seconds, not '" + std::string(v) + "'";
                a.fleet.seconds = d;
                a.fleetOptionGiven = true;
            } else {
                if (!parseInt(v, &n) || n < 0 || n > 1024) return "--threads wants 0 to 1024 threads";
                a.fleet.threads = int(n);
                a.fleetOptionGiven = true;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (!a.scenarioGiven) {
            a.scenario = arg;
            a.scenarioGiven = true;
        } else if (a.scenario == "fleet" && !fleetCountGiven) {
            long n = 0;
            if (!parseInt(arg.c_str(), &n) || n < 1 || n > 1000000)
                return "fleet wants a number of aircraft from 1 to 1000000, not '" + arg + "'";
            a.fleet.aircraft = int(n);
            fleetCountGiven = true;
        } else {
            return "unexpected argument '" + arg + "'";
        }
    }
    if (a.help) return {};
    if (a.scenario == "fleet") {
        if (!a.csv.empty() || !a.plot.empty() || a.everyGiven) return "--csv, --every and --plot do not apply to fleet";
        return {};
    }
    if (!makeScenario(a.scenario)) return "unknown scenario '" + a.scenario + "'";
    if (a.fleetOptionGiven) return "--seconds and --threads apply to fleet only";
    if (a.everyGiven && a.csv.empty()) return "--every needs --csv";
    return {};
}

// Progress lines, the CSV file and the samples for the plot, as the run goes.
class Recorder : public Observer {
public:
    Recorder(bool quiet, CsvWriter* csv, bool keep) : quiet_(quiet), csv_(csv), keep_(keep) {}

    void onSample(const Sample& s, bool phaseChanged) override {
        if (csv_) csv_->write(s);
        if (keep_) samples_.push_back(s);
        const long second = long(std::floor(s.time + 1e-9));
        if (!quiet_ && (phaseChanged || second != lastSecond_)) std::printf("%s\n", progressLine(s).c_str());
        lastSecond_ = second;
    }
    const std::vector<Sample>& samples() const { return samples_; }

private:
    bool quiet_;
    CsvWriter* csv_;
    bool keep_;
    long lastSecond_ = -1;
    std::vector<Sample> samples_;
};

}  // namespace

int main(int argc, char** argv) {
    Args a;
    const std::string error = parse(argc, argv, a);
    if (!error.empty()) return usageError(error);
    if (a.help) {
        usage(stdout);
        return kPassed;
    }
    if (a.scenario == "fleet") {
        a.fleet.quiet = a.quiet;
        return runFleet(a.fleet);
    }

    // Outputs are checked before a long run, not after it.
    if (!a.plot.empty()) {
        if (!gnuplotAvailable()) {
            std::fprintf(stderr,
                         "tobrin-sim: --plot needs gnuplot, which is not installed; install it with "
                         "scripts/setup.sh --plot (or apt-get install gnuplot-nox)\n");
            return kOutput;
        }
        std::FILE* f = std::fopen(a.plot.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "tobrin-sim: cannot write the plot %s: %s\n", a.plot.c_str(), std::strerror(errno));
            return kOutput;
        }
        std::fclose(f);
    }
    CsvWriter csv;
    if (!a.csv.empty() && !csv.open(a.csv, int(a.every))) {
        std::fprintf(stderr, "tobrin-sim: cannot write the CSV file %s: %s\n", a.csv.c_str(), std::strerror(errno));
        return kOutput;
    }

    std::unique_ptr<Scenario> scenario = makeScenario(a.scenario);
    RunConfig cfg;
    cfg.rate = a.rate;
    Recorder recorder(a.quiet, csv.isOpen() ? &csv : nullptr, !a.plot.empty());
    ViewerSession viewers;
    {
        std::string why;
        bool fileError = false;
        if (!viewers.open(a.viewers, *scenario, a.rate, std::int64_t(std::time(nullptr)), &why, &fileError)) {
            std::fprintf(stderr, "tobrin-sim: %s\n", why.c_str());
            return fileError ? kOutput : kUsage;
        }
    }
    ObserverList observers;
    viewers.addTo(observers);
    observers.add(&recorder);
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome out = run(*scenario, cfg, &observers);
    {
        std::string why;
        if (!viewers.finish(&why)) {
            std::fprintf(stderr, "tobrin-sim: %s\n", why.c_str());
            if (out.ok) return kOutput;
        }
        const std::string line = viewers.summary();
        if (!line.empty()) std::printf("%s\n", line.c_str());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    int status = out.ok ? kPassed : kFailed;
    std::printf("%s: %s after %.1f s simulated (%ld frames at %g Hz, %.2f s wall, %.0fx real time)\n", scenario->name(),
                out.ok ? "passed" : "FAILED", out.simulatedSeconds, out.frames, a.rate, wall,
                wall > 0.0 ? out.simulatedSeconds / wall : 0.0);
    for (const Fact& f : out.facts) std::printf("  %-20s %10.2f %s\n", f.name.c_str(), f.value, f.unit.c_str());
    for (const std::string& f : out.failures) std::fprintf(stderr, "tobrin-sim: %s: %s\n", scenario->name(), f.c_str());

    if (csv.isOpen() && !csv.close()) {
        std::fprintf(stderr, "tobrin-sim: writing %s failed (disk full?)\n", a.csv.c_str());
        status = status == kPassed ? kOutput : status;
    }
    if (!a.plot.empty()) {
        PlotOptions po;
        po.title = std::string("tobrin-sim ") + scenario->name() + (out.ok ? "" : " (FAILED)");
        po.helicopter = scenario->hasPowerPlant();
        po.movingReference = scenario->movingReference();
        std::string perr;
        if (drawPlot(recorder.samples(), a.plot, po, &perr)) {
            std::printf("plot: %s\n", a.plot.c_str());
        } else {
            std::fprintf(stderr, "tobrin-sim: %s\n", perr.c_str());
            status = status == kPassed ? kOutput : status;
        }
    }
    return status;
}
