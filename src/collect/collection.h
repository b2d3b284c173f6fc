#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "collect/worker_pool.h"
#include "store/history_recorder.h"
#include "ui/shell.h"

namespace shopvane {

// What a row of a page given up says in its delisting cell: the one row without an item ID that a
// collection leaves in the list.
inline constexpr std::string_view kPageGivenUpUtf8 = "本页采集失败";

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
    // The collector has written its last page, or stopped (stoppedAt, the first page it did not
    // fetch; 0 when it fetched them all); pagesText is what the status bar says of the pages;
    // cutShort, why it ended before its last page without the seller's stop (GBK), kept with it;
    // pagesFailed, the pages it gave up.
    void CollectorDone(std::string pagesText, int stoppedAt, std::string cutShort = {},
                       std::vector<int> pagesFailed = {});

    // The collection reads today's search, which tells no delisting times: nothing is looked up,
    // and the status bar says so where the lookups' figure stands ("新版搜索：下架时间未公开").
    void ReadsTodaysSearch();

    // Runs once the collection has ended (after its box), or when the closing window cut it off,
    // with the history's id of it (0 when the history kept none of it). Set before the collector
    // starts.
    void WhenEnded(std::function<void(std::int64_t keptId)> ended) { m_ended = std::move(ended); }

    // The seller's stop: no further page is fetched and no further lookup made, and the requests
    // under way end at once. The rows keep what they have; the history keeps the collection as
    // stopped.
    void Stop() { *m_stop = true; }
    bool Stopped() const { return m_stop->load(); }
    // Set by Stop(); while a thread holds it in a ScopedCancelFlag, its requests end with the stop.
    const std::atomic<bool>& StopFlag() const { return *m_stop; }

private:
    explicit Collection(Shell& shell);
    void recordTime(int row, const std::string& time);
    void lookedUp();
    void showProgress(bool final);
    void release();
    void settle();
    void finish();
    void takeBackBlankRows();
    void announce(bool stopped, const std::string& historyNote);  // the status bar's last word, the box

    Shell& m_shell;
    std::unique_ptr<WorkerPool> m_run;  // a pool object on this collection's own run
    std::atomic<int> m_outstanding{1};  // the collector, plus lookups queued and not finished
    std::atomic<bool> m_secondRound{false};
    std::atomic<int> m_firstRow{1};
    std::atomic<int> m_rowCount{0};
    std::atomic<int> m_record{-1};  // the recorder's handle; -1 while not recorded
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // The collector's last word on the pages, and whether it stopped before the last page; written
    // before its release, read at the end.
    std::atomic<bool> m_collectorDone{false};
    std::string m_pagesText, m_cutShort;
    std::vector<int> m_pagesFailed;
    bool m_collectorStopped = false;
    std::atomic<bool> m_today{false};
    std::atomic<bool> m_finished{false};
    std::function<void(std::int64_t)> m_ended;
};

// What the status bar adds to a collection's summary when the history did not keep all of it
// ("历史记录不完整：被其他程序占用"); empty when it did.
std::string HistoryNote(const RecordOutcome& outcome);

// Stops every collection that runs (the collect button, while it reads "停止").
void StopCollections(Shell& shell);

}  // namespace shopvane
