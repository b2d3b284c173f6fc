#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace shopvane::testing {

// A file's bytes; empty when there is none.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A page from fixtures/real, byte for byte.
inline std::string ReadRealFixture(const std::string& name) {
    const std::string path = std::string(SHOPVANE_FIXTURES) + "/real/" + name;
    EXPECT_TRUE(std::ifstream(path)) << name;
    return ReadFile(path);
}

// A temporary file name of this process's own: ctest runs each suite in two zones at once.
inline std::string TempPath(const std::string& name) {
    return std::string(::testing::TempDir()) + std::to_string(getpid()) + "-" + name;
}

}  // namespace shopvane::testing
