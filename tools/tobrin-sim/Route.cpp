// route: the library's helicopter pilot flies a route. The helicopter stands
// hot on a pad at the origin, takes off to 30 m, flies to each point of the
// route in turn at its speed (ending each leg in a hover over the point) and
// lands back on the pad, on the heading it started with. The route comes
// from --route, or is three legs of 1.2 km at 40 m/s and 100 to 150 m.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "HelicopterScenario.h"
#include "Scenarios.h"
#include "Tobrin/HelicopterPilot.h"

namespace TobrinSim {

using Karvex::Tobrin::HelicopterPilot;

namespace {

constexpr double kTakeOffHeight = 30.0;  // m of gear height
constexpr double kPadYaw = 0.0;
constexpr double kMaxRouteSpeed = 70.0;  // m/s, the pilot's own limit
constexpr double kLegTime = 600.0;       // s a leg may take at most

// One number, the whole of [b, e).
bool readNumber(const std::string& s, std::size_t b, std::size_t e, double* out) {
    if (b >= e)
        return false;
    const std::string part = s.substr(b, e - b);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(part.c_str(), &end);
    if (errno != 0 || end != part.c_str() + part.size() || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

class Route : public HelicopterScenario {
public:
    Route() : HelicopterScenario(std::make_unique<Runway>(0.0)) {}

    const char* name() const override { return "route"; }
    double timeLimit() const override { return 7200.0; }

    void setUp(const RunConfig& cfg) override {
        route_ = cfg.route;
        if (route_.empty())
            route_ = {
                {Vec(1200.0, 120.0, 0.0), 40.0}, {Vec(1200.0, 150.0, 1200.0), 40.0}, {Vec(0.0, 100.0, 1200.0), 40.0}};
        heli_.setFuel(useAircraft(cfg, 1500.0));
        heli_.initHotStart(Vec(0.0, restingHeight_, 0.0), float(kPadYaw), Vec());
        ground_->report(heli_);
        ref_ = Vec();
        refYaw_ = kPadYaw;
        pilot_.takeOff(kTakeOffHeight);
        setPhase("take-off");
    }

    bool beforeFrame(double t, double dt) override {
        ground_->report(heli_);
        if (t - legStart_ > kLegTime) {
            abort("the pilot did not reach its goal in " + std::to_string(int(kLegTime)) + " s");
            return false;
        }
        if (pilot_.arrived()) {
            if (pilot_.mode() == HelicopterPilot::Mode::Landed)
                return false;
            legStart_ = t;
            if (next_ < route_.size()) {
                const Waypoint& w = route_[next_++];
                pilot_.flyTo(w.point, w.speed);
                char b[120];
                std::snprintf(b, sizeof b, "leg %zu to %.0f, %.0f, %.0f", next_, w.point.x, w.point.y, w.point.z);
                setPhase(b);
            } else if (pilot_.mode() != HelicopterPilot::Mode::Landing) {
                pilot_.land(Vec(0.0, 0.0, 0.0), kPadYaw);
                setPhase("landing on the pad");
            }
        }
        pilot_.fly(heli_, dt);
        setBrakes(heli_.getGearPost(1)->wheelBrake);
        return true;
    }

    void afterFrame(double t) override {
        const bool down = mainWheelsDown();
        if (pilot_.mode() == HelicopterPilot::Mode::Landing && down && !touched_) {
            touched_ = true;
            touchdown_ = t;
            sink_ = -relativeVelocity().y;
            const Vec p = heli_.getPosition();
            offset_ = std::sqrt(p.x * p.x + p.z * p.z);
            heading_ = std::fabs(headingError(heli_.getYaw(), kPadYaw));
        }
        const Vec v = heli_.getVelocity_w();
        fastest_ = std::max(fastest_, std::sqrt(v.x * v.x + v.z * v.z));
    }

    void finish(Outcome& out) override {
        out.facts = {
            {"legs", double(route_.size()), ""}, {"fastestGroundSpeed", fastest_, "m/s"},
            {"touchdownTime", touchdown_, "s"},  {"touchdownSinkRate", sink_, "m/s"},
            {"touchdownOffset", offset_, "m"},   {"touchdownHeadingError", heading_, "rad"},
            {"fuelLeft", heli_.getFuel(), "kg"},
        };
        char b[200];
        if (!touched_)
            out.failures.push_back("the helicopter never touched down on the pad");
        if (touched_ && sink_ > 1.0) {
            std::snprintf(b, sizeof b, "hard landing: %.2f m/s", sink_);
            out.failures.push_back(b);
        }
        if (touched_ && offset_ > 2.0) {
            std::snprintf(b, sizeof b, "touched down %.1f m from the pad", offset_);
            out.failures.push_back(b);
        }
        if (touched_ && heading_ > 0.1) {
            std::snprintf(b, sizeof b, "touched down %.2f rad off the pad's heading", heading_);
            out.failures.push_back(b);
        }
        if (pilot_.mode() != HelicopterPilot::Mode::Landed)
            out.failures.push_back("the pilot did not finish landed");
    }

private:
    HelicopterPilot pilot_;
    std::vector<Waypoint> route_;
    std::size_t next_ = 0;
    double legStart_ = 0.0, fastest_ = 0.0;
    bool touched_ = false;
    double touchdown_ = -1.0, sink_ = 0.0, offset_ = 0.0, heading_ = 0.0;
};

}  // namespace

std::unique_ptr<Scenario> makeRoute() { return std::make_unique<Route>(); }

bool parseRoute(const std::string& text, std::vector<Waypoint>* points, std::string* why) {
    std::vector<Waypoint> out;
    std::size_t b = 0;
    while (b <= text.size()) {
        std::size_t e = text.find(';', b);
        if (e == std::string::npos)
            e = text.size();
        if (e == b && e == text.size() && !out.empty())
            break;  // a trailing ';'
        const std::string point = text.substr(b, e - b);
        const std::size_t at = point.find('@');
        const std::size_t c1 = point.find(',');
        const std::size_t c2 = c1 == std::string::npos ? c1 : point.find(',', c1 + 1);
        Waypoint w;
        char msg[160];
        std::snprintf(msg, sizeof msg, "point %zu", out.size() + 1);
        if (at == std::string::npos || c2 == std::string::npos || c2 > at || !readNumber(point, 0, c1, &w.point.x) ||
            !readNumber(point, c1 + 1, c2, &w.point.y) || !readNumber(point, c2 + 1, at, &w.point.z) ||
            !readNumber(point, at + 1, point.size(), &w.speed)) {
            if (why)
                *why = std::string(msg) + " ('" + point + "') is not x,y,z@speed";
            return false;
        }
        const double bound = Karvex::Tobrin::AIAerodyneFM::kMaxCoordinate;
        if (std::fabs(w.point.x) > bound || std::fabs(w.point.z) > bound || w.point.y > bound || w.point.y < 0.0) {
            if (why)
                *why = std::string(msg) + " lies under the ground or beyond 1e7 m";
            return false;
        }
        if (!(w.speed > 0.0) || w.speed > kMaxRouteSpeed) {
            if (why)
                *why = std::string(msg) + ": the speed must be above 0 and at most 70 m/s";
            return false;
        }
        out.push_back(w);
        if (out.size() > kMaxWaypoints) {
            if (why)
                *why = "a route of at most " + std::to_string(kMaxWaypoints) + " points";
            return false;
        }
        b = e + 1;
    }
    *points = out;
    return true;
}

}  // namespace TobrinSim
