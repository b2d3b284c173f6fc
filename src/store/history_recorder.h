#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/history_store.h"

namespace shopvane {

// Writes collections into the history from a thread of its own, a batch at a time, so that the
// threads that collect never wait for the disk: every call returns at once. A write that fails (a
// full disk, a read-only folder) is given up; the collection goes on, and Failing() says so.
class HistoryRecorder {
public:
    explicit HistoryRecorder(std::unique_ptr<HistoryStore> store);
    // Writes what is queued, then ends.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // A handle for the collection's later writes.
    int Begin(const CollectionRecord& what);
    void Row(int collection, int row, std::vector<std::string> cells);
    void DelistingTime(int collection, int row, std::string time);
    void End(int collection, std::string ended);
    // Returns once everything handed over so far is written (or has failed).
    void Flush();
    bool Failing() const { return m_failing.load(); }

private:
    struct Write {
        enum class Kind { Begin, Row, Time, End } kind;
        int collection;
        int row = 0;
        CollectionRecord record;
        std::vector<std::string> cells;
        std::string text;
    };
    void push(Write write);
    void writeLoop();
    void writeBatch(std::vector<Write>& batch);

    std::unique_ptr<HistoryStore> m_store;  // the writer thread's only
    std::vector<std::int64_t> m_ids;        // the store's id of each handle; the writer thread's
    std::mutex m_mutex;
    std::condition_variable m_wake, m_written;
    std::vector<Write> m_queue;
    std::uint64_t m_pushed = 0, m_done = 0;
    bool m_stopping = false;
    int m_flushing = 0;  // callers waiting in Flush()
    int m_handles = 0;
    std::atomic<bool> m_failing{false};
    std::thread m_writer;
};

}  // namespace shopvane
