// A directory of a test's own under the test temporary directory, made with
// a unique name and removed with everything in it at the end: two runs of
// the suite at once (the library's two builds, a sanitizer build) never
// meet in each other's files.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace TobrinTest {

class ScratchDir {
public:
    ScratchDir() {
        const std::string pattern = testing::TempDir() + "tobrin-test-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            dir_ = buf.data();
        else
            ADD_FAILURE() << "cannot create a directory like " << pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dir_; }
    // A file in it.
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    // A file in it holding text; its path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = file(name);
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::string dir_;
};

}  // namespace TobrinTest
