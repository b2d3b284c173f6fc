#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Runs the probe and gives its exit status, or -1 when it did not end by itself.
int runProbe(const std::string& arguments) {
    const int status = std::system(("timeout 20 " SHUTDOWN_PROBE " " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Closing the window while threads call control operations and a box is open ends the process
// cleanly: no crash, no hang, status 0 (124 would be the time-out).
TEST(Shutdown, ClosingTheWindowUnderLoadEndsTheProcessCleanly) {
    for (int run = 0; run < 3; ++run) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(runProbe(""), 0) << "run " << run;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    }
}

TEST(Shutdown, ClosingTheWindowDuringACollectionEndsTheProcessAtOnce) {
    for (int run = 0; run < 2; ++run) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(runProbe("--collect"), 0) << "run " << run;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    }
}
