// Snapshot files of the example host: read whole, and written so that a
// reader never finds half of one. The snapshot goes into a fresh temporary
// file beside the target (made with mkstemp, so that nothing already there,
// a link among them, is written through), is flushed to the disk, and only
// then renamed over the target: the target is either the old file or the
// whole new one, never a part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TobrinSim {

// Largest snapshot file read: far above any model's (a few kB).
constexpr std::size_t kMaxStateFile = 64u << 20;

// The file's bytes into out; false with the reason in why.
bool readStateFile(const std::string& path, std::vector<std::uint8_t>& out, std::string* why);

class StateFileWriter {
public:
    StateFileWriter() = default;
    StateFileWriter(const StateFileWriter&) = delete;
    StateFileWriter& operator=(const StateFileWriter&) = delete;
    ~StateFileWriter();  // an unfinished file is removed

    // Makes the temporary file now, so that a target that cannot be written
    // is found before a run rather than after it.
    bool open(const std::string& path, std::string* why);
    // Writes the bytes, flushes and renames the file into place; once.
    bool commit(const std::vector<std::uint8_t>& bytes, std::string* why);
    // Removes the temporary file, leaving the target as it was.
    void discard();
    bool isOpen() const { return fd_ >= 0; }

private:
    std::string path_, temp_;
    int fd_ = -1;
};

}  // namespace TobrinSim
