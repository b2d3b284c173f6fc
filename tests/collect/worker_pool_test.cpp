/*
 * Checks a pool that runs one routine on several threads, with two numbers passed for each
 * submission. Create starts a run and makes it the current one; Submit, the counts and the
 * controls then act on that run, while a replaced run still works off its own queue. Tasks count
 * through atomics, and a flag or a stalled server holds them in place so that a state can be
 * looked at before they end. Waiting goes through a polling helper, and fixed sleeps serve to show
 * that something does not happen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "collect/worker_pool.h"
#include "support/raw_server.h"
#include "web/http_request.h"

using namespace shopvane;
using namespace std::chrono_literals;

namespace {

// The condition is tried before the clock, so one that already holds passes whatever the time
// limit. It runs on the calling thread every 2 ms and must therefore be safe to read while workers
// change it.
template <typename F>
bool eventually(F&& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace

// Here -1 means that there is no run, which keeps it apart from 0, a run with nothing left to do.
TEST(WorkerPool, WithoutARunEveryOperationFails) {
    WorkerPool pool;
    EXPECT_EQ(pool.Submit(1), -1);
    EXPECT_EQ(pool.PendingCount(), -1);
    EXPECT_EQ(pool.MaxThreads(), -1);
    EXPECT_EQ(pool.ThreadCount(), -1);
    EXPECT_FALSE(pool.Stop());
    EXPECT_FALSE(pool.Pause());
    EXPECT_FALSE(pool.Resume());
    EXPECT_FALSE(pool.SetMaxThreads(3));
}

TEST(WorkerPool, StartsWorkersLazily) {
    std::atomic<int> done{0};
    // Declared before the pool, as the counter is, so that both outlive it: the routine holds
    // references to them.
    std::atomic<bool> release{false};
    WorkerPool pool;
    EXPECT_NE(pool.Create(
                  [&](std::int32_t, std::int32_t) {
                      while (!release) std::this_thread::sleep_for(1ms);
                      ++done;
                  },
                  5),
              -1);
    EXPECT_EQ(pool.MaxThreads(), 5);
    EXPECT_EQ(pool.ThreadCount(), 0);
    EXPECT_EQ(pool.Submit(1), 1);
    ASSERT_TRUE(eventually([&] { return pool.ThreadCount() == 1; }));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(pool.ThreadCount(), 1);  // one task: one worker, however long it runs

    for (int i = 2; i <= 100; ++i) pool.Submit(i);
    ASSERT_TRUE(eventually([&] { return pool.ThreadCount() == 5; }));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(pool.ThreadCount(), 5);
    // Tasks being run count as pending too: five are held in the routine and 95 wait, which makes
    // 100.
    EXPECT_EQ(pool.PendingCount(), 100);
    release = true;
    ASSERT_TRUE(eventually([&] { return pool.PendingCount() == 0; }));
    EXPECT_EQ(done.load(), 100);
    EXPECT_EQ(pool.ThreadCount(), 5);  // workers stay when the queue is empty
}

TEST(WorkerPool, RunsEverySubmissionOnceInOrderOfArrival) {
    std::mutex mutex;
    std::vector<int> seen;
    WorkerPool pool;
    pool.Create(
        [&](std::int32_t a, std::int32_t b) {
            std::lock_guard lock(mutex);
            seen.push_back(a * 1000 + b);
        },
        1);
    // Each pair is stored as one number, so 7 with 7 % 3 = 1 is seen as 7001. With a single
    // worker, the order of storing is the order of running.
    for (int i = 1; i <= 50; ++i) pool.Submit(i, i % 3);
    ASSERT_TRUE(eventually([&] { return pool.PendingCount() == 0; }));
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i - 1)], i * 1000 + i % 3);
}

TEST(WorkerPool, TasksMaySubmitTasks) {
    std::atomic<int> runs{0};
    WorkerPool pool;
    pool.Create(
        [&](std::int32_t depth, std::int32_t) {
            ++runs;
            if (depth < 20) pool.Submit(depth + 1);
        },
        3);
    pool.Submit(1);
    // A task submits the next one before it returns and counts as pending until then, so the count
    // cannot touch 0 halfway. Depths 1 to 20 give 20 runs.
    ASSERT_TRUE(eventually([&] { return runs == 20 && pool.PendingCount() == 0; }));
}

TEST(WorkerPool, PausedWorkersRunNoTaskCode) {
    std::atomic<int> runs{0};
    WorkerPool pool;
    pool.Create([&](std::int32_t, std::int32_t) { ++runs; }, 2);
    pool.Submit();
    ASSERT_TRUE(eventually([&] { return runs == 1; }));
    EXPECT_TRUE(pool.Pause());
    for (int i = 0; i < 10; ++i) pool.Submit();
    // Time for a worker that ignored the pause to show itself. Submissions are still accepted
    // meanwhile, and all 10 must wait.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(pool.PendingCount(), 10);
    EXPECT_TRUE(pool.Resume());
    ASSERT_TRUE(eventually([&] { return runs == 11; }));
}

TEST(WorkerPool, SecondCreateLeavesTheEarlierRunToFinishItsQueue) {
    std::atomic<int> first{0}, second{0};
    std::atomic<bool> release{false};
    WorkerPool pool;
    pool.Create(
        [&](std::int32_t, std::int32_t) {
            while (!release) std::this_thread::sleep_for(1ms);
            ++first;
        },
        2);
    for (int i = 0; i < 6; ++i) pool.Submit();
    const auto id = pool.Create([&](std::int32_t, std::int32_t) { ++second; }, 2);
    EXPECT_NE(id, -1);
    EXPECT_EQ(pool.PendingCount(), 0);  // the new run is the current one
    for (int i = 0; i < 3; ++i) pool.Submit();
    // The first run's workers are still held, so these three can finish only if the new run has
    // workers of its own.
    ASSERT_TRUE(eventually([&] { return second == 3; }));
    EXPECT_EQ(first.load(), 0);
    release = true;
    ASSERT_TRUE(eventually([&] { return first == 6; }));
    EXPECT_EQ(second.load(), 3);
}

TEST(WorkerPool, ForcedStopCancelsARequestAndEndsTheRun) {
    auto hold = std::make_shared<std::atomic<bool>>(false);
    shopvane::testing::RawServer server(shopvane::testing::RawServer::stall(hold));
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    WorkerPool pool;
    pool.Create(
        [&](std::int32_t, std::int32_t) {
            started = true;
            HttpRequest(server.url("/slow"));  // would wait 15 s for its time-out
            finished = true;
        },
        5);
    pool.Submit();
    pool.Submit();
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    // Gives the request time to reach the silent server, so that the stop meets it while it waits
    // for an answer.
    std::this_thread::sleep_for(100ms);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(pool.Stop(true));
    // The flag is set after the request returns, so this shows that the task went on to its end
    // and its thread was not simply killed.
    ASSERT_TRUE(eventually([&] { return finished.load(); }, 5s));
    ASSERT_TRUE(pool.WaitUntilReleased(5s));
    const auto took = std::chrono::steady_clock::now() - stopped;
    EXPECT_LT(took, 2s) << "the stop must not wait for the request's time-out";
    EXPECT_EQ(pool.PendingCount(), -1);
    EXPECT_EQ(pool.ThreadCount(), -1);
    EXPECT_EQ(pool.Submit(), -1);
    *hold = true;
}

TEST(WorkerPool, StopWithoutForceLetsIdleWorkersGo) {
    WorkerPool pool;
    pool.Create([](std::int32_t, std::int32_t) {}, 3);
    for (int i = 0; i < 10; ++i) pool.Submit();
    ASSERT_TRUE(eventually([&] { return pool.PendingCount() == 0; }));
    EXPECT_TRUE(pool.Stop());
    EXPECT_TRUE(pool.WaitUntilReleased(5s));
    // Once released, the pool has no run, and a second stop reports false.
    EXPECT_FALSE(pool.Stop());
}

TEST(WorkerPool, CopyRefersToTheSameRun) {
    std::atomic<int> runs{0};
    WorkerPool pool;
    pool.Create([&](std::int32_t, std::int32_t) { ++runs; }, 2);
    {
        // The copy shares the run, not just its settings: its task goes to the same queue, and the
        // new limit of 4 is seen through the original.
        WorkerPool copy = pool.Copy();
        copy.Submit();
        EXPECT_TRUE(copy.SetMaxThreads(4));
        EXPECT_EQ(pool.MaxThreads(), 4);
    }  // destroying a copy stops the run it refers to
    EXPECT_TRUE(pool.WaitUntilReleased(5s));
    EXPECT_EQ(pool.PendingCount(), -1);
}

// A new collection replaces the pool's run on the GUI thread while the lookups of the earlier
// one submit from theirs: every submission must land in one run or the other, and run.
TEST(WorkerPool, SubmissionsWhileRunsAreReplacedAllLand) {
    std::atomic<int> ran{0};
    const auto routine = [&ran](std::int32_t, std::int32_t) { ++ran; };
    WorkerPool pool;
    ASSERT_NE(pool.Create(routine, 2), -1);
    std::atomic<int> accepted{0}, refused{0};
    std::atomic<bool> replacing{true};
    std::vector<std::thread> submitters;
    for (int t = 0; t < 3; ++t)
        submitters.emplace_back([&] {
            while (replacing) {
                (pool.Submit() == -1 ? refused : accepted)++;
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(pool.Create(routine, 2), -1);
        std::this_thread::sleep_for(1ms);
    }
    replacing = false;
    for (auto& t : submitters) t.join();
    // One refusal would mean that a submission met a moment without a run between the old one and
    // the new.
    EXPECT_EQ(refused.load(), 0);
    EXPECT_GT(accepted.load(), 0);
    // The submitters have been joined, so the accepted count is final. The runs share one counter,
    // which reaches that number only if each replaced run finishes its queue.
    ASSERT_TRUE(eventually([&] { return ran.load() == accepted.load(); }, 20s));
}
