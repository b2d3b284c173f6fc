#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

// Closing the window while threads call control operations and a box is open ends the process
// cleanly: no crash, no hang, status 0.
TEST(Shutdown, ClosingTheWindowUnderLoadEndsTheProcessCleanly) {
    for (int run = 0; run < 3; ++run) {
        const auto started = std::chrono::steady_clock::now();
        const int status = std::system("timeout 20 " SHUTDOWN_PROBE);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;  // 124 would be the time-out
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    }
}
