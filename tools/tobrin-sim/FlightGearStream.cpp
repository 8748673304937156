#include "FlightGearStream.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

#include "FlightGearPacket.h"

namespace TobrinSim {

namespace {
constexpr double kBallLag = 1.0;  // s, the instrument's time constant
}  // namespace

void Pacer::onSample(const Sample& s, bool) {
    if (!(speed_ > 0.0))
        return;
    if (!started_) {
        started_ = true;
        t0_ = s.time;
        wall0_ = std::chrono::steady_clock::now();
        return;
    }
    const auto due = wall0_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>((s.time - t0_) / speed_));
    std::this_thread::sleep_until(due);
}

int framesPerPacket(double rate, double speed, double packetsPerSecond) {
    const double n = std::floor(rate * speed / packetsPerSecond);
    return n < 1.0 ? 1 : n > 1e6 ? 1000000 : int(n);
}

void FlightGearStream::onSample(const Sample& s, bool) {
    const double reading = slipSkidBall(s);
    if (!started_) {
        ball_ = reading;
        started_ = true;
    } else {
        const double dt = s.time - lastTime_;
        ball_ += (reading - ball_) * std::clamp(dt / kBallLag, 0.0, 1.0);
    }
    lastTime_ = s.time;
    if (count_++ % every_ != 0)
        return;
    FlightGearPacket p = flightGearPacket(s, frame_, helicopter_, std::uint32_t(std::time(nullptr)));
    p.slipDeg = float(ball_);
    unsigned char wire[FlightGearPacket::kSize];
    p.encode(wire);
    socket_.send(wire, sizeof wire);
}

}  // namespace TobrinSim
