#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text/table.h"
#include "ui/controls.h"
#include "web/endpoints.h"

namespace shopvane {

class History;
class Watcher;
class WorkerPool;

// How the collector deals with a page that gives nothing usable, and how long the tools wait
// after their request before they go on.
struct CollectorTuning {
    int maxPageAttempts = 8;
    int firstRetryPauseMs = 500;  // doubled after each failed attempt
    int maxRetryPauseMs = 8000;
    int settleDelayMs = 2000;  // after the single item query's and the update check's request
    // A page's rate limits and outages are waited out at most this long in all, then it is given up.
    int maxPushBackWaitSeconds = 300;
};

// The delisting-time lookups of the collections that run at once, summed for the status bar's one
// figure: the first round's lookups queued and done, and the second chance's. A collection that
// starts while none runs starts them from zero.
struct LookupTally {
    std::atomic<int> queued{0}, done{0}, retriesQueued{0}, retriesDone{0};
    std::atomic<std::int64_t> shownMs{0};
    // Held while a figure is shown, so that a figure read earlier never lands after a later one.
    // Only background threads take it: the GUI thread runs their status writes.
    std::mutex showing;
};

// A table an analysis answered with, kept for its export: GBK texts, under a mutex, since the
// analysis thread writes it while the GUI thread may export it.
struct AnswerTable {
    std::mutex mutex;
    Table table;  // without rows until an analysis had something to rank
};

// The cookies the marketplace's hosts set in answers to the program, merged as they come, under
// a mutex: the collector and the lookups write them from their threads.
struct MarketCookies {
    std::mutex mutex;
    std::string set;
    std::string pasted;  // the seller's cookie (tab 4) as last sent: a new one wins over the set
};

// The stop flags of the collections still running, so that the seller's stop reaches each.
struct RunningCollections {
    std::mutex mutex;
    std::vector<std::weak_ptr<std::atomic<bool>>> stops;
};

// What every event handler works with: the window's control operations, where the marketplace
// and the services live, and the worker pool. Lives as long as the window.
struct Shell {
    Shell(Controls& controls, Endpoints where, WorkerPool& pool)
        : ui(controls), endpoints(std::move(where)), workerPool(pool) {}
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    Controls& ui;
    const Endpoints endpoints;
    WorkerPool& workerPool;
    CollectorTuning tuning;

    std::atomic<int> baseRowCount{0};  // the row count when the last collection started
    int sortClickCount = 0;            // header clicks so far; odd sorts ascending (GUI thread)
    // Collections whose collector or lookups still run: counted from the click, before the
    // collect button can come back, until the collection's end.
    std::atomic<int> activeCollections{0};
    LookupTally lookups;                  // of those collections
    RunningCollections running;           // the same, for the seller's stop
    std::atomic<bool> closing{false};     // the window is going away: background work ends
    std::atomic<int> activeThreads{0};    // background threads and tasks still using this shell
    std::atomic<int> listingTimeRuns{0};  // starts of the listing-time analysis not yet answered
    std::atomic<int> priceBandRuns{0};    // the same for the price-band analysis
    AnswerTable slotTable, bandTable;     // the last analyses' ranked slots and price bands
    MarketCookies marketCookies;          // for the search and item pages only, never another host
    // Where collections are kept as they run; none when the store could not be opened.
    History* history = nullptr;
    int compareSortClickCount = 0;  // header clicks on the comparison list (GUI thread)

    // Watching the market: what runs the watched keywords (none without a history), whether one
    // runs now, and the seller's collection waiting for it to end (GUI thread).
    Watcher* watcher = nullptr;
    std::atomic<bool> watchedRunActive{false};
    std::atomic<bool> watchChecking{false};  // the watch asks the store what is due
    bool sellerWaiting = false;
    // Handlers between their checks and their work (a confirmation box, a responsive read): no
    // collection starts by itself meanwhile.
    std::atomic<int> startsHeld{0};
    // The shell of a watched run: nobody sits at what its status says, so a pause is told too.
    bool unattended = false;
    std::atomic<std::int64_t> watchRun{0};  // the watch whose run the shell's collection is
};

// Runs work on a new detached thread (never kept or joined). The thread's network requests end
// at once when the shell starts closing. An exception the work lets through ends the thread
// quietly. False when the system gave no thread (the work never runs).
bool StartThread(Shell& shell, std::function<void()> work);

// Runs work; an exception it throws (memory or another resource exhausted, a file system's
// refusal) ends only the work, and a box says failure, then why ("内存不足"). False when it threw.
bool RunGuarded(Controls& ui, const std::function<void()>& work, const std::string& failure);
// Why an operation failed, in the seller's words: "内存不足", "文件操作失败", ...
std::string FailureReason(std::exception_ptr failure);

// Counts one piece of work in count for as long as it lives.
class ScopedCount {
public:
    explicit ScopedCount(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~ScopedCount() { --m_count; }
    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

private:
    std::atomic<int>& m_count;
};

// Counts a piece of background work as using the shell for as long as it lives.
struct ShellUse : ScopedCount {
    explicit ShellUse(Shell& shell) : ScopedCount(shell.activeThreads) {}
};

// Holds the collections that start by themselves (watched runs, a waiting one) for as long as it
// lives: a handler's checks stay true until its work is done.
struct HoldStarts : ScopedCount {
    explicit HoldStarts(Shell& shell) : ScopedCount(shell.startsHeld) {}
};

// True while a collection or the delisting-time lookups of any collection are running.
bool CollectionBusy(Shell& shell);

}  // namespace shopvane
