#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace shopvane {

// Runs many small tasks of one kind on at most maxThreads background threads. Each Create
// starts a run; the pool object refers to the current run's control block. Workers start lazily,
// one per 10 ms manager cycle while there are more unfinished tasks than workers, and stay
// alive when the queue is empty. Threads are never joined.
//
// Pause and forced stop are cooperative: a paused worker takes no task; a forced stop ends each
// worker before its next task and at once cancels the network request its task is waiting on.
class WorkerPool {
public:
    using TaskRoutine = std::function<void(std::int32_t, std::int32_t)>;
    enum State : std::int32_t { Aborting = -1, Stopping = 0, Running = 1, Paused = 2 };

    WorkerPool();
    ~WorkerPool();  // stops the current run, and earlier ones still finishing, with force
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    WorkerPool(WorkerPool&&) noexcept;

    // A second pool object on the same control block.
    WorkerPool Copy() const;

    // Starts a new run and makes it current; the earlier run finishes its queue and its workers
    // then wait idle until it is stopped. The run's identifier, or -1.
    std::intptr_t Create(TaskRoutine routine, std::int16_t maxThreads);
    bool Stop(bool force = false);
    // The pending count right after this task was counted; -1 when nothing was queued.
    int Submit(std::int32_t parameter1 = 0, std::int32_t parameter2 = 0);
    int PendingCount() const;
    int MaxThreads() const;
    bool SetMaxThreads(std::int16_t count);
    bool Pause();
    bool Resume();
    int ThreadCount() const;

    // Stops the current run and the earlier ones still finishing, all with force.
    void StopAll();
    // Waits until every run this object started has ended all its workers; false on time-out.
    // Lets an owner that is going away be sure no task still runs.
    bool WaitUntilReleased(std::chrono::milliseconds timeout) const;

    struct Run;

private:
    std::shared_ptr<Run> live() const;
    // Create replaces the current run on one thread while tasks submit on others: every look at
    // the run reference goes through this lock, so a submission lands in the old run or the new,
    // never nowhere.
    mutable std::mutex m_mutex;
    std::shared_ptr<Run> m_run;
    std::vector<std::shared_ptr<Run>> m_earlier;  // runs replaced by a later Create
};

}  // namespace shopvane
