#include "store/history_recorder.h"

#include <chrono>
#include <map>

namespace shopvane {
namespace {

// Writes handed over within this time share one transaction of each kind.
constexpr auto kBatchTime = std::chrono::milliseconds(100);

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
    push({Write::Kind::Begin, handle, 0, what, {}, {}});
    return handle;
}

void HistoryRecorder::Row(int collection, int row, std::vector<std::string> cells) {
    push({Write::Kind::Row, collection, row, {}, std::move(cells), {}});
}

void HistoryRecorder::DelistingTime(int collection, int row, std::string time) {
    push({Write::Kind::Time, collection, row, {}, {}, std::move(time)});
}

void HistoryRecorder::End(int collection, std::string ended) {
    push({Write::Kind::End, collection, 0, {}, {}, std::move(ended)});
}

void HistoryRecorder::Flush() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_pushed;
    ++m_flushing;  // the writer waits no longer for more to come
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_done >= target; });
    --m_flushing;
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
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, all written
        // A moment for more to come, so that a page's rows go in one transaction.
        if (!m_stopping) m_wake.wait_for(lock, kBatchTime, [&] { return m_stopping || m_flushing > 0; });
        std::vector<Write> batch;
        batch.swap(m_queue);
        lock.unlock();
        writeBatch(batch);
        lock.lock();
        m_done += batch.size();
        m_written.notify_all();
    }
}

void HistoryRecorder::writeBatch(std::vector<Write>& batch) {
    // In the order handed over: a collection begins before its rows, its rows before its times.
    std::map<int, std::vector<std::pair<int, std::vector<std::string>>>> rows;
    std::map<int, std::vector<std::pair<int, std::string>>> times;
    auto idOf = [&](int handle) {
        return static_cast<std::size_t>(handle) < m_ids.size() ? m_ids[static_cast<std::size_t>(handle)] : 0;
    };
    auto writeRowsAndTimes = [&] {
        bool ok = true;
        // A collection whose beginning could not be written has nowhere for its rows to go.
        for (auto& [handle, list] : rows) ok = idOf(handle) && m_store->WriteRows(idOf(handle), list) && ok;
        for (auto& [handle, list] : times)
            ok = idOf(handle) && m_store->WriteDelistingTimes(idOf(handle), list) && ok;
        rows.clear();
        times.clear();
        if (!ok) m_failing = true;
    };
    for (Write& w : batch) {
        switch (w.kind) {
            case Write::Kind::Begin:
                writeRowsAndTimes();
                if (m_ids.size() <= static_cast<std::size_t>(w.collection))
                    m_ids.resize(static_cast<std::size_t>(w.collection) + 1, 0);
                m_ids[static_cast<std::size_t>(w.collection)] = m_store->BeginCollection(w.record);
                if (!idOf(w.collection)) m_failing = true;
                break;
            case Write::Kind::Row:
                rows[w.collection].emplace_back(w.row, std::move(w.cells));
                break;
            case Write::Kind::Time:
                times[w.collection].emplace_back(w.row, std::move(w.text));
                break;
            case Write::Kind::End:
                writeRowsAndTimes();
                if (!idOf(w.collection) || !m_store->EndCollection(idOf(w.collection), w.text))
                    m_failing = true;
                break;
        }
    }
    writeRowsAndTimes();
}

}  // namespace shopvane
