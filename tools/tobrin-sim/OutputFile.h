// A file the host writes (telemetry, a recording, a picture) that appears
// under its name only once it is whole.
//
// The data goes to a temporary file beside the target (same directory, so
// that the final rename stays on one file system), created with a fresh,
// unique name; commit() renames it over the target in one step. A reader,
// or a second run writing the same name, therefore sees the earlier file or
// the new one, never a mixture or a file cut short. A target that exists and
// is not a regular file (/dev/stdout, a FIFO, /dev/full) cannot be replaced
// that way: it is written directly, and its write errors still count.
#pragma once

#include <cstdio>
#include <string>

namespace TobrinSim {

class OutputFile {
public:
    OutputFile() = default;
    // An output that was not committed is discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary for path; false with errno set (the directory
    // is missing or not writable, the target is a directory, ...).
    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    std::FILE* file() const { return file_; }
    // The name the output gets on commit.
    const std::string& path() const { return path_; }
    // The name it is written under meanwhile (the target itself when it is
    // written directly).
    const std::string& temporaryPath() const { return temporary_; }

    // Notes a failed write on the stream, if any; false once one failed.
    bool check();
    // Flushes and closes the file and renames it into place. False with
    // errno set when a write, the close or the rename failed: the
    // temporary is removed and an earlier file of that name stays as it was.
    bool commit();
    // Closes and removes the temporary; an earlier file stays as it was.
    void discard();

private:
    void reset();

    std::FILE* file_ = nullptr;
    std::string path_, temporary_, target_;  // target_: path_ with a link resolved
    bool direct_ = false;
    int error_ = 0;  // errno of the first failure
};

}  // namespace TobrinSim
