// ground-start: the whole life of a flight. A helicopter stands cold on a
// runway with its brakes on; the host calls start(), the APU spins up, the
// rotor brake comes off after 65 s and the engines start one after the other;
// once both run governed it lifts off, hovers at 10 m, accelerates to 30 m/s
// while climbing to 30 m, comes to a hover 900 m down the runway, turns
// about, flies an approach back to its pad, lands, settles on its gear and
// shuts the engines down with stop(). The library's pilot flies it from the
// lift-off to the landing, given one goal at a time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Halvek/Elementary.h"
#include "HelicopterScenario.h"
#include "Scenarios.h"
#include "Tobrin/HelicopterPilot.h"

namespace TobrinSim {

namespace {

constexpr double kPi = 3.14159265358979323846;

class GroundStart : public HelicopterScenario {
public:
    GroundStart() : HelicopterScenario(std::make_unique<Runway>(0.0)) {}

    const char* name() const override { return "ground-start"; }
    double timeLimit() const override { return 900.0; }

    void setUp(const RunConfig& cfg) override {
        quick_ = cfg.quick;
        heli_.setFuel(useAircraft(cfg, 800.0));
        heli_.initColdStart(Vec(0.0, restingHeight_, 0.0), 0.0f, Vec());
        ground_->report(heli_);
        setBrakes(true);
        ref_ = Vec();
        refYaw_ = 0.0;
        fuel0_ = heli_.getFuel();
        enter(Stage::Cold, "cold", 0.0);
    }

    bool beforeFrame(double t, double dt) override {
        ground_->report(heli_);
        const double inPhase = since(t, phaseStart_);
        const FlightState s = state();
        const double speed = std::sqrt(s.velocity.x * s.velocity.x + s.velocity.z * s.velocity.z);
        switch (stage_) {
            case Stage::Cold:
                if (t >= 2.0) {
                    heli_.start();
                    enter(Stage::Apu, "APU start", t);
                }
                break;
            case Stage::Apu:
                // The sequence releases the rotor brake and starts engine 1 after 65 s.
                if (engine(1) > 0.0) {
                    starting_ = 1;
                    enter(Stage::Engines, "engine 1 start", t);
                } else if (inPhase > 90.0) {
                    abort("engine 1 never started (the start sequence stalled in the APU phase)");
                }
                break;
            case Stage::Engines: {
                // Each next engine is started once the one before passes 70 %.
                const int n = int(heli_.getEnginesNum());
                if (engine(starting_) > 0.7) {
                    if (starting_ == n) {
                        enter(Stage::Settling, "APU off, settling", t);
                    } else if (engine(starting_ + 1) > 0.0) {
                        ++starting_;
                        std::snprintf(phaseName_, sizeof phaseName_, "engine %d start", starting_);
                        enter(Stage::Engines, phaseName_, t);
                    } else if (inPhase > 120.0) {
                        std::snprintf(why_, sizeof why_, "engine %d never started", starting_ + 1);
                        abort(why_);
                    }
                } else if (inPhase > 120.0) {
                    std::snprintf(why_, sizeof why_, "engine %d never reached 70 %%", starting_);
                    abort(why_);
                }
                break;
            }
            case Stage::Settling:
                // Starting engines stop at 75 %; above 80 % they run governed.
                if (allEnginesAbove(0.8) && heli_.getRotorRelativeRPM() > 0.95) {
                    enginesRunning_ = t;
                    enter(Stage::Running, "engines running", t);
                } else if (inPhase > 150.0) {
                    abort("the engines never reached running (both above 80 % with the rotor at speed)");
                }
                break;
            case Stage::Running:
                if (inPhase > 5.0) {
                    pilot_.takeOff(10.0);
                    enter(Stage::LiftOff, "lift-off", t);
                }
                break;
            case Stage::LiftOff:
                if (s.height > 9.0)
                    enter(Stage::Hover, "hover 10 m", t);
                else if (inPhase > 40.0)
                    abort("the helicopter did not lift off to 10 m");
                break;
            case Stage::Hover:
                if (inPhase > (quick_ ? 6.0 : 15.0)) {
                    pilot_.flyTo(Vec(kCruiseDistance, kCruiseHeight + restingHeight_, 0.0), kCruiseSpeed);
                    enter(Stage::Transition, "transition", t);
                }
                break;
            case Stage::Transition:
                if (speed > kCruiseSpeed - 0.5)
                    enter(Stage::Cruise, "cruise 30 m/s", t);
                else if (inPhase > 60.0)
                    abort("the transition to forward flight never reached 30 m/s");
                break;
            case Stage::Cruise:
                // To a hover at the end of the leg, then back to the pad:
                // the pilot turns the nose onto the track home.
                if (pilot_.arrived()) {
                    pilot_.land(ref_, kPi);  // facing back along the runway
                    enter(Stage::Turn, "turn", t);
                } else if (inPhase > 120.0) {
                    abort("the cruise never reached the end of its leg");
                }
                break;
            case Stage::Turn:
                if (std::fabs(headingError(bearingToPad(s), s.yaw)) < 0.05)
                    enter(Stage::Approach, "approach", t);
                else if (inPhase > 60.0)
                    abort("the turn never came round to the pad");
                break;
            case Stage::Approach:
                if (distanceToPad(s) < 10.0)
                    enter(Stage::PadHover, "hover over pad", t);
                else if (inPhase > 240.0)
                    abort("the approach never reached the pad");
                break;
            case Stage::PadHover:
                // The pilot goes down once it keeps station over the pad.
                if (s.height < 8.0 && distanceToPad(s) < 1.5)
                    enter(Stage::Descent, "descent", t);
                else if (inPhase > 60.0)
                    abort("the helicopter could not hold a hover over the pad");
                break;
            case Stage::Descent:
                if (mainWheelsDown()) {
                    touchdown_ = t;
                    touchdownSink_ = -s.velocity.y;
                    touchdownDistance_ = distanceToPad(s);
                    enter(Stage::Touchdown, "touchdown", t);
                } else if (inPhase > 60.0) {
                    abort("the descent never reached the ground");
                }
                break;
            case Stage::Touchdown:
                if (pilot_.mode() == Karvex::Tobrin::HelicopterPilot::Mode::Landed && pilot_.arrived())
                    enter(Stage::OnGear, "on gear", t);
                else if (inPhase > 20.0)
                    abort("the pilot never settled the helicopter on its gear");
                break;
            case Stage::OnGear:
                if (inPhase > 5.0) {
                    heli_.stop();
                    enter(Stage::Shutdown, "shutdown", t);
                }
                break;
            case Stage::Shutdown:
                if (!anyEngineAbove(0.05))
                    enter(Stage::Stopped, "stopped", t);
                else if (inPhase > 90.0)
                    abort("the engines did not spool down after stop()");
                break;
            case Stage::Stopped: return false;
        }
        fly(t, s, dt);
        return true;
    }

    void afterFrame(double t) override {
        const FlightState s = state();
        if (stage_ >= Stage::LiftOff && liftOff_ < 0.0 && wheelsOff()) {
            liftOff_ = t;
            setBrakes(false);
        }
        if (liftOff_ >= 0.0 && touchdown_ < 0.0) {
            maxHeight_ = std::max(maxHeight_, s.height);
            maxSpeed_ = std::max(maxSpeed_, std::sqrt(s.velocity.x * s.velocity.x + s.velocity.z * s.velocity.z));
            turned_ += headingError(s.yaw, lastYaw_);
        }
        lastYaw_ = s.yaw;
    }

    void finish(Outcome& out) override {
        const double kDeg = 180.0 / kPi;
        out.facts = {
            {"enginesRunningTime", enginesRunning_, "s"},
            {"liftOffTime", liftOff_, "s"},
            {"maxHeight", maxHeight_, "m"},
            {"maxSpeed", maxSpeed_, "m/s"},
            {"turned", turned_ * kDeg, "deg"},
            {"touchdownTime", touchdown_, "s"},
            {"touchdownSinkRate", touchdownSink_, "m/s"},
            {"touchdownDistance", touchdownDistance_, "m"},
            {"fuelUsed", fuel0_ - heli_.getFuel(), "kg"},
        };
        for (int i = 1; i <= int(heli_.getEnginesNum()); ++i)
            out.facts.push_back({"finalEngine" + std::to_string(i), 100.0 * engine(i), "%"});
        out.facts.push_back({"finalRotor", 100.0 * heli_.getRotorRelativeRPM(), "%"});
        char b[200];
        if (maxHeight_ < 25.0) {
            std::snprintf(b, sizeof b, "the flight never climbed to its cruise height (%.1f m of 30 m)", maxHeight_);
            out.failures.push_back(b);
        }
        if (maxSpeed_ < 28.0) {
            std::snprintf(b, sizeof b, "the flight never reached its cruise speed (%.1f m/s of 30 m/s)", maxSpeed_);
            out.failures.push_back(b);
        }
        if (std::fabs(turned_) * kDeg < 150.0) {
            std::snprintf(b, sizeof b, "the helicopter did not turn about (%.0f deg)", turned_ * kDeg);
            out.failures.push_back(b);
        }
        if (touchdownDistance_ > 3.0) {
            std::snprintf(b, sizeof b, "the helicopter landed %.1f m from its pad", touchdownDistance_);
            out.failures.push_back(b);
        }
        if (touchdownSink_ > 1.0) {
            std::snprintf(b, sizeof b, "hard landing: %.2f m/s sink rate at touchdown", touchdownSink_);
            out.failures.push_back(b);
        }
        if (!restingOnGear()) {
            std::snprintf(b, sizeof b, "the landing did not settle on the gear (struts %.2f %.2f %.2f, speed %.3f m/s)",
                          heli_.getStrutCompression(0), heli_.getStrutCompression(1), heli_.getStrutCompression(2),
                          Math::length(relativeVelocity()));
            out.failures.push_back(b);
        }
    }

private:
    enum class Stage {
        Cold,
        Apu,
        Engines,
        Settling,
        Running,
        LiftOff,
        Hover,
        Transition,
        Cruise,
        Turn,
        Approach,
        PadHover,
        Descent,
        Touchdown,
        OnGear,
        Shutdown,
        Stopped
    };
    static constexpr double kCruiseSpeed = 30.0;   // m/s
    static constexpr double kCruiseHeight = 30.0;  // m
    static constexpr double kCruiseDistance = 900.0;  // m down the runway

    bool allEnginesAbove(double n) const {
        for (int i = 1; i <= int(heli_.getEnginesNum()); ++i)
            if (engine(i) <= n) return false;
        return true;
    }
    bool anyEngineAbove(double n) const {
        for (int i = 1; i <= int(heli_.getEnginesNum()); ++i)
            if (engine(i) > n) return true;
        return false;
    }

    void enter(Stage s, const char* phase, double t) {
        stage_ = s;
        setPhase(phase);
        phaseStart_ = t;
    }

    double distanceToPad(const FlightState& s) const {
        return std::sqrt((s.position.x - ref_.x) * (s.position.x - ref_.x) +
                         (s.position.z - ref_.z) * (s.position.z - ref_.z));
    }
    // Heading from the aircraft to the pad, rad.
    double bearingToPad(const FlightState& s) const {
        return Karvex::Portable::atan2(-(ref_.z - s.position.z), ref_.x - s.position.x);
    }

    // Before the lift-off and after the landing the levers rest (cyclic and
    // pedals centred, collective down); in between the pilot flies.
    void fly(double t, const FlightState& s, double dt) {
        (void)t;
        (void)s;
        if (stage_ < Stage::LiftOff || stage_ >= Stage::OnGear) {
            apply(heli_, Controls());
            return;
        }
        pilot_.fly(heli_, dt);
        if (stage_ >= Stage::Touchdown) setBrakes(true);
    }

    Karvex::Tobrin::HelicopterPilot pilot_;
    Stage stage_ = Stage::Cold;
    int starting_ = 0;  // the engine the sequence is starting, 1..
    char phaseName_[32] = "", why_[64] = "";
    double phaseStart_ = 0.0;
    bool quick_ = false;
    double fuel0_ = 0.0;
    double enginesRunning_ = -1.0, liftOff_ = -1.0, touchdown_ = -1.0;
    double touchdownSink_ = 0.0, touchdownDistance_ = 0.0;
    double maxHeight_ = 0.0, maxSpeed_ = 0.0, turned_ = 0.0, lastYaw_ = 0.0;
};

}  // namespace

std::unique_ptr<Scenario> makeGroundStart() { return std::make_unique<GroundStart>(); }

}  // namespace TobrinSim
