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

class CollectionQueue;
class History;
class SecretStore;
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

// The seller's login by scanning, in memory (and in the system's secret store, where there is one);
// the QR window's attempt under way, stopped by its close.
struct MarketLogin {
    std::mutex mutex;
    std::string cookies;  // a credential: never written anywhere but the secret store
    std::shared_ptr<std::atomic<bool>> attempt;
    std::atomic<int> state{0};  // the attempt's QrState

    // The cookies as they stand now (empty: no login), and a new login (empty: none).
    std::string Cookies() {
        std::lock_guard lock(mutex);
        return cookies;
    }
    void Hold(std::string login) {
        std::lock_guard lock(mutex);
        cookies = std::move(login);
    }
};

// The stop flags of the seller's collections still running, so that his stop reaches each.
struct RunningCollections {
    std::mutex mutex;
    std::vector<std::weak_ptr<std::atomic<bool>>> stops;
};

// What a collection works with, whatever it reports to (the seller's window, a watch, a test):
// where the marketplace and the services live, the worker pool, the marketplace's cookies and the
// history. Lives as long as the window.
struct Workbench {
    Workbench(Endpoints where, WorkerPool& pool) : endpoints(std::move(where)), workerPool(pool) {}
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    const Endpoints endpoints;
    WorkerPool& workerPool;
    MarketCookies marketCookies;        // for the search and item pages only, never another host
    std::atomic<bool> closing{false};   // the window is going away: background work ends
    std::atomic<int> activeThreads{0};  // background threads and tasks still using this bench
    // Where collections are kept as they run; none when the store could not be opened.
    History* history = nullptr;
};

// What every event handler works with: the window's control operations besides the workbench.
// Lives as long as the window.
struct Shell : Workbench {
    Shell(Controls& controls, Endpoints where, WorkerPool& pool)
        : Workbench(std::move(where), pool), ui(controls) {}

    Controls& ui;
    CollectorTuning tuning;  // of every collection, the seller's and the watch's

    std::atomic<int> baseRowCount{0};  // the row count when the seller's last collection started
    int sortClickCount = 0;            // header clicks so far; odd sorts ascending (GUI thread)
    // The seller's collections whose collector or lookups still run: counted from the click,
    // before the collect button can come back, until the collection's end.
    std::atomic<int> activeCollections{0};
    std::atomic<int> listingTimeRuns{0};  // starts of the listing-time analysis not yet answered
    std::atomic<int> priceBandRuns{0};    // the same for the price-band analysis
    AnswerTable slotTable, bandTable;     // the last analyses' ranked slots and price bands
    int compareSortClickCount = 0;        // header clicks on the comparison list (GUI thread)
    RunningCollections running;           // the seller's collections, for his stop
    MarketLogin login;
    SecretStore* secrets = nullptr;  // none in a test that keeps no login

    // Every collection, the seller's and the watch's, one at a time; and what runs the watched
    // keywords (none without a history).
    CollectionQueue* queue = nullptr;
    Watcher* watcher = nullptr;
};

// Runs work on a new detached thread (never kept or joined). The thread's network requests end
// at once when the shell starts closing. An exception the work lets through ends the thread
// quietly. False when the system gave no thread (the work never runs).
bool StartThread(Workbench& bench, std::function<void()> work);

// Runs work; an exception it throws (memory or another resource exhausted, a file system's
// refusal) ends only the work, and a box says failure, then why ("内存不足"). False when it threw.
bool RunGuarded(Controls& ui, const std::function<void()>& work, const std::string& failure);
// The same, the failure told as tell says (a box, a notification).
bool RunGuarded(const std::function<void()>& work, const std::function<void(const std::string&)>& tell,
                const std::string& failure);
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
    explicit ShellUse(Workbench& bench) : ScopedCount(bench.activeThreads) {}
};

// True while a collection of the seller's or its delisting-time lookups are running.
bool CollectionBusy(Shell& shell);

}  // namespace shopvane
