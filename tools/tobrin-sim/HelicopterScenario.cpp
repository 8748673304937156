#include "HelicopterScenario.h"

#include "common/Placement.h"

namespace TobrinSim {

HelicopterScenario::HelicopterScenario(std::unique_ptr<Ground> ground, const Karvex::Tobrin::AIHelicopterInit& r)
    : record_(r), heli_(r), ground_(std::move(ground)), restingHeight_(TobrinTest::restingOriginHeight(r, 0.0)) {}

double HelicopterScenario::useAircraft(const RunConfig& cfg, double scenarioFuel) {
    if (cfg.aircraft.helicopter) {
        record_ = *cfg.aircraft.helicopter;
        heli_ = Karvex::Tobrin::AIHelicopterFM(record_);
        restingHeight_ = TobrinTest::restingOriginHeight(record_, 0.0);
    }
    return cfg.aircraft.fuelOr(scenarioFuel);
}

bool HelicopterScenario::wheelsOff() const {
    return heli_.getStrutCompression(0) == 0.0 && heli_.getStrutCompression(1) == 0.0 &&
           heli_.getStrutCompression(2) == 0.0;
}

bool HelicopterScenario::mainWheelsDown() const {
    return heli_.getStrutCompression(1) > 0.02 && heli_.getStrutCompression(2) > 0.02;
}

Vec HelicopterScenario::relativeVelocity() const {
    const Vec p = heli_.getPosition();
    return heli_.getVelocity_w() - ground_->surfaceAt(p).velocityAt(p);
}

bool HelicopterScenario::restingOnGear() const {
    for (int g = 0; g < 3; ++g) {
        const double c = heli_.getStrutCompression(g);
        if (c < 0.02 || c > 0.98) return false;
    }
    // Moving with the ground, turning with it at most.
    const Vec w = heli_.getRotateSpeed_w();
    const Surface s = ground_->surfaceAt(heli_.getPosition());
    return Math::length(relativeVelocity()) < 0.05 && std::fabs(w.x) < 0.01 && std::fabs(w.z) < 0.01 &&
           std::fabs(w.y - s.yawRate) < 0.01;
}

void HelicopterScenario::fillSample(Sample& s) const {
    fillAircraftSample(s, heli_, *ground_, restingHeight_);
    s.rotorRpm = 100.0 * heli_.getRotorRelativeRPM();
    s.apuRpm = 100.0 * engine(0);
    s.engine1Rpm = 100.0 * engine(1);
    s.engine2Rpm = 100.0 * engine(2);
    s.brakes = brakes_ ? 1.0 : 0.0;
    s.refX = ref_.x;
    s.refZ = ref_.z;
    s.refHeight = refHeight_;
    const Vec d = heli_.getPosition() - ref_;
    const Vec f = headingVector(refYaw_), r = rightOfHeading(refYaw_);
    s.relForward = d.x * f.x + d.z * f.z;
    s.relRight = d.x * r.x + d.z * r.z;
    s.rotorIF = heli_.getRotorIF();
}

}  // namespace TobrinSim
