#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "store/history_recorder.h"
#include "store/history_store.h"

namespace shopvane {

// The history as a window keeps it: the recorder writes each collection as it runs, on a thread of
// its own; a second connection lists, opens and deletes (the store's write-ahead log lets a reader
// work beside the writer).
class History {
public:
    // Opens the store in folder (see HistoryStore::Open); nothing when it cannot be opened there.
    // A sound store in a folder that cannot be written opens for reading only.
    static std::unique_ptr<History> Open(const std::string& folder, std::string* movedAside,
                                         std::string* error);

    // Nothing new can be kept: the old collections can only be read.
    bool ReadOnly() const { return m_readOnly; }
    HistoryRecorder& recorder() { return m_recorder; }
    // Runs work on the reading connection, one caller at a time; everything recorded before the
    // call is written first.
    template <typename Work>
    auto Read(Work work) {
        m_recorder.Flush();
        std::lock_guard lock(m_mutex);
        return work(*m_reader);
    }
    // Runs work as Read does, on the history's own thread, after the work posted before it: the
    // caller never waits for the store (another program may hold it for seconds). Work still
    // queued when the history closes is dropped.
    void Post(std::function<void(HistoryStore&)> work);
    ~History();

private:
    History(std::unique_ptr<HistoryStore> writer, std::unique_ptr<HistoryStore> reader)
        : m_readOnly(!writer), m_reader(std::move(reader)), m_recorder(std::move(writer)) {}
    void workLoop();

    const bool m_readOnly;
    std::mutex m_mutex;
    std::unique_ptr<HistoryStore> m_reader;
    HistoryRecorder m_recorder;  // its thread ends after the posted work's
    std::mutex m_postMutex;
    std::condition_variable m_posted;
    std::deque<std::function<void(HistoryStore&)>> m_work;
    bool m_closing = false;
    std::thread m_worker;  // started at the first post
};

}  // namespace shopvane
