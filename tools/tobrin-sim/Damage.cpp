

// damage: a helicopter hovers at 40 m; the host reports a lost blade
// (structure element 64), and the rotor, one blade weaker (a sixth of the
// default's six), shakes the body with a force that turns with it; ten
// seconds later the tail goes (element 55): behind a tail rotor the main
// rotor's torque is no longer balanced and the fuselage turns (tandem rotors
// balance each other and fly on). The host then tells the library's pilot to
// land where it is; with the yaw beyond its pedals it only keeps the aircraft
// upright and lets it down. On the ground the engines are shut off.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HelicopterScenario.h"
#include "Scenarios.h"
#include "Tobrin/HelicopterPilot.h"

namespace TobrinSim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kHoverHeight = 40.0;  // m

class Damage : public HelicopterScenario {
public:
    Damage() : HelicopterScenario(std::make_unique<Runway>(0.0)) {}

    const char* name() const override { return "damage"; }
    double timeLimit() const override { return 300.0; }

    void setUp(const RunConfig& cfg) override {
        quick_ = cfg.quick;
        heli_.setFuel(useAircraft(cfg, 800.0));
        heli_.initAirStart(Vec(0.0, restingHeight_ + kHoverHeight, 0.0), Vec(), 0.0f, 0.0f, 0.0f);
        ground_->report(heli_);
        pilot_.hover(Vec(0.0, restingHeight_ + kHoverHeight, 0.0), 0.0);
        enter(Stage::Hover, "hover 40 m", 0.0);
    }

    bool beforeFrame(double t, double dt) override {
        ground_->report(heli_);
        const double inPhase = t - phaseStart_;
        const FlightState s = state();
        switch (stage_) {
            case Stage::Hover:
                if (inPhase > (quick_ ? 5.0 : 10.0)) {
                    heli_.setStructureIF(Karvex::Tobrin::StructureBlade1, 0.0);  // blade 0 lost
                    bladeLost_ = t;
                    heightAtBladeLoss_ = s.height;
                    rotorWithBlade_ = heli_.getRotorRelativeRPM();
                    massWithBlade_ = heli_.getDynamicBody()->mass;
                    enter(Stage::BladeLost, "blade lost", t);
                }
                break;
            case Stage::BladeLost:
                if (inPhase > 10.0) {
                    const double before = heli_.getDynamicBody()->mass;
                    heli_.setStructureIF(Karvex::Tobrin::StructureTail, 0.0);  // tail boom and tail rotor lost
                    tailMassLost_ = before - heli_.getDynamicBody()->mass;
                    tailLost_ = t;
                    // The host has the damaged aircraft put down where it is.
                    const Vec p = heli_.getPosition();
                    pilot_.land(Vec(p.x, ground_->surfaceAt(p).height, p.z), heli_.getYaw());
                    enter(Stage::TailLost, "tail rotor lost", t);
                }
                break;
            case Stage::TailLost:
                // A wheel on the ground: a spinning aircraft does not wait for
                // both main wheels before the collective goes down.
                if (!wheelsOff()) {
                    onGround_ = t;
                    impactSink_ = -s.velocity.y;
                    setBrakes(true);
                    heli_.stop();
                    enter(Stage::Down, "down, engines off", t);
                } else if (inPhase > 120.0) {
                    abort("the damaged helicopter never came down");
                }
                break;
            case Stage::Down: {
                // A fuselage that came down spinning may bounce about on its
                // gear for a while: the run ends once it is at rest, or 40 s on.
                const bool still = s.height < 0.5 && Math::length(s.velocity) < 0.3 && std::fabs(s.rate_l.y) < 0.2;
                if (inPhase > (quick_ ? 8.0 : 20.0) && (still || inPhase > 40.0)) return false;
                break;
            }
        }
        fly(s, dt);
        return true;
    }

    void afterFrame(double) override {
        const FlightState s = state();
        if (stage_ == Stage::BladeLost) {
            // The imbalance force lies in the disc plane: it shows in the
            // load factor along body x and z.
            const Vec n = heli_.calcGFactor();
            shake_ = std::max(shake_, std::sqrt(n.x * n.x + n.z * n.z));
            lowestWithBlade_ = std::min(lowestWithBlade_, s.height);
        }
        if (stage_ == Stage::TailLost) maxYawRate_ = std::max(maxYawRate_, std::fabs(s.rate_l.y));
        if (stage_ >= Stage::BladeLost) maxBank_ = std::max(maxBank_, std::max(std::fabs(s.roll), std::fabs(s.pitch)));
    }

    void finish(Outcome& out) override {
        out.facts = {
            {"rotorIntegrity", heli_.getRotorIF(), "1"},
            {"bladeLostTime", bladeLost_, "s"},
            {"heightLostWithBlade", heightAtBladeLoss_ - lowestWithBlade_, "m"},
            {"shakeWithBlade", shake_, "g"},
            {"rotorSpeedWithBlade", rotorWithBlade_, "1"},
            {"massWithBlade", massWithBlade_, "kg"},
            {"tailLostTime", tailLost_, "s"},
            {"tailMassLost", tailMassLost_, "kg"},
            {"maxYawRateAfterTail", maxYawRate_ * kDeg, "deg/s"},
            {"maxTilt", maxBank_ * kDeg, "deg"},
            {"timeToGround", onGround_ > 0.0 ? onGround_ - tailLost_ : -1.0, "s"},
            {"impactSinkRate", impactSink_, "m/s"},
            {"finalHeight", state().height, "m"},
        };
        char b[200];
        const int blades = heli_.getRotor()->getBladesNum();
        const double expectedIF = double(blades - 1) / double(blades);
        if (std::fabs(heli_.getRotorIF() - expectedIF) > 1e-9) {
            std::snprintf(b, sizeof b, "the rotor integrity is %.3f after one lost blade of %d, not %.3f",
                          heli_.getRotorIF(), blades, expectedIF);
            out.failures.push_back(b);
        }
        // Only a tail rotor balances a torque: losing it sets the fuselage
        // turning. Tandem rotors balance each other and lose nothing with the tail.
        if (record_.rotorScheme == Karvex::Tobrin::RotorSchemeTailRotor) {
            if (!heli_.getTailBroken()) out.failures.push_back("the tail is not reported broken");
            if (maxYawRate_ * kDeg < 20.0) {
                std::snprintf(b, sizeof b, "the fuselage did not turn after the tail loss (%.1f deg/s)",
                              maxYawRate_ * kDeg);
                out.failures.push_back(b);
            }
        }
        if (onGround_ < 0.0) out.failures.push_back("the helicopter did not come down");
        if (maxBank_ * kDeg > 60.0) {
            std::snprintf(b, sizeof b, "the helicopter tipped over (%.0f deg)", maxBank_ * kDeg);
            out.failures.push_back(b);
        }
        if (state().height > 0.5) {
            std::snprintf(b, sizeof b, "the helicopter is not on the ground at the end (%.1f m up)", state().height);
            out.failures.push_back(b);
        }
    }

private:
    enum class Stage { Hover, BladeLost, TailLost, Down };

    void enter(Stage s, const char* phase, double t) {
        stage_ = s;
        setPhase(phase);
        phaseStart_ = t;
    }

    void fly(const FlightState& s, double dt) {
        (void)s;
        if (stage_ == Stage::Down) {
            apply(heli_, Controls());  // on the ground: levers centred, collective down
            return;
        }
        pilot_.fly(heli_, dt);
    }

    Karvex::Tobrin::HelicopterPilot pilot_;

    Stage stage_ = Stage::Hover;
    bool quick_ = false;
    double phaseStart_ = 0.0;
    double bladeLost_ = -1.0, tailLost_ = -1.0, onGround_ = -1.0;
    double heightAtBladeLoss_ = 0.0, lowestWithBlade_ = 1e9, tailMassLost_ = 0.0;
    double shake_ = 0.0, maxYawRate_ = 0.0, maxBank_ = 0.0, impactSink_ = 0.0;
    double rotorWithBlade_ = 0.0, massWithBlade_ = 0.0;
};

}  // namespace

std::unique_ptr<Scenario> makeDamage() { return std::make_unique<Damage>(); }

}  // namespace TobrinSim
