#include "collect/worker_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr auto kStartCycle = std::chrono::milliseconds(10);
constexpr auto kIdleCycle = std::chrono::milliseconds(50);

}  // namespace

// The control block of one run. Shared by the pool object(s), the manager and the workers, so
// it outlives whichever lets go last.
struct WorkerPool::Run {
    TaskRoutine taskRoutine;
    std::atomic<std::int32_t> pendingTasks{0};
    std::atomic<std::int32_t> maxThreads{0};
    std::atomic<std::int32_t> liveWorkers{0};
    std::atomic<std::int32_t> state{Running};
    std::atomic<bool> aborting{false};  // the cancel flag of every request the run's tasks make
    std::atomic<bool> released{false};  // torn down: the pool object has no live control block

    std::mutex mutex;  // guards the queue
    std::condition_variable changed;
    std::deque<std::pair<std::int32_t, std::int32_t>> queue;

    void wake() {
        { std::lock_guard lock(mutex); }  // pairs with the waiters' predicate check
        changed.notify_all();
    }

    // Waits for the next task a worker may run; false when the worker must end instead.
    bool take(std::pair<std::int32_t, std::int32_t>& task) {
        std::unique_lock lock(mutex);
        for (;;) {
            const std::int32_t s = state.load();
            if (s <= Stopping) return false;
            if (s == Running && !queue.empty()) break;
            // Paused workers run no task code; they look again now and then.
            changed.wait_for(lock, kIdleCycle);
        }
        task = queue.front();
        queue.pop_front();
        return true;
    }

    void workerLoop() {
        ScopedCancelFlag cancel(aborting);
        std::pair<std::int32_t, std::int32_t> task;
        while (take(task)) {
            taskRoutine(task.first, task.second);
            --pendingTasks;
            if (maxThreads.load() < liveWorkers.load()) break;
        }
        --liveWorkers;
    }

    static void manage(std::shared_ptr<Run> run) {
        for (;;) {
            const std::int32_t s = run->state.load();
            if (s <= Stopping) break;
            const std::int32_t live = run->liveWorkers.load();
            if (s == Running && live < run->maxThreads.load() && live < run->pendingTasks.load()) {
                ++run->liveWorkers;
                try {
                    std::thread([run] { run->workerLoop(); }).detach();
                } catch (const std::system_error&) {
                    --run->liveWorkers;  // try again in the next cycle
                    continue;
                }
                std::this_thread::sleep_for(kStartCycle);
            } else {
                std::this_thread::sleep_for(kIdleCycle);
            }
        }
        // Teardown: every worker leaves at its next look at the queue; a forced stop has
        // already cancelled the request a running task waits on.
        run->wake();
        while (run->liveWorkers.load() > 0) std::this_thread::sleep_for(kStartCycle);
        // No task runs any more: let go of what the routine holds (it may hold a pool object that
        // refers back to this run).
        TaskRoutine routine = std::move(run->taskRoutine);
        run->taskRoutine = nullptr;
        run->released = true;
    }

    void stop(bool force) {
        maxThreads = 0;
        if (force) aborting = true;
        state = force ? Aborting : Stopping;
        wake();
    }
};

WorkerPool::WorkerPool() = default;
WorkerPool::~WorkerPool() { StopAll(); }

void WorkerPool::StopAll() {
    Stop(true);
    std::lock_guard lock(m_mutex);
    for (const auto& run : m_earlier)
        if (!run->released) run->stop(true);
}

WorkerPool::WorkerPool(WorkerPool&& other) noexcept {
    std::lock_guard lock(other.m_mutex);
    m_run = std::move(other.m_run);
    m_earlier = std::move(other.m_earlier);
}

bool WorkerPool::WaitUntilReleased(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto allReleased = [this] {
        std::lock_guard lock(m_mutex);
        if (m_run && !m_run->released) return false;
        for (const auto& run : m_earlier)
            if (!run->released) return false;
        return true;
    };
    while (!allReleased()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kStartCycle);
    }
    return true;
}

std::shared_ptr<WorkerPool::Run> WorkerPool::live() const {
    std::lock_guard lock(m_mutex);
    return m_run && !m_run->released.load() ? m_run : nullptr;
}

WorkerPool WorkerPool::Copy() const {
    WorkerPool copy;
    std::lock_guard lock(m_mutex);
    copy.m_run = m_run;
    return copy;
}

std::intptr_t WorkerPool::Create(TaskRoutine routine, std::int16_t maxThreads) {
    auto run = std::make_shared<Run>();
    run->taskRoutine = std::move(routine);
    run->maxThreads = maxThreads;
    bool started = true;
    try {
        std::thread([run] { Run::manage(run); }).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    std::lock_guard lock(m_mutex);
    std::erase_if(m_earlier, [](const auto& earlier) { return earlier->released.load(); });
    if (m_run) m_earlier.push_back(std::move(m_run));
    if (!started) return -1;
    m_run = std::move(run);
    return reinterpret_cast<std::intptr_t>(m_run.get());
}

bool WorkerPool::Stop(bool force) {
    const auto run = live();
    if (!run) return false;
    run->stop(force);
    return true;
}

int WorkerPool::Submit(std::int32_t parameter1, std::int32_t parameter2) {
    const auto run = live();
    if (!run || run->state.load() <= Stopping) return -1;
    // Counted before it is queued, so a worker finishing it at once never takes the count below 0.
    const int pending = ++run->pendingTasks;
    {
        std::lock_guard lock(run->mutex);
        run->queue.emplace_back(parameter1, parameter2);
    }
    run->changed.notify_one();
    return pending;
}

int WorkerPool::PendingCount() const {
    const auto run = live();
    return run ? run->pendingTasks.load() : -1;
}

int WorkerPool::MaxThreads() const {
    const auto run = live();
    return run ? static_cast<std::int16_t>(run->maxThreads.load()) : -1;
}

bool WorkerPool::SetMaxThreads(std::int16_t count) {
    const auto run = live();
    if (!run) return false;
    run->maxThreads = count;
    return true;
}

bool WorkerPool::Pause() {
    const auto run = live();
    if (!run) return false;
    run->state = Paused;
    return true;
}

bool WorkerPool::Resume() {
    const auto run = live();
    if (!run) return false;
    run->state = Running;
    run->wake();
    return true;
}

int WorkerPool::ThreadCount() const {
    const auto run = live();
    return run ? static_cast<std::int16_t>(run->liveWorkers.load()) : -1;
}

}  // namespace shopvane
