// What the helicopter scenarios share: one default helicopter (the scenarios
// fly it with the library's HelicopterPilot), its ground, the events a script waits for (wheels off,
// wheels down, settled) and the telemetry of rotor, engines and APU.
#pragma once

#include <cmath>
#include <memory>

#include "FlightState.h"
#include "Scenario.h"
#include "Tobrin/AIHelicopterFM.h"

namespace TobrinSim {

class HelicopterScenario : public Scenario {
public:
    Karvex::Tobrin::AIAerodyneFM& aircraft() override { return heli_; }
    const Ground& ground() const override { return *ground_; }
    double restingHeight() const override { return restingHeight_; }
    void fillSample(Sample& s) const override;

protected:
    explicit HelicopterScenario(std::unique_ptr<Ground> ground,
                                const Karvex::Tobrin::AIHelicopterInit& r = Karvex::Tobrin::AIHelicopterInit());

    // At the start of setUp: the helicopter of cfg's aircraft file, if any,
    // in place of the one built, and the fuel to load (the file's capacity
    // or the scenario's own load).
    double useAircraft(const RunConfig& cfg, double scenarioFuel);
    FlightState state() const { return FlightState::of(heli_, *ground_, restingHeight_); }
    void setBrakes(bool on) {
        brakes_ = on;
        heli_.setWheelBrakeOnOff(on);
    }
    // Every strut extended: nothing touches the ground.
    bool wheelsOff() const;
    // Both main struts carry load.
    bool mainWheelsDown() const;
    // At rest on all three legs relative to the ground under it.
    bool restingOnGear() const;
    // Relative engine speed, 0 the APU, 1.. the engines.
    double engine(int i) const { return heli_.getEngineRelativeRPM(i); }
    // Velocity relative to the ground under the aircraft.
    Vec relativeVelocity() const;
    // Seconds since t0 (a phase start).
    static double since(double t, double t0) { return t - t0; }

    Karvex::Tobrin::AIHelicopterInit record_;
    Karvex::Tobrin::AIHelicopterFM heli_;
    std::unique_ptr<Ground> ground_;
    double restingHeight_;
    bool brakes_ = false;
    // The scenario's reference point (a pad, a deck spot) and its heading, for telemetry.
    Vec ref_;
    double refYaw_ = 0.0;
    double refHeight_ = 0.0;  // world height of the surface at the reference point, m
};

}  // namespace TobrinSim
