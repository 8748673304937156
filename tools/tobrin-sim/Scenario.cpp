#include "Scenario.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Scenarios.h"
#include "Tobrin/State.h"

namespace TobrinSim {

namespace {

constexpr double kDeg = 57.29577951308232;

bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string at(double t) {
    char b[48];
    std::snprintf(b, sizeof b, " at t = %.2f s", t);
    return b;
}

// Physics gone wrong, whatever the script: the reason, or empty.
std::string watchdog(Scenario& s, double t) {
    const Karvex::Tobrin::AIAerodyneFM& a = s.aircraft();
    const Vec p = a.getPosition(), v = a.getVelocity_w(), w = a.getRotateSpeed_w();
    if (!finite(p) || !finite(v) || !finite(w) || !std::isfinite(a.getYaw()) || !std::isfinite(a.getPitch()) ||
        !std::isfinite(a.getRoll()))
        return "the model produced a NaN or an infinite value (position, velocity or attitude)" + at(t);
    const double above = p.y - s.ground().surfaceAt(p).height;
    // Standing on fully compressed struts still leaves most of the resting
    // height; far less means the gear no longer holds the aircraft up.
    if (above < 0.4 * s.restingHeight()) {
        char b[160];
        std::snprintf(b, sizeof b,
                      "the aircraft fell through the ground (body origin %.2f m above the surface, "
                      "%.2f m when standing)",
                      above, s.restingHeight());
        return b + at(t);
    }
    if (Math::length(v) > 300.0) return "the aircraft ran away (speed above 300 m/s)" + at(t);
    return {};
}

}  // namespace

double Outcome::fact(const std::string& name) const {
    for (const Fact& f : facts)
        if (f.name == name) return f.value;
    return std::numeric_limits<double>::quiet_NaN();
}

const std::vector<ScenarioInfo>& scenarios() {
    static const std::vector<ScenarioInfo> list = {
        {"ground-start", "cold start on a runway, hover, cruise at 30 m/s, turn, approach, landing, shut-down",
         &makeGroundStart},
        {"deck-landing", "a helicopter lands on a ship deck that sails at 8 m/s and turns, and stays on it",
         &makeDeckLanding},
        {"taxi", "an aircraft on its gear rolls, steers its nose wheel, brakes and holds on a 1.5 deg slope",
         &makeTaxi},
        {"damage", "a hovering helicopter loses a blade, then its tail rotor, and comes down", &makeDamage},
        {"route", "a helicopter flown by the library's pilot takes off, flies a route (--route) and lands where it began",
         &makeRoute},
    };
    return list;
}

std::unique_ptr<Scenario> makeScenario(const std::string& name) {
    for (const ScenarioInfo& i : scenarios())
        if (name == i.name) return i.make();
    return nullptr;
}

Outcome run(Scenario& s, const RunConfig& cfg, Observer* observer) {
    Outcome out;
    s.setUp(cfg);
    if (!cfg.startState.empty()) {
        try {
            Karvex::Tobrin::restoreState(s.aircraft(), cfg.startState.data(), cfg.startState.size());
        } catch (const Karvex::Tobrin::StateError& e) {
            out.failures.push_back(std::string("the snapshot to start from was refused: ") + e.what());
            out.ok = false;
            return out;
        }
    }
    for (const auto& d : cfg.damage) s.aircraft().setStructureIF(d.first, d.second);
    const double dt = 1.0 / cfg.rate;
    long n = 0;
    double t = 0.0;
    Sample sample;
    std::string lastPhase = s.phase();
    s.fillSample(sample);
    sample.time = 0.0;
    sample.phase = s.phase();
    if (observer) observer->onSample(sample, true);

    bool finished = false;
    bool saved = !(cfg.saveAt >= 0.0 && cfg.save);
    if (!saved && cfg.saveAt == 0.0) {
        cfg.save(s.aircraft(), 0.0);
        saved = true;
    }
    while (t < s.timeLimit()) {
        if (cfg.stop && *cfg.stop) {
            out.interrupted = true;
            break;
        }
        if (!s.beforeFrame(t, dt)) {
            finished = true;
            break;
        }
        if (!s.aborted().empty()) break;
        s.aircraft().simulate(dt);
        t = double(++n) * dt;  // no drift over a long run
        s.afterFrame(t);
        if (!saved && t >= cfg.saveAt) {
            cfg.save(s.aircraft(), t);
            saved = true;
        }
        if (s.aborted().empty()) {
            const std::string why = watchdog(s, t);
            if (!why.empty()) s.abort(why);
        }
        s.fillSample(sample);
        sample.time = t;
        sample.phase = s.phase();
        const bool changed = sample.phase != lastPhase;
        lastPhase = sample.phase;
        if (observer) observer->onSample(sample, changed);
        if (!s.aborted().empty()) break;
    }
    out.simulatedSeconds = t;
    out.frames = n;
    if (!s.aborted().empty()) {
        out.failures.push_back(s.aborted());
    } else if (out.interrupted) {
        char b[80];
        std::snprintf(b, sizeof b, "stopped at t = %.2f s, before the end", t);
        out.failures.push_back(b);
    } else {
        if (!finished) {
            char b[160];
            std::snprintf(b, sizeof b, "the script did not finish within %.0f s (stuck in phase \"%s\")", s.timeLimit(),
                          s.phase().c_str());
            out.failures.push_back(b);
        }
        s.finish(out);
    }
    out.ok = out.failures.empty();
    return out;
}

void fillAircraftSample(Sample& s, const Karvex::Tobrin::AIAerodyneFM& a, const Ground& g, double restingHeight) {
    const Vec p = a.getPosition(), v = a.getVelocity_w();
    const Surface under = g.surfaceAt(p);
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    s.height = p.y - under.height - restingHeight;
    s.groundY = under.height;
    s.vx = v.x;
    s.vy = v.y;
    s.vz = v.z;
    const Vec rel = v - under.velocityAt(p);
    s.groundSpeed = std::sqrt(rel.x * rel.x + rel.z * rel.z);
    s.yaw = a.getYaw() * kDeg;
    s.pitch = a.getPitch() * kDeg;
    s.roll = a.getRoll() * kDeg;
    s.yawRate = a.getRotateSpeed_l().y * kDeg;
    s.fuel = a.getFuel();
    const Vec n = a.calcGFactor();
    s.nx = n.x;
    s.ny = n.y;
    s.nz = n.z;
    s.strutSupport = a.getStrutCompression(0);
    s.strutLeft = a.getStrutCompression(1);
    s.strutRight = a.getStrutCompression(2);
    s.noseWheel = a.getSupportGearPostRelativeYaw();
    s.stickX = a.getStickXPos();
    s.stickZ = a.getStickZPos();
    s.pedals = a.getRudderPos();
    s.collective = a.getThrottlePos();

    const Math::Matrix<3, float> m = a.getOrientation();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.axes[i][j] = double(m[i][j]);
    const Vec w = a.getRotateSpeed_l(), vl = a.getVelocity_l();
    s.rate_l[0] = w.x;
    s.rate_l[1] = w.y;
    s.rate_l[2] = w.z;
    s.velocity_l[0] = vl.x;
    s.velocity_l[1] = vl.y;
    s.velocity_l[2] = vl.z;
    Ground::Vessel ship;
    s.ship = g.vessel(&ship);
    if (s.ship) {
        s.shipX = ship.center.x;
        s.shipZ = ship.center.z;
        s.shipYaw = ship.yaw;
    }
}

}  // namespace TobrinSim
