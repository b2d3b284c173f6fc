#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collect/collection_queue.h"
#include "history/history_tab.h"
#include "history/run_summary.h"
#include "store/history_store.h"
#include "text/datetime.h"
#include "ui/shell.h"

namespace shopvane {

// ---- The schedule, in Beijing time whatever the machine's zone.

// Whole hours since 1970-01-01 00:00 Beijing time.
std::int64_t HourNumber(const DateTime& beijing);
// Whether the hour of the day (0-23, Beijing) is one of the watch's: its first hour N, then every
// M hours after it before N+24, taken as hours of the day (9点起每5小时: 9, 14, 19, 0, 5).
bool SlotHour(const WatchRecord& watch, int hourOfDay);
// The watch's latest time slot at or before the hour: the same hours whatever day it is.
std::int64_t LatestSlot(const WatchRecord& watch, std::int64_t hour);
// The watch is on and a slot has come that was not handled yet: once, however many were missed.
bool WatchDue(const WatchRecord& watch, std::int64_t hour);
// "每天9点", "9点起每6小时".
std::string ScheduleText(const WatchRecord& watch);

// ---- Watched runs.

class Collection;

// Runs the watched keywords at their times, each on the queue's turn, and keeps what each found.
// Lives as long as the window; the GUI thread ticks it.
class Watcher {
public:
    explicit Watcher(Shell& shell);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Starts the first watch whose slot has come, when the turn is free. GUI thread.
    void Tick();
    // A watched run is under way, from its start until its end is written.
    bool Running() const { return m_running.load(); }
    // The watched keyword being collected, and what its run last said; empty when none runs.
    std::int64_t RunningWatch() const { return m_runningWatch.load(); }
    std::string RunningState() const;
    // Stops the watch's run if it is under way: kept as stopped, summed up as any run.
    void StopRun(std::int64_t id);
    // The window goes: a run under way ends with its requests.
    void Close();

    // The watches as last read from the store.
    std::vector<WatchRecord> Watches() const;
    std::int64_t Add(WatchRecord watch);  // 0 when the store refused
    // The seller's change: what differs between before and after is written, nothing else.
    bool Update(const WatchRecord& before, const WatchRecord& after);
    bool Remove(std::int64_t id);
    // The price cut (per cent) past which an item is named first.
    double CutPercent() const { return m_cutPercent.load(); }
    void SetCutPercent(double percent);
    // What the watch's row says beside its summary: a slot the store refused, a clock put back.
    std::string Note(std::int64_t id) const;
    // A setting of the watch kept in the history, written on its thread.
    void SetSetting(std::string name, std::string value);

private:
    class WatchView;

    bool writable() const;
    // Runs work on the history's thread while the watcher lives.
    void post(std::function<void(HistoryStore&)> work);
    // On the history's thread: what is due, claimed and started.
    void check(HistoryStore& store, CollectionQueue::Turn turn);
    bool cutOff(HistoryStore& store, const WatchRecord& watch);
    void note(std::int64_t id, std::string text);
    void start(WatchRecord watch, std::int64_t slot, const std::string& started, CollectionQueue::Turn turn);
    void launch(const WatchRecord& watch, CollectionQueue::Turn turn);
    // The login a run found lapsed is still the one held: the watch waits for a new one.
    bool loginLapsed();
    // said: the run's summary when nothing was kept (why).
    void finishRun(WatchRecord watch, std::int64_t kept, const std::string& said, CollectionQueue::Turn turn);
    void showState(std::int64_t id, const std::string& text);
    void showRow(const WatchRecord& watch, const std::string& state);

    Shell& m_shell;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex;
    std::weak_ptr<Collection> m_run;  // the run under way
    std::string m_lapsedLogin;        // the login a run found lapsed (a credential, in memory only)
    bool m_qrOffered = false;         // the QR window was opened for the seller since
    std::vector<WatchRecord> m_watches;
    std::map<std::int64_t, std::string> m_notes;
    // The history thread's: the slot the store refused, by watch; whether runs cut off before
    // this start were looked for.
    std::map<std::int64_t, std::int64_t> m_refused;
    bool m_startChecked = false;
    std::atomic<int> m_posted{0};  // work posted and not yet ended
    std::atomic<bool> m_cutPending{false};
    std::string m_state;  // the running watch's latest words
    std::atomic<std::int64_t> m_runningWatch{0};
    std::atomic<double> m_cutPercent{10};
};

// What the watch says when a run found the login by scanning lapsed.
inline constexpr const char* kLoginLapsedUtf8 = "登录已过期，请扫码登录";

// The default price cut that is named first, in per cent.
constexpr double kDefaultCutPercent = 10;

// A watch's row in the watch list; state is what its run under way says, else its last summary.
std::vector<std::string> WatchRow(const WatchRecord& watch, const std::string& state);

// ---- The watch tab's handlers (GUI thread).

void OnWatchTick(Shell& shell);
// A watch's runs are listed for this many days back at least.
constexpr int kRunsListedDays = 31;
// The start of the runs listed at now ("2026-11-14 00:00:00").
std::string RunsSince(const DateTime& now);
// The watch's runs, newest first, one line each: "12-14 09:00 部分失败：第2页采集失败，…"; before
// any run kept, its schedule or its last summary.
std::string RunsText(const WatchRecord& watch, const std::vector<CollectionRecord>& runs);
// Lists the watches and the followed items.
void ShowWatches(Shell& shell);
void AddWatchClicked(Shell& shell);
void ChangeWatchClicked(Shell& shell);
void RemoveWatchClicked(Shell& shell);
void ToggleWatchClicked(Shell& shell);
// The chosen watch's fields into the editors, its summary into the summary box.
void OnWatchChosen(Shell& shell);
// The chosen watch's last comparison, in the history tab.
void OpenWatchComparison(Shell& shell);
void OnCutPercentChanged(Shell& shell);
// The kept settings (the price cut, the tray) into their controls, once at start.
void ShowWatchSettings(Shell& shell);
void OnTrayChoiceChanged(Shell& shell);

// Followed items: from the result list's menu, from the comparison's, and back.
void FollowResultItem(Shell& shell);
void FollowComparedItem(Shell& shell);
void UnfollowItem(Shell& shell);
void ShowFollowedItems(Shell& shell);
// The followed items' rows as the store holds them.
std::vector<std::vector<std::string>> FollowedRows(HistoryStore& store);
// The chosen followed item's price or paid count over its sightings.
void ShowFollowedTrend(Shell& shell);

// The followed items' list (超级列表框7), in its columns' order.
enum FollowedColumn : int {
    kFollowedId,
    kFollowedPrice,
    kFollowedSales,
    kFollowedSeen,  // how many kept collections hold it
    kFollowedLastSeen,
    kFollowedChange,  // its last price change and its day: "12-14 59.00→49.00（-17%）"
    kFollowedColumnCount
};
// A followed item's row from its sightings, oldest first.
std::vector<std::string> FollowedRow(const std::string& itemId, const std::vector<Sighting>& sightings);

// The watch list (超级列表框6), in its columns' order.
enum WatchColumn : int {
    kWatchId,
    kWatchKeyword,
    kWatchSource,
    kWatchOrder,
    kWatchPages,
    kWatchSchedule,
    kWatchEnabled,
    kWatchLastRun,
    kWatchState,  // what a run under way says, else the last summary
    kWatchColumnCount
};

}  // namespace shopvane
