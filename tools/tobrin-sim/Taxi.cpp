// taxi: an aircraft on its gear (AIAerodyneFM: no engine, no aerodynamics)
// rolls across a pad that slopes 1.5 deg, steers its nose wheel through a
// right turn to roll downhill, brakes to a stop and holds on the slope.
//
// The library's TaxiPilot drives it: the host sends it far along each
// heading and stops it with stop(), which puts the brakes on. The model has
// no thrust; the pilot pushes it along its nose to hold its speed (the
// aircraft is also placed rolling at that speed). Steering: the aerodyne's
// nose leg turns through +-30 deg (not castoring); the pilot asks for a
// fraction of that limit with setSteering, and the model turns the wheel
// there at most 30 deg/s.
//
// A slope this gentle the gear takes as level in its geometry (the normal's
// vertical part is above 0.999), so the aircraft stands level; the slope acts
// through the lean of the normal force, a push of g tan 1.5 deg downhill
// that the rolling tyres, and then the brakes, must hold against.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Scenarios.h"
#include "Tobrin/TaxiPilot.h"
#include "common/Placement.h"

namespace TobrinSim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kSlope = 1.5 / kDeg;       // rad
constexpr double kRollSpeed = 7.0;          // m/s at placement
constexpr double kDownhill = -kPi / 2;      // heading of the fall line: world +z, to the right of the start heading
constexpr double kDownhillSpeed = 5.0;      // m/s the pilot holds down the fall line
constexpr double kLegLength = 1000.0;       // m: the pilot is sent far along each heading, and stopped by the host
constexpr double kSettle = 3.0;             // s after stopping before the creep is measured

class Taxi : public Scenario {
public:
    Taxi()
        : aircraft_(Karvex::Tobrin::AIAerodyneInit(), 0.006),
          pad_(0.0, kSlope, kDownhill),
          restingHeight_(TobrinTest::restingOriginHeight(Karvex::Tobrin::AIAerodyneInit(), 0.0)) {}

    const char* name() const override { return "taxi"; }
    double timeLimit() const override { return 200.0; }
    bool hasPowerPlant() const override { return false; }
    const char* aircraftKind() const override { return "aerodyne"; }
    Karvex::Tobrin::AIAerodyneFM& aircraft() override { return aircraft_; }
    const Ground& ground() const override { return pad_; }
    double restingHeight() const override { return restingHeight_; }

    void setUp(const RunConfig& cfg) override {
        quick_ = cfg.quick;
        if (cfg.aircraft.aerodyne) {
            aircraft_ = Karvex::Tobrin::AIAerodyneFM(*cfg.aircraft.aerodyne, 0.006);
            restingHeight_ = TobrinTest::restingOriginHeight(*cfg.aircraft.aerodyne, 0.0);
        }
        aircraft_.setFuel(cfg.aircraft.fuelOr(500.0));
        // A few centimetres up; it settles onto its struts in the first second.
        const double h = pad_.surfaceAt(Vec()).height;
        aircraft_.initHotStart(Vec(0.0, h + restingHeight_ + 0.05, 0.0), 0.0f, headingVector(0.0) * kRollSpeed);
        pad_.report(aircraft_);
        setBrakes(false);
        pilot_.taxiTo(Vec() + headingVector(0.0) * kLegLength, kRollSpeed);
        enter(Stage::Roll, "rolling across slope", 0.0);
    }

    bool beforeFrame(double t, double dt) override {
        pad_.report(aircraft_);
        const double inPhase = t - phaseStart_;
        const double yaw = aircraft_.getYaw();
        const double speed = groundSpeed();
        switch (stage_) {
            case Stage::Roll:
                if (inPhase > 4.0) {
                    pilot_.taxiTo(aircraft_.getPosition() + headingVector(kDownhill) * kLegLength, kDownhillSpeed);
                    enter(Stage::Turn, "steering downhill", t);
                }
                break;
            case Stage::Turn:
                if (std::fabs(headingError(kDownhill, yaw)) < 2.0 / kDeg)
                    enter(Stage::Downhill, "rolling downhill", t);
                else if (inPhase > 40.0)
                    abort("the aircraft did not steer round to the fall line");
                break;
            case Stage::Downhill:
                // The pilot swings out of the turn and back onto the fall
                // line; the brakes go on after 3 s straight down it.
                straight_ = std::fabs(headingError(kDownhill, yaw)) < 1.0 / kDeg ? straight_ + dt : 0.0;
                if (inPhase > 60.0) {
                    abort("the aircraft did not settle on the fall line");
                } else if (straight_ > 3.0) {
                    pilot_.stop();
                    brakeSpeed_ = speed;
                    brakeAt_ = aircraft_.getPosition();
                    brakeTime_ = t;
                    enter(Stage::Braking, "braking", t);
                }
                break;
            case Stage::Braking:
                if (speed < 0.01) {
                    stopTime_ = t;
                    const Vec d = aircraft_.getPosition() - brakeAt_;
                    stopDistance_ = std::sqrt(d.x * d.x + d.z * d.z);
                    enter(Stage::Hold, "holding on slope", t);
                } else if (inPhase > 20.0) {
                    abort("the brakes did not stop the aircraft");
                }
                break;
            case Stage::Hold: {
                // The nose rises back from the braking dive in the first seconds;
                // what counts is any creep after that.
                if (inPhase < kSettle) holdFrom_ = aircraft_.getPosition();
                const Vec d = aircraft_.getPosition() - holdFrom_;
                drift_ = std::max(drift_, Math::length(d));
                if (inPhase > (quick_ ? 10.0 : 30.0)) return false;
                break;
            }
        }
        pilot_.fly(aircraft_, dt);
        brakes_ = aircraft_.getGearPost(1)->wheelBrake;
        maxSteer_ = std::max(maxSteer_, std::fabs(double(aircraft_.getGearPost(0)->relativeYaw)));
        return true;
    }

    void afterFrame(double) override {}

    void fillSample(Sample& s) const override {
        fillAircraftSample(s, aircraft_, pad_, restingHeight_);
        s.brakes = brakes_ ? 1.0 : 0.0;
        s.refX = s.refZ = 0.0;
        s.relForward = s.x;
        s.relRight = s.z;
        s.rotorIF = 1.0;
    }

    void finish(Outcome& out) override {
        const double turned = headingError(aircraft_.getYaw(), 0.0) * kDeg;
        const double decel = stopTime_ > brakeTime_ ? brakeSpeed_ / (stopTime_ - brakeTime_) : 0.0;
        out.facts = {
            {"slope", kSlope * kDeg, "deg"},
            {"headingChange", turned, "deg"},
            {"maxNoseWheelAngle", maxSteer_ * kDeg, "deg"},
            {"speedAtBrakes", brakeSpeed_, "m/s"},
            {"stoppingTime", stopTime_ - brakeTime_, "s"},
            {"stoppingDistance", stopDistance_, "m"},
            {"deceleration", decel, "m/s^2"},
            {"holdDrift", drift_, "m"},  // creep while held, from 3 s after the stop
            {"finalSpeed", groundSpeed(), "m/s"},
            {"finalPitch", aircraft_.getPitch() * kDeg, "deg"},
            {"finalRoll", aircraft_.getRoll() * kDeg, "deg"},
        };
        char b[200];
        if (turned > -80.0) {
            std::snprintf(b, sizeof b, "the aircraft turned %.0f deg, not the 90 deg right turn it steered", turned);
            out.failures.push_back(b);
        }
        if (groundSpeed() > 0.01) {
            std::snprintf(b, sizeof b, "the aircraft is still moving on the slope (%.3f m/s)", groundSpeed());
            out.failures.push_back(b);
        }
        if (drift_ > 0.05) {
            std::snprintf(b, sizeof b, "the braked aircraft crept %.3f m down the slope", drift_);
            out.failures.push_back(b);
        }
        for (int g = 0; g < 3; ++g) {
            const double c = aircraft_.getStrutCompression(g);
            if (c < 0.05 || c > 0.95) {
                std::snprintf(b, sizeof b, "leg %d does not stand on the slope (strut %.2f)", g, c);
                out.failures.push_back(b);
            }
        }
    }

private:
    enum class Stage { Roll, Turn, Downhill, Braking, Hold };

    void enter(Stage s, const char* phase, double t) {
        stage_ = s;
        setPhase(phase);
        phaseStart_ = t;
    }
    void setBrakes(bool on) {
        brakes_ = on;
        aircraft_.setWheelBrakeOnOff(on);
    }
    double groundSpeed() const {
        const Vec v = aircraft_.getVelocity_w();
        return std::sqrt(v.x * v.x + v.z * v.z);
    }

    Karvex::Tobrin::AIAerodyneFM aircraft_;
    Karvex::Tobrin::TaxiPilot pilot_;
    SlopedPad pad_;
    double restingHeight_;
    Stage stage_ = Stage::Roll;
    bool quick_ = false, brakes_ = false;
    double phaseStart_ = 0.0, maxSteer_ = 0.0, straight_ = 0.0;
    double brakeSpeed_ = 0.0, brakeTime_ = 0.0, stopTime_ = 0.0, stopDistance_ = 0.0, drift_ = 0.0;
    Vec brakeAt_, holdFrom_;
};

}  // namespace

std::unique_ptr<Scenario> makeTaxi() { return std::make_unique<Taxi>(); }

}  // namespace TobrinSim
