/*
 * Pairs a writing and a reading connection to one store and runs posted jobs on one thread. Post
 * queues a job; workLoop takes jobs in order and passes each through Read, which flushes the
 * recorder first. Closing waits for the running job.
 */
#include "store/history.h"

namespace shopvane {

std::unique_ptr<History> History::Open(const std::string& folder, std::string* movedAside,
                                       std::string* error) {
    auto writer = HistoryStore::Open(folder, movedAside, error);
    if (!writer) {
        auto reader = HistoryStore::OpenReadOnly(folder);
        if (!reader) return nullptr;
        // The null writer makes the History read-only; error, if given, still holds why writing
        // failed.
        return std::unique_ptr<History>(new History(nullptr, std::move(reader)));
    }
    // The first connection has made the file sound; the second only opens it.
    auto reader = HistoryStore::Open(folder, nullptr, error);
    if (!reader) return nullptr;
    return std::unique_ptr<History>(new History(std::move(writer), std::move(reader)));
}

void History::Post(std::function<void(HistoryStore&)> work) {
    std::lock_guard lock(m_postMutex);
    if (m_closing) return;
    m_work.push_back(std::move(work));
    if (!m_worker.joinable()) m_worker = std::thread([this] { workLoop(); });
    m_posted.notify_one();
}

void History::workLoop() {
    for (;;) {
        std::function<void(HistoryStore&)> work;
        {
            std::unique_lock lock(m_postMutex);
            m_posted.wait(lock, [this] { return m_closing || !m_work.empty(); });
            if (m_closing) return;
            // Taken under the lock but run outside it, so Post never waits for a running job.
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // A job that fails (no memory) fails alone: the thread serves the next.
        try {
            // Read holds m_mutex while the job runs, so a job must use store and never call Read
            // itself.
            Read([&](HistoryStore& store) {
                work(store);
                return 0;
            });
        } catch (...) {
        }
    }
}

History::~History() {
    {
        std::lock_guard lock(m_postMutex);
        m_closing = true;
        m_work.clear();
    }
    m_posted.notify_one();
    // Joined outside the lock, which the worker needs to see m_closing.
    if (m_worker.joinable()) m_worker.join();
}

}  // namespace shopvane
