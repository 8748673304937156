#include "StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

StateFileWriter::~StateFileWriter() { discard(); }

bool StateFileWriter::open(const std::string& path, std::string* why) {
    discard();
    path_ = path;
    temp_ = path + ".XXXXXX";
    std::vector<char> name(temp_.begin(), temp_.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        *why = reason("cannot write the snapshot", path);
        temp_.clear();
        return false;
    }
    temp_ = name.data();
    return true;
}

bool StateFileWriter::commit(const std::vector<std::uint8_t>& bytes, std::string* why) {
    if (fd_ < 0) {
        *why = "cannot write the snapshot " + path_ + ": no file open";
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            *why = reason("writing the snapshot failed for", path_);
            discard();
            return false;
        }
        done += std::size_t(w);
    }
    // mkstemp makes the file readable by its owner only; a snapshot is no
    // secret, so it gets the usual mode a new file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0 || ::fsync(fd_) != 0 || ::close(fd_) != 0) {
        *why = reason("writing the snapshot failed for", path_);
        fd_ = -1;
        discard();
        return false;
    }
    fd_ = -1;
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        *why = reason("cannot put the snapshot in place as", path_);
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void StateFileWriter::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        std::remove(temp_.c_str());
    temp_.clear();
}

}  // namespace TobrinSim
