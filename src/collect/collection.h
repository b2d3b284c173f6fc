#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collect/collection_queue.h"
#include "collect/collection_view.h"
#include "collect/worker_pool.h"
#include "store/history_recorder.h"
#include "ui/shell.h"

namespace shopvane {

// What a row of a page given up says in its delisting cell: the one row without an item ID that a
// collection leaves in the list.
inline constexpr std::string_view kPageGivenUpUtf8 = "本页采集失败";

// One collection, from its start until every lookup of its rows has finished, whatever it reports to.
//
// It owns its rows (the view mirrors them) and a pool run of its own, so its lookups and its second
// chances never land in a later collection's run, and it counts what is still to come: the
// collector while it fetches pages, and every lookup queued and not yet finished. When that count
// first reaches zero, the rows still without a delisting time are queued once more; when it reaches
// zero again the collection has ended and its view is told, exactly once, whatever pages were short
// or given up. It holds its turn of the queue until then.
class Collection : public std::enable_shared_from_this<Collection> {
public:
    // Starts the pool run; nullptr when it cannot be started.
    static std::shared_ptr<Collection> Start(Workbench& bench, CollectionRequest request,
                                             std::shared_ptr<CollectionView> view,
                                             CollectionQueue::Turn turn);
    ~Collection();
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    Workbench& Bench() { return m_bench; }
    const CollectionRequest& Request() const { return m_request; }
    CollectionView& View() { return *m_view; }
    // The choices as the view has them now.
    CollectionChoices Choices() { return m_view->Choices(m_request); }
    bool LooksUp() { return m_view->LooksUp(m_request); }

    // Appends count rows to the collection (and its view); the rows its view held before the
    // first of them.
    int AppendRows(int count);
    // The cells of a row (from 1, as the view counts): an empty cell is left as it is, never
    // written over a time a lookup wrote. Kept in the history as it is written.
    void WriteRow(int row, std::vector<std::string> cells);
    // A cell as the collection holds it; empty outside its rows.
    std::string Cell(int row, int column);

    // Keeps the collection in the history from now on (when the bench has one): what was asked,
    // then each row and delisting time as it is written, then its end.
    void Record(const CollectionRecord& what);
    // Queues the lookup of a row (from 1) in this collection's own run.
    void Submit(std::int32_t row);
    // The collector has written its last page, or stopped (stoppedAt, the first page it did not
    // fetch; 0 when it fetched them all); pagesText is what it says of the pages; cutShort, why it
    // ended before its last page without a stop (GBK), kept with it; pagesFailed, the pages it
    // gave up.
    void CollectorDone(std::string pagesText, int stoppedAt, std::string cutShort = {},
                       std::vector<int> pagesFailed = {});

    // The collection reads today's search, which tells no delisting times: nothing is looked up,
    // and the lookups' figure says so ("新版搜索：下架时间未公开").
    void ReadsTodaysSearch();

    // Waits milliseconds, ending early with the stop or the bench's closing.
    void Pause(int milliseconds) const;

    // A stop: no further page is fetched and no further lookup made, and the requests under way end
    // at once. The rows keep what they have; the history keeps the collection as stopped.
    void Stop() { *m_stop = true; }
    bool Stopped() const { return m_stop->load(); }
    // Set by Stop(); while a thread holds it in a ScopedCancelFlag, its requests end with the stop.
    const std::atomic<bool>& StopFlag() const { return *m_stop; }
    std::shared_ptr<std::atomic<bool>> SharedStopFlag() const { return m_stop; }

private:
    Collection(Workbench& bench, CollectionRequest request, std::shared_ptr<CollectionView> view,
               CollectionQueue::Turn turn);
    // The held row of that number, or none; m_rowsMutex held.
    std::vector<std::string>* heldRow(int row);
    void writeTime(int row, const std::string& time);
    void lookedUp();
    void showProgress(bool final);
    void release();
    void settle();
    void finish();
    void takeBackBlankRows();
    // The rows with an item ID whose delisting cell is empty (or, with blank, the rows without an
    // item and not given up), by row number.
    std::vector<int> rowsWhere(bool blank) const;

    // The lookups queued and done, and the second chance's, for the one figure.
    struct Tally {
        std::atomic<int> queued{0}, done{0}, retriesQueued{0}, retriesDone{0};
        std::atomic<std::int64_t> shownMs{0};
        // Held while a figure is said, so that a figure read earlier never lands after a later one.
        std::mutex showing;
    };

    Workbench& m_bench;
    const CollectionRequest m_request;
    const std::shared_ptr<CollectionView> m_view;
    CollectionQueue::Turn m_turn;       // let go at the end
    std::unique_ptr<WorkerPool> m_run;  // a pool object on this collection's own run
    std::atomic<int> m_outstanding{1};  // the collector, plus lookups queued and not finished
    std::atomic<bool> m_secondRound{false};
    mutable std::mutex m_rowsMutex;
    int m_firstRow = 1;  // the number of m_rows' first row
    std::vector<std::vector<std::string>> m_rows;
    Tally m_tally;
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
};

// What a collection's end adds to its pages' text when the history did not keep all of it
// ("历史记录不完整：被其他程序占用"); empty when it did.
std::string HistoryNote(const RecordOutcome& outcome);

}  // namespace shopvane
