#include "Telemetry.h"

#include <cmath>
#include <cstring>

namespace TobrinSim {

const std::vector<Column>& columns() {
    static const std::vector<Column> c = {
        {"time", "s", &Sample::time},
        {"x", "m", &Sample::x},
        {"y", "m", &Sample::y},
        {"z", "m", &Sample::z},
        {"height", "m", &Sample::height},
        {"ground_y", "m", &Sample::groundY},
        {"vx", "m/s", &Sample::vx},
        {"vy", "m/s", &Sample::vy},
        {"vz", "m/s", &Sample::vz},
        {"ground_speed", "m/s", &Sample::groundSpeed},
        {"yaw", "deg", &Sample::yaw},
        {"pitch", "deg", &Sample::pitch},
        {"roll", "deg", &Sample::roll},
        {"yaw_rate", "deg/s", &Sample::yawRate},
        {"rotor_rpm", "%", &Sample::rotorRpm},
        {"apu_rpm", "%", &Sample::apuRpm},
        {"engine1_rpm", "%", &Sample::engine1Rpm},
        {"engine2_rpm", "%", &Sample::engine2Rpm},
        {"fuel", "kg", &Sample::fuel},
        {"nx", "g", &Sample::nx},
        {"ny", "g", &Sample::ny},
        {"nz", "g", &Sample::nz},
        {"strut_support", "1", &Sample::strutSupport},
        {"strut_left", "1", &Sample::strutLeft},
        {"strut_right", "1", &Sample::strutRight},
        {"nose_wheel", "1", &Sample::noseWheel},
        {"stick_x", "1", &Sample::stickX},
        {"stick_z", "1", &Sample::stickZ},
        {"pedals", "1", &Sample::pedals},
        {"collective", "1", &Sample::collective},
        {"brakes", "1", &Sample::brakes},
        {"ref_x", "m", &Sample::refX},
        {"ref_z", "m", &Sample::refZ},
        {"rel_forward", "m", &Sample::relForward},
        {"rel_right", "m", &Sample::relRight},
        {"rotor_integrity", "1", &Sample::rotorIF},
        {"ref_height", "m", &Sample::refHeight},
    };
    return c;
}

int columnNumber(const char* name) {
    const auto& c = columns();
    for (std::size_t i = 0; i < c.size(); ++i)
        if (std::strcmp(c[i].name, name) == 0) return int(i) + 1;
    return 0;
}

bool CsvWriter::open(const std::string& path, int every) {
    if (!file_.open(path)) return false;
    every_ = every < 1 ? 1 : every;
    count_ = 0;
    for (const Column& c : columns()) std::fprintf(file_.file(), "%s [%s],", c.name, c.unit);
    std::fprintf(file_.file(), "phase\n");
    return true;
}

void CsvWriter::write(const Sample& s) {
    if (!file_.isOpen()) return;
    if (count_++ % every_ != 0) return;
    writeDataRow(file_.file(), s, ',');
    file_.check();
}

bool CsvWriter::close() { return file_.commit(); }

void writeDataRow(std::FILE* f, const Sample& s, char separator) {
    for (const Column& c : columns()) std::fprintf(f, "%.6g%c", s.*(c.value), separator);
    std::fprintf(f, "\"%s\"\n", s.phase.c_str());
}

bool ProgressLog::due(const Sample& s, bool phaseChanged) {
    // The small margin keeps a frame time a rounding below a multiple
    // (4.99999999 for 5) in the period it ends.
    const long period = long(std::floor(s.time / kProgressSeconds + 1e-9));
    const bool print = phaseChanged || period != lastPeriod_;
    lastPeriod_ = period;
    return print;
}

std::string progressLine(const Sample& s) {
    char apu[16];
    if (s.apuRpm < 0.0)
        std::snprintf(apu, sizeof apu, "%s", "start");
    else
        std::snprintf(apu, sizeof apu, "%3.0f%%", s.apuRpm);
    char line[256];
    std::snprintf(line, sizeof line,
                  "t %6.1f s  %-22s rotor %5.1f%%  eng %5.1f/%5.1f%%  APU %5s  h %6.1f m  v %5.1f m/s  vs %+5.1f m/s  "
                  "fuel %6.1f kg  n %4.2f g",
                  s.time, s.phase.c_str(), s.rotorRpm, s.engine1Rpm, s.engine2Rpm, apu, s.height, s.groundSpeed, s.vy,
                  s.fuel, s.ny);
    return line;
}

}  // namespace TobrinSim
