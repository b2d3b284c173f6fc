#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "collect/worker_pool.h"
#include "store/history_store.h"
#include "ui/shell.h"

namespace shopvane {

// One press of the collect button, from the click until every lookup of its rows has finished.
//
// It owns a pool run of its own, so its lookups and its second chances never land in a later
// collection's run, and it counts what is still to come: the collector while it fetches pages, and
// every lookup queued and not yet finished. When that count first reaches zero, the rows of the
// collection still without a delisting time are queued once more; when it reaches zero again the
// collection has ended and is announced, exactly once, whatever pages were short or given up.
class Collection : public std::enable_shared_from_this<Collection> {
public:
    // Starts the pool run; nullptr when it cannot be started.
    static std::shared_ptr<Collection> Start(Shell& shell);
    ~Collection();
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    // The rows (first row number from 1, and how many) this collection appended; set by the
    // collector before it submits anything.
    void SetRows(int firstRow, int rowCount);
    // Keeps the collection in the history from now on (when the window has one): what was asked,
    // then each row and delisting time as it is written, then its end.
    void Record(const CollectionRecord& what);
    // The cells of a row (from 1, as the list counts) as the collector wrote them.
    void RecordRow(int row, std::vector<std::string> cells);
    // Queues the lookup of a row (from 1) in this collection's own run.
    void Submit(std::int32_t row);
    // The collector has written its last page.
    void CollectorDone();

private:
    explicit Collection(Shell& shell);
    void recordTime(int row, const std::string& time);
    void lookedUp();
    void showProgress(bool final);
    void release();
    void settle();
    void finish();

    Shell& m_shell;
    std::unique_ptr<WorkerPool> m_run;  // a pool object on this collection's own run
    std::atomic<int> m_outstanding{1};  // the collector, plus lookups queued and not finished
    std::atomic<bool> m_secondRound{false};
    std::atomic<int> m_firstRow{1};
    std::atomic<int> m_rowCount{0};
    std::atomic<int> m_record{-1};  // the recorder's handle; -1 while not recorded
};

}  // namespace shopvane
