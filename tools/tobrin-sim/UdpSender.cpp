#include "UdpSender.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace TobrinSim {

UdpSender::~UdpSender() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool UdpSender::split(const std::string& address, std::string* host, std::string* port, std::string* why) {
    std::size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
        *why = "--fgfs wants HOST:PORT, for example 127.0.0.1:5500, not '" + address + "'";
        return false;
    }
    *host = address.substr(0, colon);
    *port = address.substr(colon + 1);
    if (host->size() > 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    char* end = nullptr;
    const long p = std::strtol(port->c_str(), &end, 10);
    if (*end != '\0' || p < 1 || p > 65535 || !std::isdigit((unsigned char)(*port)[0])) {
        *why = "--fgfs wants a port from 1 to 65535, not '" + *port + "'";
        return false;
    }
    return true;
}

bool UdpSender::open(const std::string& address, std::string* why, bool* badAddress) {
    if (badAddress)
        *badAddress = true;
    std::string host, port;
    if (!split(address, &host, &port, why))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        *why = "--fgfs: cannot resolve '" + host + "': " + gai_strerror(rc);
        return false;
    }
    if (badAddress)
        *badAddress = false;
    int err = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            fd_ = fd;
            break;
        }
        err = errno;
        ::close(fd);
    }
    freeaddrinfo(found);
    if (fd_ < 0) {
        *why = "--fgfs: cannot open a UDP socket to " + address + ": " + std::strerror(err);
        return false;
    }
    return true;
}

bool UdpSender::send(const void* data, std::size_t size) {
    if (fd_ < 0)
        return false;
    ssize_t n = ::send(fd_, data, size, 0);
    // On a connected socket an earlier datagram's "port unreachable" comes
    // back on a later send, which fails without sending: nobody was
    // listening then, which is fine, so send this one again.
    if (n < 0 && errno == ECONNREFUSED)
        n = ::send(fd_, data, size, 0);
    if (n == ssize_t(size) || (n < 0 && errno == ECONNREFUSED)) {
        ++sent_;
        return true;
    }
    if (failed_++ == 0)
        firstError_ = n < 0 ? errno : EMSGSIZE;  // a datagram cut short
    return false;
}

}  // namespace TobrinSim
