#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/history_store.h"

namespace shopvane {

// What the history kept of a collection, once its end has been handed over and flushed.
struct RecordOutcome {
    bool begun = false;                         // the collection is in the store (its rows may not all be)
    int rowsLost = 0;                           // rows handed over that the store could not keep
    StoreTrouble trouble = StoreTrouble::None;  // why its last failed write failed; None: kept whole
    std::int64_t id = 0;                        // its id in the store, once begun
    bool waiting = false;  // some of it waits for the store, tried again for as long as the program runs
};

// Writes collections into the history from a thread of its own, a batch at a time, so that the
// threads that collect never wait for the disk: every call returns at once. A write that fails (a
// store another program holds, a full disk, a read-only folder) is tried again with the later
// writes, in the order handed over, past the collection's end, for as long as the recorder lives:
// what is still not written when it ends is given up and counted, and the collection is kept as
// incomplete where the store takes that much. A time never goes to a row the store does not hold.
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
    // cutShort: why it ended before its last page when the seller did not stop it (GBK);
    // pagesFailed: the pages it gave up.
    void End(int collection, std::string ended, bool stopped = false, std::string cutShort = {},
             std::vector<int> pagesFailed = {});
    // Returns once everything handed over so far has been tried (written, or waiting to be tried
    // again, or given up).
    void Flush();
    // Some write is waiting to be tried again, or was given up.
    bool Failing() const { return m_failing.load(); }
    RecordOutcome Outcome(int collection) const;

private:
    struct Write {
        enum class Kind { Begin, Row, Time, End } kind;
        int collection;
        int row = 0;
        CollectionRecord record;  // a beginning's; an end's cutShort
        std::vector<std::string> cells;
        std::string text;
        bool stopped = false;
    };
    void push(Write write);
    void writeLoop();
    void writeBatch(std::vector<Write> batch);
    void end(Write& end, std::set<int>& waiting);
    void giveUp();
    void noteTrouble(int collection);
    std::int64_t idOf(int handle) const;  // 0 while its beginning is not written

    std::unique_ptr<HistoryStore> m_store;  // the writer thread's only
    std::vector<std::int64_t> m_ids;        // the store's id of each handle; the writer thread's
    std::vector<Write> m_retry;             // failed writes, in their order; the writer thread's
    mutable std::mutex m_outcomesMutex;
    std::vector<RecordOutcome> m_outcomes;  // of each handle
    std::mutex m_mutex;
    std::condition_variable m_wake, m_written;
    std::vector<Write> m_queue;
    std::uint64_t m_pushed = 0, m_done = 0;
    bool m_stopping = false;
    int m_flushing = 0;  // callers waiting in Flush()
    int m_handles = 0;
    std::atomic<bool> m_failing{false};
    bool m_gaveUp = false;  // some write was given up for good; the writer thread's
    std::thread m_writer;
};

}  // namespace shopvane
