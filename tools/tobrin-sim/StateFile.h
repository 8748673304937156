// Snapshot files of the example host. One is written like every output of
// the host (OutputFile: whole under its name or not at all); this reads one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TobrinSim {

// Largest snapshot file read: far above any model's (a few kB).
constexpr std::size_t kMaxStateFile = 64u << 20;

// The file's bytes into out; false with the reason in why.
bool readStateFile(const std::string& path, std::vector<std::uint8_t>& out, std::string* why);

}  // namespace TobrinSim
