#include "Acmi.h"

#include <cmath>
#include <ctime>

#include "Tobrin/AttitudeMatrix.h"

namespace TobrinSim {

namespace {
constexpr double kDeg = 180.0 / 3.14159265358979323846;
}

int framesPerRecord(double rate, double perSecond) {
    const double n = std::round(rate / perSecond);
    return n < 1.0 ? 1 : int(n);
}

std::string AcmiWriter::escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ',' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\\n";
            continue;
        }
        if (c == '\r')
            continue;
        out += c;
    }
    return out;
}

bool AcmiWriter::open(const std::string& path, const Origin& origin, std::int64_t unixTime, const std::string& title) {
    file_ = nullptr;
    if (!out_.open(path))
        return false;
    file_ = out_.file();
    moment_ = -1.0;
    refLat_ = origin.latitude;
    refLon_ = origin.longitude;
    const std::time_t t = std::time_t(unixTime);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::fprintf(file_, "FileType=text/acmi/tacview\nFileVersion=2.2\n");
    std::fprintf(file_, "0,ReferenceTime=%s\n", when);
    std::fprintf(file_, "0,ReferenceLongitude=%.7f\n0,ReferenceLatitude=%.7f\n", refLon_, refLat_);
    std::fprintf(file_, "0,DataSource=tobrin-sim\n0,DataRecorder=tobrin-sim\n0,Title=%s\n", escape(title).c_str());
    return true;
}

void AcmiWriter::moment(double t) {
    if (!file_ || t == moment_)
        return;
    moment_ = t;
    std::fprintf(file_, "#%.3f\n", t);
}

void AcmiWriter::object(std::uint64_t id, const Geodetic& g, double roll, double pitch, double heading,
                        const std::string& properties) {
    if (!file_)
        return;
    // Longitude and latitude from the reference, in degrees: 1e-7 deg is about a centimetre.
    double dLon = g.longitude * kDeg - refLon_;
    if (dLon > 180.0)
        dLon -= 360.0;
    if (dLon < -180.0)
        dLon += 360.0;
    std::fprintf(file_, "%llx,T=%.7f|%.7f|%.2f|%.2f|%.2f|%.2f%s%s\n", (unsigned long long)id, dLon,
                 g.latitude * kDeg - refLat_, g.altitude, roll * kDeg, pitch * kDeg, heading * kDeg,
                 properties.empty() ? "" : ",", properties.c_str());
    out_.check();
}

void AcmiWriter::message(std::uint64_t id, const std::string& text) {
    if (!file_)
        return;
    std::fprintf(file_, "0,Event=Message|%llx|%s\n", (unsigned long long)id, escape(text).c_str());
}

bool AcmiWriter::close() {
    file_ = nullptr;
    return out_.commit();
}

AcmiRecorder::AcmiRecorder(AcmiWriter& writer, const LocalFrame& frame, const std::string& type,
                           const std::string& name, int everyFrames)
    : writer_(writer), frame_(frame), type_(type), name_(name), every_(everyFrames < 1 ? 1 : everyFrames) {}

void AcmiRecorder::onSample(const Sample& s, bool phaseChanged) {
    const bool due = count_++ % every_ == 0;
    if (due || phaseChanged)
        write(s, phaseChanged);
    else
        last_ = s;
    lastWritten_ = due || phaseChanged;
}

void AcmiRecorder::finish() {
    if (!lastWritten_)
        write(last_, false);
    lastWritten_ = true;
}

void AcmiRecorder::write(const Sample& s, bool phaseChanged) {
    writer_.moment(s.time);
    double roll, pitch, heading;
    frame_.attitude(s.axes, &roll, &pitch, &heading);
    std::string props;
    if (!declared_)
        props = "Type=" + type_ + ",Name=" + AcmiWriter::escape(name_);
    writer_.object(kAircraftId, frame_.toGeodetic(s.x, s.y, s.z), roll, pitch, heading, props);
    if (s.ship) {
        std::string shipProps;
        if (!declared_) {
            char size[96];
            std::snprintf(size, sizeof size, ",Length=%.1f,Width=%.1f,Height=%.1f", vessel_.length, vessel_.beam,
                          vessel_.deckHeight);
            shipProps = std::string("Type=Sea+Watercraft,Name=ship") + size;
        }
        // The ship's waterline: the sea lies at world y = 0.
        const double yaw[3][3] = {{std::cos(s.shipYaw), 0.0, -std::sin(s.shipYaw)},
                                  {0.0, 1.0, 0.0},
                                  {std::sin(s.shipYaw), 0.0, std::cos(s.shipYaw)}};
        double r, p, h;
        frame_.attitude(yaw, &r, &p, &h);
        writer_.object(kShipId, frame_.toGeodetic(s.shipX, 0.0, s.shipZ), r, p, h, shipProps);
    }
    declared_ = true;
    if (phaseChanged)
        writer_.message(kAircraftId, s.phase);
}

AcmiFleetRecorder::AcmiFleetRecorder(AcmiWriter& writer, const LocalFrame& frame, const std::string& type,
                                     const std::string& name)
    : writer_(writer), frame_(frame), type_(type), name_(name) {}

void AcmiFleetRecorder::onFleet(double t, std::size_t n, const double* positions, const double* attitudes) {
    writer_.moment(t);
    for (std::size_t i = 0; i < n; ++i) {
        const double* p = positions + 3 * i;
        const double* a = attitudes + 3 * i;
        const Math::Matrix<3, float> m = Karvex::Tobrin::attitudeMatrix(float(a[0]), float(a[1]), float(a[2]));
        double axes[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                axes[r][c] = double(m[r][c]);
        double roll, pitch, heading;
        frame_.attitude(axes, &roll, &pitch, &heading);
        std::string props;
        if (!declared_)
            props = "Type=" + type_ + ",Name=" + AcmiWriter::escape(name_ + " " + std::to_string(i + 1));
        writer_.object(kFirstId + i, frame_.toGeodetic(p[0], p[1], p[2]), roll, pitch, heading, props);
    }
    declared_ = true;
}

}  // namespace TobrinSim
