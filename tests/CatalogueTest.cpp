// The aircraft catalogue (data/aircraft): every file reads, and every
// aircraft behaves as its published figures say a real one of its type does,
// within what the models can reproduce. Where a figure lies beyond the model,
// the table names the gap, and the test checks that the gap is the one stated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/AircraftFile.h"
#include "Weather/StandardAtmosphere.h"
#include "common/Helicopters.h"
#include "common/TestAtmosphere.h"

using namespace Karvex::Tobrin;
using Vec = Math::Vector<3, double>;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kG = 9.81;

std::string path(const char* file) { return std::string(TOBRIN_CATALOGUE_DIR) + "/" + file; }

// A hover ceiling a source publishes: the height (m, standard day) up to
// which the type hovers at that mass, in or out of ground effect. The model
// hovers at `height + possibleAt` and not at `height + impossibleAt`: by
// default a little below and not far above; where the model's formulas
// cannot come closer, wider, and `gap` says why.
struct Ceiling {
    double height = 0.0;  // 0: none published
    double mass = 0.0;    // kg
    bool inGroundEffect = false;
    double possibleAt = -300.0, impossibleAt = 600.0;  // m from the published height
    const char* gap = "";
};

struct Helicopter {
    const char* file;
    // The mass at which the model hovers out of ground effect at sea level
    // within its installed power: the maximum mass, or, where gap says why
    // the model cannot, a lower published mass.
    double hoverMass;
    const char* hoverGap;
    Ceiling ceiling;
};

// The power a hover takes in the model lies above a real rotor's: the rotor
// model counts the blades' profile drag at the tip speed over the whole
// radius (about twice a real rotor's) and gives the tail rotor a fixed 15 %.
// For the Mi-17, whose engines give less power per tonne than the others',
// that costs the 13 000 kg hover out of ground effect (about 20 % short) and
// some 1000 m of its 1760 m hover ceiling at 11 100 kg.
constexpr const char* kMi17PowerGap =
    "the model's rotor takes about 20 % more power than a real one (profile drag at the tip speed over the whole "
    "radius, a fixed 15 % for the tail rotor): at 13 000 kg it cannot hover out of ground effect on 2 x 1397 kW, "
    "and at 11 100 kg its ceiling lies near 730 m rather than 1760 m";

const std::vector<Helicopter>& helicopters() {
    static const std::vector<Helicopter> list = {
        {"as350b3.json", 2250.0, "", {}},
        {"aw139.json", 6400.0, "", {}},
        {"mi17.json", 11100.0, kMi17PowerGap, {1760.0, 11100.0, false, -1200.0, 0.0, kMi17PowerGap}},
        {"ch47a.json",
         14969.0,
         "",
         {579.0, 14969.0, true, -100.0, 2800.0,
          "the model hovers in ground effect up to about 3 km where the type's 1962 figure is 579 m: its two "
          "rotors work in clean air, while the real aft rotor works in the forward rotor's wake and the "
          "fuselage under both discs takes their downwash, which together cost a tandem a fifth or more of its "
          "lift power; the published figure is also far below what 2 x 1976 kW lift by momentum theory alone"}},
    };
    return list;
}

const char* const kAerodynes[] = {"c172s.json", "b737-800.json"};

std::vector<std::string> helicopterFiles() {
    std::vector<std::string> v;
    for (const Helicopter& h : helicopters())
        v.push_back(h.file);
    return v;
}

double rotors(const AIHelicopterInit& r) { return r.rotorScheme == RotorSchemeTandem ? 2.0 : 1.0; }
double installedPower(const AIHelicopterInit& r) { return r.enginesNum * r.powerLimit[1] * 1000.0; }  // W
double enginePower(const AIHelicopterFM& h) {
    double p = 0.0;
    for (unsigned i = 1; i <= h.getEnginesNum(); ++i)
        p += h.getEngine(int(i))->getPower();
    return p;
}

// Brings the model to a mass, fuel included, with the difference as payload
// at the mass centre.
void setMass(AIAerodyneFM& a, const AIAerodyneInit& r, double mass, double fuel = 300.0) {
    a.setFuel(fuel);
    a.setPayload(mass - r.emptyMass - fuel, Vec());
}

// The helicopter held still at `height` in still standard air (a test stand):
// the whole model runs (engines, governor, rotor) but the body does not
// move. Out of ground effect the ground lies 500 m below; in ground effect
// the helicopter stands on its extended gear.
struct Stand {
    Weather::StandardAtmosphere air;
    TobrinTest::AtmosphereScope scope;
    AIHelicopterFM heli;
    double ground;

    Stand(const AIHelicopterInit& r, double mass, double height, bool ige, double temperatureOffset = 0.0)
        : scope(setOffset(air, temperatureOffset)), heli(r) {
        setMass(heli, r, mass);
        ground = ige ? height : height - 500.0;
        const double y = ige ? height + TobrinTest::restingOriginHeight(r, 0.0) : height;
        heli.initAirStart(Vec(0.0, y, 0.0), Vec(), 0.0f, 0.0f, 0.0f);
        TobrinTest::levelGround(heli, ground);
        heli.setFreeze(AIFreezeMotion);
        heli.setStickX(0.07 / 0.3);  // the disc level: all of the thrust lifts
    }
    static Weather::IAtmosphere* setOffset(Weather::StandardAtmosphere& a, double dT) {
        a.setTemperatureOffset(dT);
        return &a;
    }
    // Steady state at a collective: thrust (N) and engine power (W).
    std::pair<double, double> run(double collective, double seconds = 30.0) {
        heli.setThrottle(collective);
        for (int i = 0; i < int(seconds * 60.0); ++i) {
            heli.simulate(1.0 / 60.0);
            TobrinTest::levelGround(heli, ground);
        }
        return {heli.getRotorThrust(), enginePower(heli)};
    }
};

// The most the rotor lifts there, N: the collective raised step by step
// until the engines' power holds the rotor back.
double maxThrust(const AIHelicopterInit& r, double mass, double height, bool ige) {
    Stand s(r, mass, height, ige);
    double best = 0.0;
    for (double c = 0.3; c <= 1.0001; c += 0.05)
        best = std::max(best, s.run(c).first);
    return best;
}

// Engine power (W) and rotor speed for a thrust equal to the weight, from
// the collective that gives it.
struct Hover {
    double power = 0.0, rotorSpeed = 0.0, collective = -1.0;
};
Hover hoverPower(const AIHelicopterInit& r, double mass, double height) {
    double lo = 0.0, hi = 1.0;
    Hover h;
    for (int i = 0; i < 14; ++i) {
        const double c = 0.5 * (lo + hi);
        Stand s(r, mass, height, false);
        const auto tp = s.run(c, 40.0);
        if (tp.first < mass * kG) {
            lo = c;
        } else {
            hi = c;
            h = {tp.second, s.heli.getRotorRelativeRPM(), c};
        }
    }
    return h;
}

double heightOfOrigin(const AIAerodyneFM& a) { return a.getPosition().y; }

// Dropped at its maximum mass with the struts extended 0.5 m above level
// ground, brakes on, left 20 s to settle; then left to stand 30 s more.
template <class Model, class Record>
void expectFirmLandingEndsUpright(const Record& r, const std::string& name) {
    Model m(r);
    setMass(m, r, r.maxMass);
    const double resting = TobrinTest::restingOriginHeight(r, 0.0);
    m.initColdStart(Vec(0.0, resting + 0.5, 0.0), 0.0f, Vec());
    TobrinTest::levelGround(m);
    m.setWheelBrakeOnOff(true);
    // The angle at which the mass centre would pass over the main wheels:
    // the nose may rise on a firm landing, but stays 5 deg short of it (the
    // library's default aerodyne, 12.8 deg from tipping, rises 10.9 deg).
    const double tipBack = std::atan2(-r.mainGearPos_l.x, -r.mainGearPos_l.y);
    double noseUp = 0.0, worstRoll = 0.0, lowest = 1e9;
    const int n = int(20.0 * 60.0);
    for (int i = 0; i < n; ++i) {
        m.simulate(1.0 / 60.0);
        TobrinTest::levelGround(m);
        noseUp = std::max(noseUp, double(m.getPitch()));
        worstRoll = std::max(worstRoll, std::fabs(double(m.getRoll())));
        lowest = std::min(lowest, heightOfOrigin(m));
    }
    // Upright on its legs, none of them bottomed or in the air, at rest.
    EXPECT_LT(noseUp, tipBack - 5.0 * kPi / 180.0) << name;
    EXPECT_LT(worstRoll, 0.5 * kPi / 180.0) << name;
    EXPECT_LT(std::fabs(m.getPitch()), 2.0 * kPi / 180.0) << name;
    EXPECT_LT(std::fabs(m.getRoll()), 0.5 * kPi / 180.0) << name;
    for (int g = 0; g < 3; ++g) {
        EXPECT_GT(m.getStrutCompression(g), 0.05) << name << " leg " << g;
        EXPECT_LT(m.getStrutCompression(g), 0.95) << name << " leg " << g;
    }
    EXPECT_LT(Math::length(m.getVelocity_w()), 0.01) << name;
    // The fall took the struts, not the body: the origin stayed well above
    // where fully compressed struts would put it.
    EXPECT_GT(lowest, resting - std::max(r.mainStrutLength, r.supportStrutLength) - 0.05) << name;

    // Braked on level ground it stays where it stands.
    const Vec p0 = m.getPosition();
    for (int i = 0; i < 30 * 60; ++i) {
        m.simulate(1.0 / 60.0);
        TobrinTest::levelGround(m);
    }
    const Vec d = m.getPosition() - p0;
    EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 0.005) << name;
}

}  // namespace

TEST(Catalogue, EveryFileReadsWithItsMetadataAndMatchesTheDerivation) {
    for (const std::string& f : helicopterFiles()) {
        AircraftInfo info;
        const AIHelicopterInit r = readHelicopterInit(path(f.c_str()), info);
        EXPECT_FALSE(info.name.empty()) << f;
        EXPECT_FALSE(info.source.empty()) << f;
        EXPECT_FALSE(info.description.empty()) << f;
        ASSERT_TRUE(info.fuelCapacity.has_value()) << f;
        // The tanks hold less than the aircraft can lift beyond its empty mass.
        EXPECT_GT(*info.fuelCapacity, 0.0) << f;
        EXPECT_LT(*info.fuelCapacity, r.maxMass - r.emptyMass) << f;
        EXPECT_LT(r.emptyMass, r.maxMass) << f;
    }
    for (const char* f : kAerodynes) {
        AircraftInfo info;
        const AIAerodyneInit r = readAerodyneInit(path(f), info);
        EXPECT_FALSE(info.source.empty()) << f;
        ASSERT_TRUE(info.fuelCapacity.has_value()) << f;
        EXPECT_LT(*info.fuelCapacity, r.maxMass - r.emptyMass) << f;
    }
}

// A file added to data/aircraft without its published figures in these tables
// would go unchecked.
TEST(Catalogue, TheTablesNameEveryFileOfTheCatalogue) {
    std::vector<std::string> listed = helicopterFiles();
    listed.insert(listed.end(), std::begin(kAerodynes), std::end(kAerodynes));
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(TOBRIN_CATALOGUE_DIR))
        if (e.path().extension() == ".json")
            found.push_back(e.path().filename().string());
    std::sort(listed.begin(), listed.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, listed);
}

TEST(Catalogue, CoversTheClassesAndSpreadsTheHelicopterMasses) {
    double lightest = 1e9, heaviest = 0.0;
    bool single = false, twin = false, tandem = false;
    for (const std::string& f : helicopterFiles()) {
        const AIHelicopterInit r = readHelicopterInit(path(f.c_str()));
        lightest = std::min(lightest, r.maxMass);
        heaviest = std::max(heaviest, r.maxMass);
        single = single || r.enginesNum == 1;
        twin = twin || (r.enginesNum == 2 && r.rotorScheme == RotorSchemeTailRotor);
        tandem = tandem || r.rotorScheme == RotorSchemeTandem;
    }
    EXPECT_TRUE(single && twin && tandem);
    EXPECT_GT(heaviest, 3.0 * lightest);
    const AIAerodyneInit light = readAerodyneInit(path("c172s.json"));
    const AIAerodyneInit heavy = readAerodyneInit(path("b737-800.json"));
    EXPECT_LT(light.maxMass, 1500.0);
    EXPECT_GT(heavy.maxMass, 20000.0);
}

// Tip speeds of real rotors lie near 200 to 230 m/s (compressibility at the
// advancing tip bounds them above, stored energy for autorotation below);
// disc loadings from about 100 N/m^2 for light piston types to 700 for the
// heaviest transports.
TEST(Catalogue, TipSpeedAndDiscLoadingLieInTheRangesOfRealRotors) {
    for (const std::string& f : helicopterFiles()) {
        const AIHelicopterInit r = readHelicopterInit(path(f.c_str()));
        const double tip = r.diam / 2.0 * std::fabs(r.rpm) * kPi / 30.0;
        const double disc = r.maxMass * kG / (rotors(r) * kPi * r.diam * r.diam / 4.0);
        EXPECT_GT(tip, 190.0) << f;
        EXPECT_LT(tip, 235.0) << f;
        EXPECT_GT(disc, 100.0) << f;
        EXPECT_LT(disc, 750.0) << f;
    }
}

TEST(Catalogue, FullCollectiveLiftsEveryHelicopterOffAtItsMaximumMass) {
    for (const std::string& f : helicopterFiles()) {
        const AIHelicopterInit r = readHelicopterInit(path(f.c_str()));
        AIHelicopterFM h(r);
        setMass(h, r, r.maxMass);
        TobrinTest::placeOnGround(h, r, true, 300.0);
        const double y0 = h.getPosition().y;
        h.setThrottle(1.0);
        double rose = 0.0;
        for (int i = 0; i < 10 * 60; ++i) {
            h.simulate(1.0 / 60.0);
            TobrinTest::levelGround(h);
            rose = std::max(rose, h.getPosition().y - y0);
        }
        EXPECT_GT(rose, 2.0) << f;
    }
}

// Out of ground effect at sea level on a standard day: the thrust that
// carries the aircraft takes no more than its engines' take-off power, with
// the rotor at its governed speed.
TEST(Catalogue, HoverOutOfGroundEffectTakesNoMoreThanTheInstalledPower) {
    for (const Helicopter& c : helicopters()) {
        const AIHelicopterInit r = readHelicopterInit(path(c.file));
        const Hover h = hoverPower(r, c.hoverMass, 0.0);
        ASSERT_GT(h.collective, 0.0) << c.file << ": no collective carries " << c.hoverMass << " kg";
        EXPECT_LT(h.power, installedPower(r)) << c.file;
        EXPECT_GT(h.rotorSpeed, 0.9) << c.file;
        // Far from nothing: the ideal induced power of momentum theory alone
        // is a floor no rotor beats.
        const double area = rotors(r) * kPi * r.diam * r.diam / 4.0;
        const double W = c.hoverMass * kG;
        EXPECT_GT(h.power, W * std::sqrt(W / (2.0 * 1.225 * area))) << c.file;
        if (c.hoverMass < r.maxMass) {
            // The gap the table states: at the maximum mass the model cannot hover there.
            EXPECT_LT(maxThrust(r, r.maxMass, 0.0, false), r.maxMass * kG) << c.file << ": " << c.hoverGap;
        }
    }
}

// At the mass of the published figure, a standard day: hovering is possible
// a little below the published ceiling and not far above it.
TEST(Catalogue, HoverCeilingsLieNearThePublishedOnes) {
    for (const Helicopter& c : helicopters()) {
        const Ceiling& k = c.ceiling;
        if (k.height <= 0.0)
            continue;
        const AIHelicopterInit r = readHelicopterInit(path(c.file));
        const double W = k.mass * kG;
        EXPECT_GT(maxThrust(r, k.mass, k.height + k.possibleAt, k.inGroundEffect), W) << c.file << ": " << k.gap;
        EXPECT_LT(maxThrust(r, k.mass, k.height + k.impossibleAt, k.inGroundEffect), W) << c.file << ": " << k.gap;
    }
}

// The engines' tables lapse with heat: a hot day (ISA+30) gives less power
// than a standard day, a cold one (ISA-30) no less; and with height.
TEST(Catalogue, EnginesGiveLessPowerOnAHotDayAndHigherUp) {
    for (const std::string& f : helicopterFiles()) {
        const AIHelicopterInit r = readHelicopterInit(path(f.c_str()));
        auto fullPower = [&](double dT, double height) {
            Stand s(r, r.maxMass, height, false, dT);
            return s.run(1.0, 40.0).second;
        };
        const double standard = fullPower(0.0, 0.0);
        const double hot = fullPower(30.0, 0.0);
        EXPECT_LT(hot, 0.95 * standard) << f;
        EXPECT_GE(fullPower(-30.0, 0.0), 0.999 * standard) << f;
        EXPECT_LT(fullPower(0.0, 3000.0), 0.9 * standard) << f;
        // Installed power at full collective: the governor takes the engines to their rating.
        EXPECT_GT(standard, 0.9 * installedPower(r)) << f;
    }
}

TEST(Catalogue, FirmLandingAtMaximumMassEndsUprightOnTheGearAndTheBrakesHold) {
    for (const std::string& f : helicopterFiles())
        expectFirmLandingEndsUpright<AIHelicopterFM>(readHelicopterInit(path(f.c_str())), f);
    for (const char* f : kAerodynes) {
        // The aerodyne's record-and-step constructor, through a small adapter.
        struct Aerodyne : AIAerodyneFM {
            explicit Aerodyne(const AIAerodyneInit& r) : AIAerodyneFM(r, 0.006) {}
        };
        expectFirmLandingEndsUpright<Aerodyne>(readAerodyneInit(path(f)), f);
    }
}
