// Scenarios of the example host: an aircraft, the ground under it and a
// script that flies it, run at the host's frame rate.
//
// Per host frame the runner does what any host does with a model: the
// scenario moves its ground and reports it (setSurfaceProp), sets the
// controls, then the runner advances the model by one frame (simulate) and
// reads it back. It watches every frame for physics gone wrong (a NaN, an
// aircraft under the ground) and ends the run with the scenario's own checks
// of its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AircraftFiles.h"
#include "Ground.h"
#include "Telemetry.h"
#include "Tobrin/AIAerodyneFM.h"

namespace TobrinSim {

// A point of a route (world axes, m) and the ground speed to fly there, m/s.
struct Waypoint {
    Vec point;
    double speed = 0.0;
};

struct RunConfig {
    double rate = 60.0;  // host frames per second
    bool quick = false;  // a shortened script, for the test suite
    // Damage the host reports right after placement, as setStructureIF
    // (element, integrity) pairs: faults to see a scenario fail on.
    std::vector<std::pair<int, double>> damage;
    // A snapshot of the aircraft to start from, put in place right after
    // set-up, before the damage (empty: the scenario's own start). A
    // snapshot the aircraft refuses (another kind, bad bytes) ends the run
    // before its first frame with the reason as its failure.
    std::vector<std::uint8_t> startState;
    // Called once, after the first frame at or past saveAt seconds (a
    // negative saveAt: never), with the aircraft and the time.
    double saveAt = -1.0;
    std::function<void(const Karvex::Tobrin::AIAerodyneFM&, double)> save;
    // The route scenario's points; empty: its own route.
    std::vector<Waypoint> route;
    // An aircraft file's record and fuel in place of the defaults.
    AircraftChoice aircraft;
    // Read before every frame: once it is non-zero the run stops there,
    // unchecked (the host's stop signals, StopSignal.h). May be null.
    const volatile std::sig_atomic_t* stop = nullptr;
};

// A named result of a run (a time, a distance, a count) for reports and tests.
struct Fact {
    std::string name;
    double value;
    std::string unit;
};

struct Outcome {
    bool ok = true;
    std::vector<std::string> failures;  // what went wrong, for people
    std::vector<Fact> facts;            // what happened
    double simulatedSeconds = 0.0;
    long frames = 0;
    // Stopped by RunConfig::stop before its end: the outcome was not
    // checked, and ok is false.
    bool interrupted = false;

    // The value of a fact; NaN when the run did not record it.
    double fact(const std::string& name) const;
};

// Receives the run as it happens.
class Observer {
public:
    virtual ~Observer() = default;
    // Every host frame; phaseChanged on the first frame of a new phase.
    virtual void onSample(const Sample& s, bool phaseChanged) = 0;
};

// Hands every frame to several observers, in the order they were added.
class ObserverList : public Observer {
public:
    void add(Observer* o) {
        if (o)
            list_.push_back(o);
    }
    void onSample(const Sample& s, bool phaseChanged) override {
        for (Observer* o : list_)
            o->onSample(s, phaseChanged);
    }

private:
    std::vector<Observer*> list_;
};

class Scenario {
public:
    virtual ~Scenario() = default;
    virtual const char* name() const = 0;

    // Builds and places the aircraft and its ground.
    virtual void setUp(const RunConfig& cfg) = 0;
    // Host work at time t before the model advances by dt: ground, controls.
    // False when the script is over.
    virtual bool beforeFrame(double t, double dt) = 0;
    // Host work after the model advanced to time t: reading back, events.
    virtual void afterFrame(double t) = 0;
    // The recorded state of this frame.
    virtual void fillSample(Sample& s) const = 0;
    // Checks the outcome and records the facts.
    virtual void finish(Outcome& out) = 0;

    virtual Karvex::Tobrin::AIAerodyneFM& aircraft() = 0;
    virtual const Ground& ground() const = 0;
    // Height of the body origin over level ground when the aircraft stands
    // on extended struts, m: what "below the ground" is measured against.
    virtual double restingHeight() const = 0;
    // The longest the script may take, s; the runner stops it there.
    virtual double timeLimit() const = 0;
    // For the plot: an aircraft with rotor and engines; a reference point
    // that moves (a ship's deck).
    virtual bool hasPowerPlant() const { return true; }
    // The kind of aircraft file the scenario flies: "helicopter" or "aerodyne".
    virtual const char* aircraftKind() const { return "helicopter"; }
    virtual bool movingReference() const { return false; }

    const std::string& phase() const { return phase_; }
    // Ends the run at once with a failure (physics that went wrong).
    void abort(const std::string& why) { aborted_ = why; }
    const std::string& aborted() const { return aborted_; }

protected:
    void setPhase(const std::string& p) { phase_ = p; }

private:
    std::string phase_ = "start";
    std::string aborted_;
};

struct ScenarioInfo {
    const char* name;
    const char* summary;
    std::unique_ptr<Scenario> (*make)();
};
// Every scenario the host knows, ground-start first.
const std::vector<ScenarioInfo>& scenarios();
// The scenario of that name, or null.
std::unique_ptr<Scenario> makeScenario(const std::string& name);

// Runs a scenario to its end; the observer may be null.
Outcome run(Scenario& s, const RunConfig& cfg, Observer* observer);

// The state common to every aircraft: position, speeds, attitude, gear, controls.
void fillAircraftSample(Sample& s, const Karvex::Tobrin::AIAerodyneFM& a, const Ground& g, double restingHeight);

}  // namespace TobrinSim
