// tobrin-sim: the example host. Flies the library's models through named
// scenarios at a host frame rate, prints what happens, and writes telemetry
// (CSV) and a picture of the run (gnuplot).
//
// Exit status: 0 the run passed its checks; 1 the physics went wrong or an
// outcome check failed; 2 bad arguments; 3 an output could not be made (a
// file, the plot, the FlightGear stream); 128 + the signal (130, 143, 141)
// when SIGINT, SIGTERM or SIGPIPE stopped it. Every file appears under its
// name only when it is whole (OutputFile.h): a stopped run leaves the rows
// and moments written so far, and no plot.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "AircraftFiles.h"
#include "CommandLine.h"
#include "Fleet.h"
#include "OutputFile.h"
#include "Plot.h"
#include "Scenario.h"
#include "StateFile.h"
#include "StopSignal.h"
#include "Telemetry.h"
#include "Tobrin/State.h"
#include "Viewers.h"
#include "common/Scenarios.h"

using namespace TobrinSim;

namespace {

enum Exit { kPassed = 0, kFailed = 1, kUsage = 2, kOutput = 3 };

// Progress lines, the CSV file and the samples for the plot, as the run goes.
class Recorder : public Observer {
public:
    Recorder(bool quiet, CsvWriter* csv, bool keep) : quiet_(quiet), csv_(csv), keep_(keep) {}

    void onSample(const Sample& s, bool phaseChanged) override {
        if (csv_)
            csv_->write(s);
        if (keep_)
            samples_.push_back(s);
        last_ = s;
        lastPrinted_ = progress_.due(s, phaseChanged);
        if (lastPrinted_ && !quiet_)
            std::printf("%s\n", progressLine(s).c_str());
    }
    // The state the run ended in, unless its last frame was printed.
    void finish() {
        if (!lastPrinted_ && !quiet_)
            std::printf("%s\n", progressLine(last_).c_str());
        lastPrinted_ = true;
    }
    const std::vector<Sample>& samples() const { return samples_; }

private:
    bool quiet_;
    CsvWriter* csv_;
    bool keep_;
    ProgressLog progress_;
    Sample last_;
    bool lastPrinted_ = true;
    std::vector<Sample> samples_;
};

// The fleet, recorded when --acmi asks for it. Only then do the stop
// signals wait for the next frame: without a file there is nothing to keep.
int flyFleet(Args& args) {
    const ViewerOptions& v = args.viewers;
    if (v.acmi.empty())
        return runFleet(args.fleet);
    const LocalFrame frame(v.originGiven ? v.origin : runwayOrigin());
    catchStopSignals();
    AcmiWriter acmi;
    if (!acmi.open(v.acmi, frame.origin(), std::int64_t(std::time(nullptr)), "tobrin-sim fleet")) {
        std::fprintf(stderr, "tobrin-sim: cannot write the ACMI file %s: %s\n", v.acmi.c_str(), std::strerror(errno));
        return kOutput;
    }
    AcmiFleetRecorder recorder(acmi, frame, "Air+Rotorcraft", "helicopter");
    args.fleet.observer = &recorder;
    args.fleet.observeEvery = framesPerRecord(1.0 / TobrinTest::kHostFrame);
    args.fleet.stop = stopFlag();
    const int status = runFleet(args.fleet);
    if (!acmi.close()) {
        std::fprintf(stderr, "tobrin-sim: writing %s failed: %s\n", v.acmi.c_str(), std::strerror(errno));
        return status == kPassed ? kOutput : status;
    }
    std::printf("acmi: %s\n", v.acmi.c_str());
    return status;
}

const char* signalName(int signal) {
    return signal == SIGINT    ? "SIGINT"
           : signal == SIGTERM ? "SIGTERM"
           : signal == SIGPIPE ? "SIGPIPE (its output was closed)"
                               : "a signal";
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    const int parsed = parseCommandLine(argc, argv, args);
    if (parsed >= 0)
        return parsed;
    if (args.scenario == "aircraft")
        return describeAircraftFile(args.aircraftFile);
    if (args.scenario == "fleet") {
        args.fleet.quiet = args.quiet;
        return flyFleet(args);
    }
    const ScenarioArgs& a = args.run;
    std::unique_ptr<Scenario> scenario = makeScenario(args.scenario);
    RunConfig cfg;
    cfg.rate = a.rate;
    cfg.stop = stopFlag();
    cfg.route = a.route;
    // A refused aircraft file is a bad argument, found before any output is made.
    std::string aircraftError;
    if (!a.aircraft.empty() && !loadAircraft(a.aircraft, scenario->aircraftKind(), cfg.aircraft, &aircraftError)) {
        std::fprintf(stderr, "tobrin-sim: %s\n", aircraftError.c_str());
        return kUsage;
    }

    // From here a stop signal ends the run between frames and keeps the
    // files whole.
    catchStopSignals();
    // Outputs are made before a long run, not after it; each is written
    // beside its name and put in place when whole.
    OutputFile plot;
    if (!a.plot.empty()) {
        if (!gnuplotAvailable()) {
            std::fprintf(stderr,
                         "tobrin-sim: --plot needs gnuplot, which is not installed; install it with "
                         "scripts/setup.sh --plot (or apt-get install gnuplot-nox)\n");
            return kOutput;
        }
        if (!plot.open(a.plot)) {
            std::fprintf(stderr, "tobrin-sim: cannot write the plot %s: %s\n", a.plot.c_str(), std::strerror(errno));
            return kOutput;
        }
    }
    CsvWriter csv;
    if (!a.csv.empty() && !csv.open(a.csv, int(a.every))) {
        std::fprintf(stderr, "tobrin-sim: cannot write the CSV file %s: %s\n", a.csv.c_str(), std::strerror(errno));
        return kOutput;
    }

    // The snapshot's file is made (as a temporary) before the run, written
    // and renamed into place when the run reaches --at.
    OutputFile stateFile;
    std::string stateError;
    double savedAt = -1.0;
    if (!a.saveState.empty()) {
        if (!stateFile.open(a.saveState)) {
            std::fprintf(stderr, "tobrin-sim: cannot write the snapshot %s: %s\n", a.saveState.c_str(),
                         std::strerror(errno));
            return kOutput;
        }
        cfg.saveAt = a.at;
        cfg.save = [&](const Karvex::Tobrin::AIAerodyneFM& m, double t) {
            const std::vector<std::uint8_t> bytes = Karvex::Tobrin::saveState(m);
            std::fwrite(bytes.data(), 1, bytes.size(), stateFile.file());
            if (stateFile.commit())
                savedAt = t;
            else
                stateError = "writing the snapshot " + a.saveState + " failed: " + std::strerror(errno);
        };
    }
    if (!a.loadState.empty()) {
        std::string why;
        if (!readStateFile(a.loadState, cfg.startState, &why)) {
            std::fprintf(stderr, "tobrin-sim: %s\n", why.c_str());
            return kUsage;
        }
        // Tried on a scratch copy of the scenario's aircraft first, so that
        // a snapshot of another kind is a bad argument, not a failed run.
        std::unique_ptr<Scenario> trial = makeScenario(args.scenario);
        RunConfig plain;
        plain.rate = a.rate;
        plain.aircraft = cfg.aircraft;
        trial->setUp(plain);
        try {
            Karvex::Tobrin::restoreState(trial->aircraft(), cfg.startState.data(), cfg.startState.size());
        } catch (const Karvex::Tobrin::StateError& e) {
            std::fprintf(stderr, "tobrin-sim: --load-state %s: %s\n", a.loadState.c_str(), e.what());
            return kUsage;
        }
    }
    cfg.stop = stopFlag();
    Recorder recorder(args.quiet, csv.isOpen() ? &csv : nullptr, !a.plot.empty());
    ViewerSession viewers;
    std::string why;
    bool outputError = false;
    if (!viewers.open(args.viewers, *scenario, a.rate, std::int64_t(std::time(nullptr)), &why, &outputError)) {
        std::fprintf(stderr, "tobrin-sim: %s\n", why.c_str());
        return outputError ? kOutput : kUsage;
    }
    ObserverList observers;
    viewers.addTo(observers);
    observers.add(&recorder);
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome out = run(*scenario, cfg, &observers);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    recorder.finish();

    int status = out.ok ? kPassed : kFailed;
    const char* verdict = out.interrupted ? "stopped" : out.ok ? "passed" : "FAILED";
    std::printf("%s: %s after %.1f s simulated (%ld frames at %g Hz, %.2f s wall, %.0fx real time)\n", scenario->name(),
                verdict, out.simulatedSeconds, out.frames, a.rate, wall,
                wall > 0.0 ? out.simulatedSeconds / wall : 0.0);
    for (const Fact& f : out.facts)
        std::printf("  %-20s %10.2f %s\n", f.name.c_str(), f.value, f.unit.c_str());
    if (out.interrupted)
        std::fprintf(stderr, "tobrin-sim: %s: stopped by %s at t = %.2f s; the files hold the run so far\n",
                     scenario->name(), signalName(int(*stopFlag())), out.simulatedSeconds);
    else
        for (const std::string& f : out.failures)
            std::fprintf(stderr, "tobrin-sim: %s: %s\n", scenario->name(), f.c_str());

    if (!a.saveState.empty()) {
        if (savedAt >= 0.0) {
            std::printf("state: %s (at t = %.3f s)\n", a.saveState.c_str(), savedAt);
        } else {
            if (stateError.empty()) {
                char b[96];
                std::snprintf(b, sizeof b, "the run ended at %.2f s, before --at %g s: ", out.simulatedSeconds, a.at);
                stateError = b + std::string("no snapshot written to ") + a.saveState;
            }
            std::fprintf(stderr, "tobrin-sim: %s\n", stateError.c_str());
            status = status == kPassed ? kOutput : status;
        }
    }
    if (!viewers.finish(&why)) {
        std::fprintf(stderr, "tobrin-sim: %s\n", why.c_str());
        status = status == kPassed ? kOutput : status;
    }
    const std::string sent = viewers.summary();
    if (!sent.empty())
        std::printf("%s\n", sent.c_str());
    if (csv.isOpen() && !csv.close()) {
        std::fprintf(stderr, "tobrin-sim: writing %s failed: %s\n", a.csv.c_str(), std::strerror(errno));
        status = status == kPassed ? kOutput : status;
    }
    // A picture of part of a run would look like a whole one: a stopped run
    // draws none and leaves an earlier picture of that name as it was.
    if (plot.isOpen() && *stopFlag()) {
        plot.discard();
        std::fprintf(stderr, "tobrin-sim: the run was stopped, so %s was not drawn\n", a.plot.c_str());
    } else if (plot.isOpen()) {
        PlotOptions po;
        po.title = std::string("tobrin-sim ") + scenario->name() + (out.ok ? "" : " (FAILED)");
        po.helicopter = scenario->hasPowerPlant();
        po.movingReference = scenario->movingReference();
        std::string perr;
        if (drawPlot(recorder.samples(), plot, po, &perr)) {
            std::printf("plot: %s\n", a.plot.c_str());
        } else {
            std::fprintf(stderr, "tobrin-sim: %s\n", perr.c_str());
            status = status == kPassed ? kOutput : status;
        }
    }
    if (*stopFlag())
        return 128 + int(*stopFlag());
    return status;
}
