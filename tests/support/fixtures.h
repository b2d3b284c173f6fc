#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdint>
#include <functional>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/gbk.h"

namespace shopvane::testing {

// A file's bytes; empty when there is none.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A row of GBK cells as UTF-8, to compare with the test's own literals.
inline std::vector<std::string> Utf8Cells(const std::vector<std::string>& gbk) {
    std::vector<std::string> cells;
    for (const std::string& cell : gbk) cells.push_back(GbkToUtf8(cell));
    return cells;
}

// A page from fixtures/real, byte for byte.
inline std::string ReadRealFixture(const std::string& name) {
    const std::string path = std::string(SHOPVANE_FIXTURES) + "/real/" + name;
    EXPECT_TRUE(std::ifstream(path)) << name;
    return ReadFile(path);
}

#ifndef _WIN32
// Runs work as on a full disk: no file of the process may grow past bytes meanwhile.
inline void WithFileSizeLimit(std::uint64_t bytes, const std::function<void()>& work) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    work();
    setrlimit(RLIMIT_FSIZE, &saved);
}
#endif

// A temporary file name of this process's own: ctest runs each suite in two zones at once.
inline std::string TempPath(const std::string& name) {
    return std::string(::testing::TempDir()) + std::to_string(platform::ProcessId()) + "-" + name;
}

}  // namespace shopvane::testing
