#include "Viewers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace TobrinSim {

Origin ViewerSession::defaultOrigin(const Scenario& s) {
    Ground::Vessel v;
    return s.ground().vessel(&v) ? seaOrigin() : runwayOrigin();
}

bool ViewerSession::open(const ViewerOptions& o, const Scenario& s, double rate, std::int64_t unixTime,
                         std::string* why, bool* outputError) {
    options_ = o;
    *outputError = false;
    frame_ = std::make_unique<LocalFrame>(o.originGiven ? o.origin : defaultOrigin(s));
    const double speed = o.speed > 0.0 ? o.speed : (o.fgfs.empty() ? 0.0 : 1.0);
    if (speed > 0.0)
        pacer_ = std::make_unique<Pacer>(speed);
    if (!o.fgfs.empty()) {
        bool badAddress = false;
        if (!socket_.open(o.fgfs, why, &badAddress)) {
            *outputError = !badAddress;
            return false;
        }
        stream_ = std::make_unique<FlightGearStream>(socket_, *frame_, s.hasPowerPlant(), framesPerPacket(rate, speed));
    }
    if (!o.acmi.empty()) {
        if (!acmi_.open(o.acmi, frame_->origin(), unixTime, std::string("tobrin-sim ") + s.name())) {
            *why = "cannot write the ACMI file " + o.acmi + ": " + std::strerror(errno);
            *outputError = true;
            return false;
        }
        recorder_ =
            std::make_unique<AcmiRecorder>(acmi_, *frame_, s.hasPowerPlant() ? "Air+Rotorcraft" : "Air+FixedWing",
                                           s.hasPowerPlant() ? "helicopter" : "aerodyne", framesPerRecord(rate));
        Ground::Vessel v;
        if (s.ground().vessel(&v))
            recorder_->setShip(v);
    }
    return true;
}

void ViewerSession::addTo(ObserverList& list) {
    list.add(pacer_.get());
    list.add(stream_.get());
    list.add(recorder_.get());
}

bool ViewerSession::finish(std::string* why) {
    if (recorder_)
        recorder_->finish();
    bool ok = true;
    if (acmi_.isOpen() && !acmi_.close()) {
        *why = "writing " + options_.acmi + " failed: " + std::strerror(errno);
        ok = false;
    }
    if (stream_ && socket_.failed() > 0) {
        char b[240];
        std::snprintf(b, sizeof b, "%ld of %ld packets could not be sent to %s: %s", socket_.failed(),
                      socket_.failed() + socket_.sent(), options_.fgfs.c_str(), std::strerror(socket_.firstError()));
        *why = ok ? std::string(b) : *why + "; " + b;
        ok = false;
    }
    return ok;
}

std::string ViewerSession::summary() const {
    std::string s;
    char b[200];
    if (stream_) {
        std::snprintf(b, sizeof b, "fgfs: %ld packets sent to %s", socket_.sent(), options_.fgfs.c_str());
        s += b;
        if (socket_.failed() > 0) {
            std::snprintf(b, sizeof b, " (%ld could not be sent)", socket_.failed());
            s += b;
        }
    }
    if (recorder_) {
        if (!s.empty())
            s += "\n";
        s += "acmi: " + options_.acmi;
    }
    return s;
}

}  // namespace TobrinSim
