#include "store/history_recorder.h"

#include <chrono>
#include <iterator>
#include <map>
#include <set>

namespace shopvane {
namespace {

// Writes handed over within this time share one transaction of each kind.
constexpr auto kBatchTime = std::chrono::milliseconds(100);
// A write that failed is tried again after this at the latest (sooner when more comes): a store
// that another program holds for a while frees itself.
constexpr auto kRetryTime = std::chrono::seconds(1);

}  // namespace

HistoryRecorder::HistoryRecorder(std::unique_ptr<HistoryStore> store)
    : m_store(std::move(store)), m_writer([this] { writeLoop(); }) {}

HistoryRecorder::~HistoryRecorder() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

int HistoryRecorder::Begin(const CollectionRecord& what) {
    int handle = 0;
    {
        std::lock_guard lock(m_mutex);
        handle = m_handles++;
    }
    {
        std::lock_guard lock(m_outcomesMutex);
        m_outcomes.resize(static_cast<std::size_t>(handle) + 1);
    }
    push({Write::Kind::Begin, handle, 0, what, {}, {}});
    return handle;
}

void HistoryRecorder::Row(int collection, int row, std::vector<std::string> cells) {
    push({Write::Kind::Row, collection, row, {}, std::move(cells), {}});
}

void HistoryRecorder::DelistingTime(int collection, int row, std::string time) {
    push({Write::Kind::Time, collection, row, {}, {}, std::move(time)});
}

void HistoryRecorder::End(int collection, std::string ended, bool stopped, std::string cutShort,
                          std::vector<int> pagesFailed) {
    CollectionRecord why;
    why.cutShort = std::move(cutShort);
    why.pagesFailed = std::move(pagesFailed);
    push({Write::Kind::End, collection, 0, std::move(why), {}, std::move(ended), stopped});
}

void HistoryRecorder::Flush() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_pushed;
    ++m_flushing;  // the writer waits no longer for more to come
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_done >= target; });
    --m_flushing;
}

RecordOutcome HistoryRecorder::Outcome(int collection) const {
    std::lock_guard lock(m_outcomesMutex);
    const auto at = static_cast<std::size_t>(collection);
    return at < m_outcomes.size() ? m_outcomes[at] : RecordOutcome{};
}

void HistoryRecorder::push(Write write) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(write));
        ++m_pushed;
    }
    m_wake.notify_one();
}

void HistoryRecorder::writeLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_retry.empty())
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        else
            m_wake.wait_for(lock, kRetryTime, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty() && m_retry.empty()) return;  // stopping, all written
        // A moment for more to come, so that a page's rows go in one transaction.
        if (!m_stopping && !m_queue.empty())
            m_wake.wait_for(lock, kBatchTime, [&] { return m_stopping || m_flushing > 0; });
        std::vector<Write> batch;
        batch.swap(m_queue);
        const std::size_t handedOver = batch.size();
        const bool last = m_stopping;
        lock.unlock();
        try {
            writeBatch(std::move(batch));
        } catch (...) {
            m_failing = true;  // no memory for the batch: it is lost, the thread goes on
            m_gaveUp = true;
        }
        lock.lock();
        m_done += handedOver;
        m_written.notify_all();
        if (last && m_queue.empty()) {
            // Tried once more on the way out; the rest is lost.
            if (!m_retry.empty()) {
                try {
                    giveUp();
                } catch (...) {
                }
            }
            return;
        }
    }
}

std::int64_t HistoryRecorder::idOf(int handle) const {
    return static_cast<std::size_t>(handle) < m_ids.size() ? m_ids[static_cast<std::size_t>(handle)] : 0;
}

void HistoryRecorder::noteTrouble(int collection) {
    std::lock_guard lock(m_outcomesMutex);
    m_outcomes[static_cast<std::size_t>(collection)].trouble =
        m_store ? m_store->LastTrouble() : StoreTrouble::NotWritable;
    m_failing = true;
}

void HistoryRecorder::writeBatch(std::vector<Write> batch) {
    // The writes that failed before come first: everything goes in the order handed over (a
    // collection begins before its rows, a row before its time).
    std::vector<Write> writes;
    writes.swap(m_retry);
    writes.insert(writes.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    // A collection one of whose writes failed in this batch: its later writes wait behind it.
    std::set<int> waiting;
    std::map<int, std::vector<Write>> pending;  // each collection's rows and times, in their order
    auto writePending = [&] {
        for (auto& [handle, list] : pending) {
            std::vector<std::pair<int, std::vector<std::string>>> rows;
            std::vector<std::pair<int, std::string>> times;
            for (const Write& w : list)
                if (w.kind == Write::Kind::Row)
                    rows.emplace_back(w.row, w.cells);
                else
                    times.emplace_back(w.row, w.text);
            const std::int64_t id = idOf(handle);
            const bool rowsKept = id && m_store && (rows.empty() || m_store->WriteRows(id, rows));
            const bool timesKept = rowsKept && (times.empty() || m_store->WriteDelistingTimes(id, times));
            if (timesKept) continue;
            waiting.insert(handle);
            noteTrouble(handle);
            // Rows written stay written: only what failed is tried again.
            for (Write& w : list)
                if (!rowsKept || w.kind == Write::Kind::Time) m_retry.push_back(std::move(w));
        }
        pending.clear();
    };
    for (Write& w : writes) {
        switch (w.kind) {
            case Write::Kind::Begin: {
                writePending();
                if (m_ids.size() <= static_cast<std::size_t>(w.collection))
                    m_ids.resize(static_cast<std::size_t>(w.collection) + 1, 0);
                const std::int64_t id = m_store ? m_store->BeginCollection(w.record) : 0;
                m_ids[static_cast<std::size_t>(w.collection)] = id;
                if (id) {
                    std::lock_guard lock(m_outcomesMutex);
                    RecordOutcome& outcome = m_outcomes[static_cast<std::size_t>(w.collection)];
                    outcome.begun = true;
                    outcome.id = id;
                } else {
                    waiting.insert(w.collection);
                    noteTrouble(w.collection);
                    m_retry.push_back(std::move(w));
                }
                break;
            }
            case Write::Kind::Row:
            case Write::Kind::Time:
                if (waiting.count(w.collection))
                    m_retry.push_back(std::move(w));
                else
                    pending[w.collection].push_back(std::move(w));
                break;
            case Write::Kind::End:
                writePending();
                end(w, waiting);
                break;
        }
    }
    writePending();
    if (m_retry.empty() && !m_gaveUp) m_failing = false;
}

// A collection's end. When some of it still waits for the store (another program holds it), the
// end waits behind it, and all of it is tried again, in order, for as long as the program runs:
// a store freed after the end still gets the collection whole.
void HistoryRecorder::end(Write& end, std::set<int>& waiting) {
    const int handle = end.collection;
    const std::int64_t id = idOf(handle);
    if (!waiting.count(handle) && id &&
        m_store->EndCollection(id, end.text, end.stopped, 0, end.record.cutShort, end.record.pagesFailed)) {
        std::lock_guard lock(m_outcomesMutex);
        RecordOutcome& outcome = m_outcomes[static_cast<std::size_t>(handle)];
        outcome.waiting = false;
        outcome.trouble = StoreTrouble::None;  // made good
        return;
    }
    waiting.insert(handle);
    if (id) noteTrouble(handle);
    {
        std::lock_guard lock(m_outcomesMutex);
        m_outcomes[static_cast<std::size_t>(handle)].waiting = true;
    }
    m_retry.push_back(std::move(end));
}

// On the way out, after the last try: what still waits is lost. A collection whose end waits is
// ended with the rows it lost, where the store takes that much, so that it shows as incomplete
// rather than as cut off.
void HistoryRecorder::giveUp() {
    std::map<int, std::set<int>> lost;
    for (const Write& w : m_retry)
        if (w.kind == Write::Kind::Row) lost[w.collection].insert(w.row);
    for (Write& w : m_retry) {
        if (w.kind != Write::Kind::End) continue;
        if (const std::int64_t id = idOf(w.collection))
            m_store->EndCollection(id, w.text, w.stopped, static_cast<int>(lost[w.collection].size()),
                                   w.record.cutShort, w.record.pagesFailed);
    }
    m_retry.clear();
}

}  // namespace shopvane
