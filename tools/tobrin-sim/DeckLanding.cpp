// deck-landing: a helicopter comes in from astern of a ship that sails at
// 8 m/s and turns slowly, hovers over the landing spot matching the deck's
// motion, sets down, brakes its wheels and rides the turning deck. The
// library's pilot flies it: the host hands it the spot, the deck's heading
// and the spot's velocity every frame. The host reports the ground every
// frame: the deck (its velocity, its centre and its yaw rate) under the
// helicopter, the still sea elsewhere.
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

constexpr double kShipSpeed = 8.0;        // m/s
constexpr double kShipYawRate = 0.01;     // rad/s, a turn to port of about 0.6 deg/s
constexpr double kDeckHeight = 12.0;      // m above the sea
constexpr double kSpotForward = -40.0;    // landing spot, m ahead of the ship's centre (so: aft)
constexpr double kApproachHeight = 15.0;  // m over the deck at the start

class DeckLanding : public HelicopterScenario {
public:
    // A deck 150 m by 22 m, the ship's centre starting at the world origin, heading along +x.
    DeckLanding()
        : HelicopterScenario(
              std::make_unique<ShipDeck>(Vec(), kDeckHeight, kShipSpeed, 0.0, kShipYawRate, 150.0, 22.0)) {}

    const char* name() const override { return "deck-landing"; }
    double timeLimit() const override { return 400.0; }
    bool movingReference() const override { return true; }

    void setUp(const RunConfig& cfg) override {
        quick_ = cfg.quick;
        ship().advance(0.0);
        // In the air 80 m astern of the spot, over the sea, keeping station with the ship.
        const Vec p = ship().deckPoint(kSpotForward - 80.0, 0.0);
        heli_.setFuel(useAircraft(cfg, 800.0));
        heli_.initAirStart(Vec(p.x, kDeckHeight + kApproachHeight + restingHeight_, p.z),
                           ship().deckPointVelocity(kSpotForward - 80.0, 0.0), float(ship().yaw()), 0.0f, 0.0f);
        ground_->report(heli_);
        shipYaw0_ = ship().yaw();
        updateReference();
        enter(Stage::Approach, "approach over the sea", 0.0);
    }

    bool beforeFrame(double t, double dt) override {
        ship().advance(t);
        updateReference();
        ground_->report(heli_);  // every frame: the deck moves and turns
        const double inPhase = t - phaseStart_;
        const Vec off = offsetFromSpot();
        const double dist = std::sqrt(off.x * off.x + off.z * off.z);
        const double relSpeed = std::sqrt(relSpot().x * relSpot().x + relSpot().z * relSpot().z);
        switch (stage_) {
            case Stage::Approach:
                if (!overDeck_ && ship().overDeck(heli_.getPosition())) {
                    overDeck_ = true;
                    setPhase("approach over the deck");
                }
                if (dist < 3.0 && relSpeed < 0.5)
                    enter(Stage::OverSpot, "over the spot", t);
                else if (inPhase > 120.0)
                    abort("the approach never reached the landing spot");
                break;
            case Stage::OverSpot:
                // The pilot goes down once it keeps station over the spot.
                if (heli_.getPosition().y - restingHeight_ - kDeckHeight < kApproachHeight - 5.0)
                    enter(Stage::Descent, "descent", t);
                else if (inPhase > 60.0)
                    abort("the helicopter could not keep station over the spot");
                break;
            case Stage::Descent:
                if (mainWheelsDown()) {
                    touchdown_ = t;
                    touchdownOffset_ = dist;
                    touchdownSink_ = -relativeVelocity().y;
                    setBrakes(true);
                    enter(Stage::Touchdown, "touchdown", t);
                } else if (inPhase > 60.0) {
                    abort("the descent never reached the deck");
                }
                break;
            case Stage::Touchdown:
                if (inPhase > 3.0) {
                    onDeckFrom_ = off;
                    headingOnDeck0_ = headingError(heli_.getYaw(), ship().yaw());
                    shipYawOnDeck0_ = ship().yaw();
                    enter(Stage::OnDeck, "on deck, brakes on", t);
                }
                break;
            case Stage::OnDeck: {
                const double dx = off.x - onDeckFrom_.x, dz = off.z - onDeckFrom_.z;
                drift_ = std::max(drift_, std::sqrt(dx * dx + dz * dz));
                if (inPhase > (quick_ ? 12.0 : 40.0)) return false;
                break;
            }
        }
        fly(dt);
        return true;
    }

    void afterFrame(double) override {}

    void finish(Outcome& out) override {
        const Vec off = offsetFromSpot();
        const double headingChange = (headingError(heli_.getYaw(), ship().yaw()) - headingOnDeck0_) * kDeg;
        out.facts = {
            {"touchdownTime", touchdown_, "s"},
            {"touchdownOffset", touchdownOffset_, "m"},
            {"touchdownSinkRate", touchdownSink_, "m/s"},
            {"driftOnDeck", drift_, "m"},
            {"shipTurned", (ship().yaw() - shipYaw0_) * kDeg, "deg"},
            {"shipTurnedOnDeck", (ship().yaw() - shipYawOnDeck0_) * kDeg, "deg"},
            {"headingOnDeckChange", headingChange, "deg"},
            {"finalRelativeSpeed", Math::length(relativeVelocity()), "m/s"},
            {"finalOffset", std::sqrt(off.x * off.x + off.z * off.z), "m"},
        };
        char b[200];
        if (touchdownOffset_ > 3.0) {
            std::snprintf(b, sizeof b, "touched down %.1f m from the landing spot", touchdownOffset_);
            out.failures.push_back(b);
        }
        if (touchdownSink_ > 1.0) {
            std::snprintf(b, sizeof b, "hard landing on the deck: %.2f m/s", touchdownSink_);
            out.failures.push_back(b);
        }
        if (!ship().overDeck(heli_.getPosition())) out.failures.push_back("the helicopter is no longer on the deck");
        if (drift_ > 0.5) {
            std::snprintf(b, sizeof b, "the helicopter slid %.2f m on the deck with its brakes on", drift_);
            out.failures.push_back(b);
        }
        if (std::fabs(headingChange) > 2.0) {
            std::snprintf(b, sizeof b, "the helicopter did not turn with the deck (%.1f deg behind)", headingChange);
            out.failures.push_back(b);
        }
        if (!restingOnGear()) {
            std::snprintf(b, sizeof b, "the helicopter did not come to rest on the deck (%.3f m/s relative speed)",
                          Math::length(relativeVelocity()));
            out.failures.push_back(b);
        }
    }

private:
    enum class Stage { Approach, OverSpot, Descent, Touchdown, OnDeck };

    ShipDeck& ship() { return static_cast<ShipDeck&>(*ground_); }
    const ShipDeck& ship() const { return static_cast<const ShipDeck&>(*ground_); }

    void enter(Stage s, const char* phase, double t) {
        stage_ = s;
        setPhase(phase);
        phaseStart_ = t;
    }

    void updateReference() {
        ref_ = ship().deckPoint(kSpotForward, 0.0);
        refYaw_ = ship().yaw();
        refHeight_ = kDeckHeight;
    }
    // The helicopter from the spot, in deck axes (forward, 0, starboard).
    Vec offsetFromSpot() const { return ship().toDeck(heli_.getPosition()) - Vec(kSpotForward, 0.0, 0.0); }
    // The helicopter's velocity relative to the spot, world axes.
    Vec relSpot() const { return heli_.getVelocity_w() - ship().deckPointVelocity(kSpotForward, 0.0); }

    void fly(double dt) {
        pilot_.land(ref_, ship().yaw(), ship().deckPointVelocity(kSpotForward, 0.0));
        pilot_.fly(heli_, dt);
        brakes_ = heli_.getGearPost(1)->wheelBrake;
    }

    Karvex::Tobrin::HelicopterPilot pilot_;
    Stage stage_ = Stage::Approach;
    bool quick_ = false, overDeck_ = false;
    double phaseStart_ = 0.0;
    double shipYaw0_ = 0.0, shipYawOnDeck0_ = 0.0, headingOnDeck0_ = 0.0;
    double touchdown_ = -1.0, touchdownOffset_ = 0.0, touchdownSink_ = 0.0;
    Vec onDeckFrom_;
    double drift_ = 0.0;
};

}  // namespace

std::unique_ptr<Scenario> makeDeckLanding() { return std::make_unique<DeckLanding>(); }

}  // namespace TobrinSim
