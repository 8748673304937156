#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace TobrinSim {

namespace {

// The directory part of a path, with its slash ("" for the current one).
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

void OutputFile::reset() {
    file_ = nullptr;
    direct_ = false;
    error_ = 0;
    path_.clear();
    temporary_.clear();
    target_.clear();
}

bool OutputFile::open(const std::string& path) {
    discard();
    reset();
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string target = path;
    mode_t mode;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            file_ = std::fopen(path.c_str(), "w");
            if (!file_)
                return false;
            direct_ = true;
            path_ = temporary_ = target_ = path;
            return true;
        }
        // A link to a file: the file is what gets replaced, the link stays.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(path.c_str(), resolved))
                return false;
            target = resolved;
        }
        mode = st.st_mode & 07777;  // a replaced file keeps its permissions
    } else {
        if (errno != ENOENT)
            return false;
        // As open(2) would make a new file: the umask applies.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Hidden, unique, and short enough for the longest name a directory takes.
    std::string name = "." + baseOf(target).substr(0, 200) + ".tmp-XXXXXX";
    std::string temporary = directoryOf(target) + name;
    std::vector<char> buf(temporary.begin(), temporary.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);  // O_EXCL: never an existing file
    if (fd < 0)
        return false;
    temporary.assign(buf.data());
    if (::fchmod(fd, mode) != 0 || !(file_ = ::fdopen(fd, "w"))) {
        const int e = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = e;
        return false;
    }
    path_ = path;
    temporary_ = temporary;
    target_ = target;
    return true;
}

bool OutputFile::check() {
    if (file_ && !error_ && std::ferror(file_))
        error_ = errno ? errno : EIO;
    return error_ == 0;
}

bool OutputFile::commit() {
    if (!file_) {
        errno = error_;
        return error_ == 0;
    }
    check();
    if (std::fflush(file_) != 0 && !error_)
        error_ = errno;
    if (std::fclose(file_) != 0 && !error_)
        error_ = errno;
    file_ = nullptr;
    if (!direct_) {
        if (!error_ && std::rename(temporary_.c_str(), target_.c_str()) != 0)
            error_ = errno;
        if (error_)
            ::unlink(temporary_.c_str());
    }
    errno = error_;
    return error_ == 0;
}

void OutputFile::discard() {
    if (!file_)
        return;
    std::fclose(file_);
    file_ = nullptr;
    if (!direct_)
        ::unlink(temporary_.c_str());
}

}  // namespace TobrinSim
