// A connected UDP socket that sends datagrams to one HOST:PORT.
#pragma once

#include <cstddef>
#include <string>

namespace TobrinSim {

class UdpSender {
public:
    UdpSender() = default;
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // "HOST:PORT" ("[v6]:PORT" for a literal IPv6 address) into its parts:
    // false with a reason for people when it is not that.
    static bool split(const std::string& address, std::string* host, std::string* port, std::string* why);
    // Resolves the address and opens the socket; false with a reason.
    // badAddress (may be null) tells whether the address was at fault (not
    // HOST:PORT, or a host that does not resolve) rather than the system
    // (no socket, or one it refuses to connect: a broadcast address).
    bool open(const std::string& address, std::string* why, bool* badAddress = nullptr);
    // One datagram. A receiver that is not listening yet (FlightGear still
    // starting) is no error: UDP does not wait for it.
    bool send(const void* data, std::size_t size);
    long sent() const { return sent_; }
    long failed() const { return failed_; }
    // errno of the first send that failed, or 0.
    int firstError() const { return firstError_; }

private:
    int fd_ = -1;
    long sent_ = 0, failed_ = 0;
    int firstError_ = 0;
};

}  // namespace TobrinSim
