// A file name of the running test's own in the temporary directory: several
// build trees may run their suites at once on one machine, and a fixed name
// in /tmp would be written by two of them together.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace TobrinTest {

inline std::string scratchPath(const std::string& name) {
    return testing::TempDir() + "tobrin-" + std::to_string(::getpid()) + "-" + name;
}

}  // namespace TobrinTest
