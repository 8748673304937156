// Tacview ACMI 2.2 text recordings of a run: a scenario's aircraft (and its
// ship), or a fleet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Fleet.h"
#include "Geodetic.h"
#include "Ground.h"
#include "OutputFile.h"
#include "Scenario.h"

namespace TobrinSim {

// A Tacview ACMI 2.2 text recording: the header, then moments ("#t") at
// which objects get their coordinates and properties, and events. The file
// appears under its name when it is closed (OutputFile.h).
class AcmiWriter {
public:
    AcmiWriter() = default;
    AcmiWriter(const AcmiWriter&) = delete;
    AcmiWriter& operator=(const AcmiWriter&) = delete;

    // Creates the file and writes the header: the reference point is the
    // origin, the reference time unixTime (UTC). False with errno set.
    bool open(const std::string& path, const Origin& origin, std::int64_t unixTime, const std::string& title);
    bool isOpen() const { return out_.isOpen(); }
    // Starts the moment t (s since the reference time) unless it is the current one.
    void moment(double t);
    // An object's coordinates now; properties (Type=..., Name=...) the
    // first time, already escaped. roll, pitch, heading in rad.
    void object(std::uint64_t id, const Geodetic& g, double roll, double pitch, double heading,
                const std::string& properties = std::string());
    // A message shown at this moment, about the object id.
    void message(std::uint64_t id, const std::string& text);
    // Puts the recording so far in place; false (with errno set) when a
    // write failed on the way (a full disk), and then nothing is put there.
    bool close();

    // Text as an ACMI property value: commas and line ends escaped.
    static std::string escape(const std::string& text);

private:
    OutputFile out_;
    std::FILE* file_ = nullptr;  // out_'s stream while it is open
    double refLat_ = 0.0, refLon_ = 0.0;  // deg
    double moment_ = -1.0;
};

// Records a scenario into an ACMI file: its aircraft every Nth frame (and at
// every change of phase, which also becomes a message), and the ship when
// there is one.
class AcmiRecorder : public Observer {
public:
    static constexpr std::uint64_t kAircraftId = 0x101, kShipId = 0x201;

    AcmiRecorder(AcmiWriter& writer, const LocalFrame& frame, const std::string& type, const std::string& name,
                 int everyFrames);
    // The ship in this scenario, for its size.
    void setShip(const Ground::Vessel& v) { vessel_ = v; }
    void onSample(const Sample& s, bool phaseChanged) override;
    // Writes the last frame if it was not written yet.
    void finish();

private:
    void write(const Sample& s, bool phaseChanged);

    AcmiWriter& writer_;
    LocalFrame frame_;
    std::string type_, name_;
    int every_;
    long count_ = 0;
    bool declared_ = false, lastWritten_ = true;
    Ground::Vessel vessel_;
    Sample last_;
};

// Records a fleet into an ACMI file, a moment each time it is shown the
// fleet: aircraft i is object kFirstId + i, named "<name> <i + 1>".
class AcmiFleetRecorder : public FleetObserver {
public:
    static constexpr std::uint64_t kFirstId = 0x1000;
    // The most aircraft a recording takes: ten moments a second of a
    // thousand make some 0.5 MB a simulated second (52 bytes a record).
    static constexpr std::size_t kMaxAircraft = 1000;

    AcmiFleetRecorder(AcmiWriter& writer, const LocalFrame& frame, const std::string& type, const std::string& name);
    void onFleet(double t, std::size_t n, const double* positions, const double* attitudes) override;

private:
    AcmiWriter& writer_;
    LocalFrame frame_;
    std::string type_, name_;
    bool declared_ = false;
};

// Frames between two recorded ones for about `perSecond` records per simulated second.
int framesPerRecord(double rate, double perSecond = 10.0);

}  // namespace TobrinSim
