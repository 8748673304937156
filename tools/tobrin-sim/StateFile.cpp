#include "StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace TobrinSim {

namespace {

std::string reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool readStateFile(const std::string& path, std::vector<std::uint8_t>& out, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = reason("cannot read the snapshot", path);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "cannot read the snapshot " + path + ": not a regular file";
        ::close(fd);
        return false;
    }
    if (std::uint64_t(st.st_size) > kMaxStateFile) {
        *why = "the snapshot " + path + " is larger than any snapshot (" + std::to_string(st.st_size) + " bytes)";
        ::close(fd);
        return false;
    }
    out.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            *why = r < 0 ? reason("cannot read the snapshot", path) : "the snapshot " + path + " shrank while read";
            ::close(fd);
            return false;
        }
        got += std::size_t(r);
    }
    ::close(fd);
    return true;
}

}  // namespace TobrinSim
