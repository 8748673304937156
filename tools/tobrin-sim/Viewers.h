// The example host's viewer outputs for one scenario run, as the command
// line asks for them: the FlightGear stream (FlightGearStream.h), the ACMI
// recording (Acmi.h) and the pacing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Acmi.h"
#include "FlightGearStream.h"
#include "Geodetic.h"
#include "Scenario.h"
#include "UdpSender.h"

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
    // outputError tells which: the output (a file that cannot be made, a
    // socket the system refuses: exit status 3) or the address (2).
    bool open(const ViewerOptions& o, const Scenario& s, double rate, std::int64_t unixTime, std::string* why,
              bool* outputError);
    // Observers to add to the run (the pacer first); may be empty.
    void addTo(ObserverList& list);
    // After the run: puts the recording in place; false with a reason when
    // writing it failed or packets could not be sent.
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
