#include "AircraftFiles.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Tobrin/AircraftFile.h"

namespace TobrinSim {

using Karvex::Tobrin::AIAerodyneInit;
using Karvex::Tobrin::AIHelicopterInit;
using Karvex::Tobrin::AircraftFileError;
using Karvex::Tobrin::AircraftInfo;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGravity = 9.81;           // m/s^2, as the models take it
constexpr double kSeaLevelDensity = 1.225;  // kg/m^3, standard day

void printInfo(const AircraftInfo& info, const char* kind) {
    std::printf("%s: %s\n", kind, info.name.empty() ? "(no name)" : info.name.c_str());
    if (!info.source.empty())
        std::printf("  source               %s\n", info.source.c_str());
    if (!info.description.empty())
        std::printf("  description          %s\n", info.description.c_str());
}

void printMasses(const AIAerodyneInit& r, const AircraftInfo& info) {
    std::printf("  empty mass           %10.1f kg\n", r.emptyMass);
    std::printf("  maximum mass         %10.1f kg\n", r.maxMass);
    if (info.fuelCapacity)
        std::printf("  fuel capacity        %10.1f kg (tobrin-sim flies with full tanks)\n", *info.fuelCapacity);
    std::printf("  inertia x, y, z      %10.0f %10.0f %10.0f kg m^2\n", r.momentOfInertia.x, r.momentOfInertia.y,
                r.momentOfInertia.z);
    const double base = r.supportGearPos_l.x - r.mainGearPos_l.x;
    std::printf("  wheelbase, track     %10.2f %10.2f m\n", std::fabs(base), 2.0 * std::fabs(r.mainGearPos_l.z));
    std::printf("  main gear aft of CG  %10.2f m\n", r.massCenterX - r.mainGearPos_l.x);
}

void describe(const AIHelicopterInit& r, const AircraftInfo& info) {
    printInfo(info, "helicopter");
    printMasses(r, info);
    const bool tandem = r.rotorScheme == Karvex::Tobrin::RotorSchemeTandem;
    const int rotors = tandem ? 2 : 1;
    const double area = kPi * r.diam * r.diam / 4.0;
    const double weight = r.maxMass * kGravity;
    const double tip = std::fabs(r.rpm) * 2.0 * kPi / 60.0 * r.diam / 2.0;
    const char* scheme = tandem                                                 ? "tandem"
                         : r.rotorScheme == Karvex::Tobrin::RotorSchemeBalanced ? "balanced"
                                                                                : "main and tail";
    std::printf("  rotor                %s, %d blades, %.2f m, %.0f rpm\n", scheme, r.bladesNum, r.diam,
                std::fabs(r.rpm));
    std::printf("  tip speed            %10.1f m/s\n", tip);
    std::printf("  disc loading         %10.1f N/m^2 (%.1f kg/m^2) at maximum mass\n", weight / (rotors * area),
                r.maxMass / (rotors * area));
    const double installed = r.enginesNum * r.powerLimit[1];
    std::printf("  installed power      %10.0f kW (%u x %.0f kW)\n", installed, r.enginesNum, r.powerLimit[1]);
    // Momentum theory: each rotor carries its share T of the weight with an
    // ideal induced power T^1.5 / sqrt(2 rho A); a real rotor needs that
    // over its figure of merit.
    const double share = weight / rotors;
    const double ideal = rotors * std::pow(share, 1.5) / std::sqrt(2.0 * kSeaLevelDensity * area) / 1000.0;
    const double hover = ideal / kFigureOfMerit;
    std::printf(
        "  hover power (OGE)    %10.0f kW at maximum mass, sea level, standard day (momentum theory, figure "
        "of merit %.2f)\n",
        hover, kFigureOfMerit);
    if (installed > 0.0)
        std::printf("  hover / installed    %10.2f\n", hover / installed);
}

void describe(const AIAerodyneInit& r, const AircraftInfo& info) {
    printInfo(info, "aerodyne");
    printMasses(r, info);
    const char* gear = r.gearType == 0 ? "skids" : r.gearType == 1 ? "wheels on the main legs" : "wheels on every leg";
    std::printf("  gear                 %s, %s support\n", gear,
                std::fabs(r.supportGearPos_l.z) > 0.5 ? "a pair of" : "one");
}

}  // namespace

bool loadAircraft(const std::string& path, const std::string& kind, AircraftChoice& choice, std::string* why) {
    try {
        AircraftInfo info;
        if (kind == "helicopter")
            choice.helicopter = Karvex::Tobrin::readHelicopterInit(path, info);
        else
            choice.aerodyne = Karvex::Tobrin::readAerodyneInit(path, info);
        choice.fuel = info.fuelCapacity;
        return true;
    } catch (const AircraftFileError& e) {
        *why = e.what();
        return false;
    }
}

int describeAircraftFile(const std::string& path) {
    // Either kind: the one whose reader takes the file, else the error that
    // is not about the kind.
    AircraftInfo info;
    try {
        describe(Karvex::Tobrin::readHelicopterInit(path, info), info);
        return 0;
    } catch (const AircraftFileError& asHelicopter) {
        try {
            describe(Karvex::Tobrin::readAerodyneInit(path, info), info);
            return 0;
        } catch (const AircraftFileError& asAerodyne) {
            const std::string h = asHelicopter.what();
            const bool kindRefused = h.find(": kind: the file describes") != std::string::npos;
            std::fprintf(stderr, "tobrin-sim: %s\n", kindRefused ? asAerodyne.what() : h.c_str());
            return 2;
        }
    }
}

}  // namespace TobrinSim
