// The FlightGear stream: every Nth host frame of a run as a native-FDM
// packet over UDP, and the pacing that lets a person watch it.
#pragma once

#include <chrono>

#include "Geodetic.h"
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

// Sends every Nth host frame to FlightGear. The slip-skid ball follows
// every frame's reading with a lag of one second, as the instrument of a
// FlightGear that flies the aircraft itself does.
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
    bool started_ = false;
    double ball_ = 0.0, lastTime_ = 0.0;
};

}  // namespace TobrinSim
