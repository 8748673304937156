// The example host's viewer outputs, as observers of a run: a stream of
// FlightGear native-FDM packets over UDP, a Tacview ACMI recording, and the
// pacing that lets a person watch the stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Fleet.h"
#include "Geodetic.h"
#include "Ground.h"
#include "Scenario.h"
#include "UdpSender.h"

namespace TobrinSim {

// Holds a run back to speed times real time: a frame at simulated time t is
// let through no earlier than t / speed seconds of wall time after the first.
class Pacer : public Observer {
public:
    explicit Pacer(double speed) : speed_(speed) {}
    void onSample(const Sample& s, bool phaseChanged) override;

private:
    double speed_;
    bool started_ = false;
    double t0_ = 0.0;
    std::chrono::steady_clock::time_point wall0_;
};

// Frames between two packets so that a stream run at `speed` times real time
// sends about `packetsPerSecond` of wall time (FlightGear draws some 30 to 60
// frames a second; more would only fill its socket).
int framesPerPacket(double rate, double speed, double packetsPerSecond = 60.0);

// Sends every Nth host frame to FlightGear.
class FlightGearStream : public Observer {
public:
    FlightGearStream(UdpSender& socket, const LocalFrame& frame, bool helicopter, int everyFrames)
        : socket_(socket), frame_(frame), helicopter_(helicopter), every_(everyFrames < 1 ? 1 : everyFrames) {}
    void onSample(const Sample& s, bool phaseChanged) override;

private:
    UdpSender& socket_;
    LocalFrame frame_;
    bool helicopter_;
    int every_;
    long count_ = 0;
};

// A Tacview ACMI 2.2 text recording: the header, then moments ("#t") at
// which objects get their coordinates and properties, and events.
class AcmiWriter {
public:
    AcmiWriter() = default;
    ~AcmiWriter();
    AcmiWriter(const AcmiWriter&) = delete;
    AcmiWriter& operator=(const AcmiWriter&) = delete;

    // Creates the file and writes the header: the reference point is the
    // origin, the reference time unixTime (UTC). False with errno set.
    bool open(const std::string& path, const Origin& origin, std::int64_t unixTime, const std::string& title);
    bool isOpen() const { return file_ != nullptr; }
    // Starts the moment t (s since the reference time) unless it is the current one.
    void moment(double t);
    // An object's coordinates now; properties (Type=..., Name=...) the
    // first time, already escaped. roll, pitch, heading in rad.
    void object(std::uint64_t id, const Geodetic& g, double roll, double pitch, double heading,
                const std::string& properties = std::string());
    // A message shown at this moment, about the object id.
    void message(std::uint64_t id, const std::string& text);
    // False when a write failed on the way (a full disk).
    bool close();

    // Text as an ACMI property value: commas and line ends escaped.
    static std::string escape(const std::string& text);

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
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

namespace TobrinSim {

// What the command line asks of the viewers.
struct ViewerOptions {
    std::string fgfs;        // HOST:PORT to stream to, or empty
    std::string acmi;        // file to record to, or empty
    std::string originText;  // --origin as given, or empty
    bool originGiven = false;
    Origin origin;       // used when originGiven
    double speed = 0.0;  // times real time; 0: real time when streaming, as fast as it goes otherwise
};

// The viewers of one scenario run: opens what the options ask for before the
// run, observes it, and closes after it.
class ViewerSession {
public:
    // The origin a scenario is placed at unless --origin says otherwise: a
    // runway, or the sea for a ship.
    static Origin defaultOrigin(const Scenario& s);

    // False with a reason: the address or the file cannot be opened.
    // fileError tells which (a file: exit status 3; an address: 2).
    bool open(const ViewerOptions& o, const Scenario& s, double rate, std::int64_t unixTime, std::string* why,
              bool* fileError);
    // Observers to add to the run (the pacer first); may be empty.
    void addTo(ObserverList& list);
    // After the run: closes the recording; false with a reason when writing failed.
    bool finish(std::string* why);
    // One line for people about what was sent and written, or empty.
    std::string summary() const;

private:
    ViewerOptions options_;
    std::unique_ptr<LocalFrame> frame_;
    std::unique_ptr<Pacer> pacer_;
    UdpSender socket_;
    std::unique_ptr<FlightGearStream> stream_;
    AcmiWriter acmi_;
    std::unique_ptr<AcmiRecorder> recorder_;
};

}  // namespace TobrinSim
