#include "history/watch.h"

#include <algorithm>
#include <thread>

#include "collect/collection.h"
#include "collect/collector.h"
#include "collect/seller_collection.h"
#include "login/login_tab.h"
#include "login/qr_login.h"
#include "store/history.h"
#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {

// ---- The schedule.

std::int64_t HourNumber(const DateTime& beijing) { return DayNumber(beijing) * 24 + beijing.hour; }

bool SlotHour(const WatchRecord& watch, int hourOfDay) {
    // The clamp keeps the modulo below from dividing by zero. With hour 9 and every 5 hours the
    // slots are 9, 14, 19, 0 and 5 o'clock, and the next day starts at 9 again, only four hours
    // after the last. Adding 24 is needed because % keeps the sign of a negative difference.
    const int every = std::clamp(watch.everyHours, 1, 24), first = std::clamp(watch.hour, 0, 23);
    // N, N+M, ... before N+24, as hours of the day: the same hours every day.
    return ((hourOfDay - first) % 24 + 24) % 24 % every == 0;
}

// Steps back from the given hour, which itself counts. For a daily watch at 9 o'clock, asking at 8
// goes back 23 hours to yesterday's slot.
std::int64_t LatestSlot(const WatchRecord& watch, std::int64_t hour) {
    std::int64_t slot = hour;
    // Every day holds the first hour, so a slot lies within the last 24 hours.
    while (!SlotHour(watch, static_cast<int>((slot % 24 + 24) % 24))) --slot;
    return slot;
}

bool WatchDue(const WatchRecord& watch, std::int64_t hour) {
    // Only the latest slot is looked at, so several slots missed while the program was off lead to
    // one run, not to one for each.
    return watch.enabled && LatestSlot(watch, hour) > watch.lastSlot;
}

std::string ScheduleText(const WatchRecord& watch) {
    const std::string at = NumberToText(watch.hour) + Gbk("点");
    if (watch.everyHours >= 24) return Gbk("每天") + at;
    return at + Gbk("起每") + NumberToText(watch.everyHours) + Gbk("小时");
}

std::vector<std::string> WatchRow(const WatchRecord& w, const std::string& state) {
    std::vector<std::string> row(kWatchColumnCount);
    row[kWatchId] = NumberToText(w.id);
    row[kWatchKeyword] = w.keyword;
    row[kWatchSource] = Gbk(w.tmall ? "天猫" : "全网");
    row[kWatchOrder] = Gbk(w.bySales ? "销量" : "人气");
    row[kWatchPages] = NumberToText(w.pages);
    row[kWatchSchedule] = ScheduleText(w);
    row[kWatchEnabled] = Gbk(w.enabled ? "开" : "关");
    row[kWatchLastRun] = ShortTime(w.lastRun);
    row[kWatchState] = state;
    return row;
}

// ---- Watched runs.

namespace {

constexpr const char* kCutSetting = "cut_percent";
// A run the system gave no thread or pool run for.
constexpr const char* kNotStartedUtf8 = "没有保存到历史记录：采集没有开始：系统资源不足";

// A watch's news as the notification says it: "监控关键词“连衣裙”（全网/人气）：…".
std::string watchNews(const WatchRecord& w, const std::string& text) {
    return Gbk("监控关键词“") + w.keyword + Gbk("”（") + Gbk(w.tmall ? "天猫" : "全网") + "/" +
           Gbk(w.bySales ? "销量" : "人气") + Gbk("）：") + text;
}

}  // namespace

// A watched run's view: what it says goes to the watch's row, its rows are the collection's own
// (the seller's list is never touched), the source and order are the watch's, and the rest of the
// choices (the cookie, the pause between pages, the lookups) the window's. Nobody may sit at the
// window: a pause waits for the seller, telling him why.
class Watcher::WatchView : public CollectionView {
public:
    WatchView(Watcher& watcher, WatchRecord watch, CollectionQueue::Turn turn)
        : m_watcher(watcher), m_ui(watcher.m_shell.ui), m_watch(std::move(watch)), m_turn(std::move(turn)) {}

    CollectionChoices Choices(const CollectionRequest&) override {
        CollectionChoices choices = WindowChoices(m_watcher.m_shell);
        choices.tmall = m_watch.tmall;
        choices.bySales = m_watch.bySales;
        return choices;
    }
    bool LooksUp(const CollectionRequest&) override { return !m_ui.IsChecked(Ctl::单选框不采集); }
    int AppendRows(int count) override { return m_rows.fetch_add(count); }
    void WriteRow(int, const std::vector<std::string>&) override {}
    void WriteCell(int, int, const std::string&) override {}
    void RemoveRows(const std::vector<int>&) override {}
    void Say(StatusPart part, const std::string& text) override {
        std::string said;
        {
            std::lock_guard lock(m_mutex);
            (part == kPagesPart ? m_pages : m_progress) = text;
            said = m_pages + (m_pages.empty() || m_progress.empty() ? "" : " ") + m_progress;
        }
        m_watcher.showState(m_watch.id, said);
    }
    void Tell(const std::string& news) override { m_ui.Notify(about() + news); }
    bool AskToContinue(PushBack kind, int page) override {
        Say(kPagesPart, PausedText(kind, page));
        if (!m_ui.SellerPresent()) {
            const std::string why = PausedText(kind, page);
            m_ui.Notify(about() + why);
            Say(kPagesPart, Gbk("已暂停：") + why);
            while (!m_ui.SellerPresent() && !ScopedCancelFlag::cancelled())
                std::this_thread::sleep_for(kPresenceCheck);
            if (ScopedCancelFlag::cancelled()) return false;
        }
        const bool goOn = AskSellerToGoOn(m_watcher.m_shell, kind, page, about() + "\r\n");
        if (goOn) Say(kPagesPart, GoingOnText(page));
        return goOn;
    }
    void Failed(const std::string& why) override { m_ui.Notify(about() + why); }
    void Ended(const CollectionEnd& end) override {
        // The window has gone: the run stays unfinished in the history and runs again at the next start.
        if (end.cutOff) return;
        std::string pages;
        {
            std::lock_guard lock(m_mutex);
            pages = m_pages;
        }
        m_watcher.finishRun(m_watch, end.keptId,
                            end.keptId != 0 ? std::string() : Gbk("没有保存到历史记录：") + pages,
                            std::move(m_turn));
    }

private:
    static constexpr auto kPresenceCheck = std::chrono::milliseconds(250);

    std::string about() const { return Gbk("监控关键词“") + m_watch.keyword + Gbk("”："); }

    Watcher& m_watcher;
    Controls& m_ui;
    const WatchRecord m_watch;
    CollectionQueue::Turn m_turn;  // held until the run's end is written
    std::atomic<int> m_rows{0};
    std::mutex m_mutex;
    std::string m_pages, m_progress;
};

Watcher::Watcher(Shell& shell) : m_shell(shell) {
    if (shell.history) {
        auto [watches, cut] = shell.history->Read(
            [](HistoryStore& store) { return std::pair(store.Watches(), store.Setting(kCutSetting)); });
        m_watches = std::move(watches);
        if (!cut.empty()) m_cutPercent = TextToNumber(cut);
    }
}

Watcher::~Watcher() {
    // Posted work captures this, so the object must not go away while any is queued or running.
    // Closing comes first so that queued work is skipped and the wait stays short.
    Close();
    // Work posted to the history's thread sees the closing and ends at once, or ends its store's wait.
    while (m_posted > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string Watcher::RunningState() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Watcher::Close() { m_closed = true; }

void Watcher::StopRun(std::int64_t id) {
    if (id == 0 || m_runningWatch != id) return;
    std::lock_guard lock(m_mutex);
    if (const auto run = m_run.lock()) run->Stop();
}

std::vector<WatchRecord> Watcher::Watches() const {
    std::lock_guard lock(m_mutex);
    return m_watches;
}

std::string Watcher::Note(std::int64_t id) const {
    std::lock_guard lock(m_mutex);
    const auto note = m_notes.find(id);
    return note == m_notes.end() ? std::string() : note->second;
}

bool Watcher::writable() const { return m_shell.history && !m_shell.history->ReadOnly(); }

std::int64_t Watcher::Add(WatchRecord watch) {
    if (!writable()) return 0;
    // Its first run is at its next slot, not at once for a slot gone by.
    watch.lastSlot = LatestSlot(watch, HourNumber(CurrentDateTime()));
    // The store is asked before m_mutex is taken: check runs on the history's thread and takes the
    // same mutex, so holding it here could leave both threads waiting. The list changes only after
    // the store has given an id; 0 means it was not added.
    watch.id = ReadHistory(m_shell, [&](HistoryStore& store) { return store.AddWatch(watch); });
    if (watch.id == 0) return 0;
    std::lock_guard lock(m_mutex);
    m_watches.push_back(watch);
    return watch.id;
}

bool Watcher::Update(const WatchRecord& before, const WatchRecord& after) {
    if (!writable()) return false;
    // Updating and reading back happen in one visit to the store, so the list taken over is the
    // one right after the change. A refused update leaves the list in memory as it was.
    auto watches = ReadHistory(m_shell, [&](HistoryStore& store) {
        return store.UpdateWatch(before, after) ? std::optional(store.Watches()) : std::nullopt;
    });
    if (!watches) return false;
    std::lock_guard lock(m_mutex);
    m_watches = std::move(*watches);
    return true;
}

bool Watcher::Remove(std::int64_t id) {
    if (!writable()) return false;
    if (!ReadHistory(m_shell, [id](HistoryStore& store) { return store.DeleteWatch(id); })) return false;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_watches, [id](const WatchRecord& w) { return w.id == id; });
    return true;
}

void Watcher::SetCutPercent(double percent) {
    m_cutPercent = percent;
    // Written behind the spin box's steps, the last value once.
    if (!writable() || m_cutPending.exchange(true)) return;
    // While a write is queued, further steps only change m_cutPercent: the queued work reads the
    // value when it runs, not when it was posted.
    post([this](HistoryStore& store) {
        // Cleared before the value is read. In the other order, a step arriving between the two
        // would find a write still pending, post nothing and be lost.
        m_cutPending = false;
        store.SetSetting(kCutSetting, NumberToText(CutPercent()));
    });
}

void Watcher::SetSetting(std::string name, std::string value) {
    if (writable())
        post([name = std::move(name), value = std::move(value)](HistoryStore& store) {
            store.SetSetting(name, value);
        });
}

void Watcher::note(std::int64_t id, std::string text) {
    std::lock_guard lock(m_mutex);
    m_notes[id] = std::move(text);
}

void Watcher::Tick() {
    if (m_shell.closing || m_closed || !writable()) return;
    // The watch waits for a new login; the QR window is offered once the seller is back.
    if (loginLapsed()) {
        bool offer = false;
        {
            std::lock_guard lock(m_mutex);
            offer = !m_qrOffered && m_shell.ui.SellerPresent();
            m_qrOffered = m_qrOffered || offer;
        }
        if (offer) OnScanLoginClicked(m_shell);
        return;
    }
    // The store is asked on the history's thread (another program may hold it for seconds) with
    // the turn taken: the seller's click meanwhile waits as for a run.
    CollectionQueue::Turn turn = m_shell.queue->Take();
    if (!turn) return;
    post([this, turn = std::move(turn)](HistoryStore& store) mutable { check(store, std::move(turn)); });
}

void Watcher::post(std::function<void(HistoryStore&)> work) {
    ++m_posted;
    m_shell.history->Post([this, work = std::move(work)](HistoryStore& store) {
        struct Done {
            std::atomic<int>& posted;
            ~Done() { --posted; }
        } done{m_posted};
        if (!m_shell.closing && !m_closed) work(store);
    });
}

void Watcher::check(HistoryStore& store, CollectionQueue::Turn turn) {
    const std::int64_t now = HourNumber(CurrentDateTime());
    const std::string started = DateTimeText(CurrentDateTime());
    // Read afresh: another copy of the program may have switched a watch off or run its slot.
    auto watches = store.Watches();
    {
        std::lock_guard lock(m_mutex);
        m_watches = watches;
    }
    std::vector<WatchRecord> due;
    for (const WatchRecord& w : watches) {
        const std::int64_t slot = LatestSlot(w, now);
        if (w.lastSlot > slot) {
            // Handled "in the future": the clock was ahead and has been put right.
            if (store.PullBackSlot(w.id, slot)) {
                note(w.id, Gbk("电脑时间曾被调回，按现在的时间继续监控"));
                showRow(w, Note(w.id));
            }
            continue;
        }
        if (!m_startChecked && w.enabled && w.slotRuns == 1 && w.lastSlot == slot && cutOff(store, w) &&
            store.ClaimRerun(w.id, slot, started)) {
            // Its run was cut off by a crash or the program's end while its slot is still the latest.
            m_startChecked = true;
            return start(w, slot, started, std::move(turn));
        }
        if (WatchDue(w, now) && m_refused[w.id] != slot) due.push_back(w);
    }
    m_startChecked = true;
    // The one that has waited longest first, so that runs outlasting a slot starve none.
    std::stable_sort(due.begin(), due.end(),
                     [](const WatchRecord& a, const WatchRecord& b) { return a.lastSlot < b.lastSlot; });
    for (const WatchRecord& w : due) {
        const std::int64_t slot = LatestSlot(w, now);
        bool written = false;
        if (store.ClaimSlot(w.id, slot, started, &written)) return start(w, slot, started, std::move(turn));
        if (!written) {
            // Told once, and the slot is not tried again and again.
            m_refused[w.id] = slot;
            const std::string why = Gbk("没能开始：历史记录写不进去（被其他程序占用或磁盘已满）");
            note(w.id, why);
            showRow(w, why);
            m_shell.ui.Notify(watchNews(w, why));
        }
    }
}

bool Watcher::cutOff(HistoryStore& store, const WatchRecord& watch) {
    const auto runs = store.WatchRuns(watch.id, watch.lastRun);
    // The run is found by its start time. One that left no collection counts as cut off, just like
    // one whose collection has no end.
    return runs.empty() || runs.front().ended.empty();
}

void Watcher::start(WatchRecord watch, std::int64_t slot, const std::string& started,
                    CollectionQueue::Turn turn) {
    watch.lastSlot = slot;
    watch.lastRun = started;
    note(watch.id, {});
    m_running = true;
    m_runningWatch = watch.id;
    showRow(watch, Gbk("正在采集"));
    const std::string login = m_shell.login.Cookies();
    if (login.empty()) return launch(watch, std::move(turn));
    // A login by scanning is asked about first, once: a run with a lapsed one would only meet the
    // login wall, and send the dead login with every page.
    const bool checking = StartThread(m_shell, [this, watch, login, turn]() mutable {
        std::string cookies = login;
        if (CheckLogin(m_shell.endpoints, cookies).verdict != LoginCheck::Lapsed)
            return launch(watch, std::move(turn));
        {
            std::lock_guard lock(m_mutex);
            m_lapsedLogin = login;
            m_qrOffered = false;
        }
        m_shell.ui.WriteText(Ctl::标签登录状态, Gbk(kLoginLapsedUtf8));
        finishRun(watch, 0, Gbk(kLoginLapsedUtf8), std::move(turn));
    });
    if (!checking) finishRun(watch, 0, Gbk(kNotStartedUtf8), std::move(turn));
}

void Watcher::launch(const WatchRecord& watch, CollectionQueue::Turn turn) {
    auto view = std::make_shared<WatchView>(*this, watch, turn);
    CollectionRequest request{.keyword = watch.keyword,
                              .pages = watch.pages,
                              .choices = view->Choices({}),
                              .tuning = m_shell.tuning,
                              .watch = watch.id};
    const auto run = StartCollection(m_shell, std::move(request), std::move(view), turn);
    if (!run) return finishRun(watch, 0, Gbk(kNotStartedUtf8), std::move(turn));
    std::lock_guard lock(m_mutex);
    m_run = run;
}

bool Watcher::loginLapsed() {
    const std::string current = m_shell.login.Cookies();
    std::lock_guard lock(m_mutex);
    if (!m_lapsedLogin.empty() && current != m_lapsedLogin) m_lapsedLogin.clear();  // a new login, or none
    return !m_lapsedLogin.empty();
}

void Watcher::finishRun(WatchRecord watch, std::int64_t kept, const std::string& said,
                        CollectionQueue::Turn turn) {
    if (m_closed) return;
    // The turn is held until the run's end is written: the next run compares with this one.
    post([this, watch, kept, said, turn = std::move(turn)](HistoryStore& store) mutable {
        std::string text = said;
        std::int64_t older = 0;
        if (kept != 0) {
            const RunSummary found = SummariseRun(store, kept, CutPercent());
            older = found.older;
            text = found.text;
            store.SetSummary(kept, text);
        }
        // Only the run's own columns: the seller may have changed the watch meanwhile.
        store.EndWatchRun(watch.id, kept, older, text);
        auto watches = store.Watches();
        for (const WatchRecord& w : watches)
            if (w.id == watch.id) watch = w;
        {
            std::lock_guard lock(m_mutex);
            m_watches = std::move(watches);
            m_state.clear();
            m_run.reset();
        }
        m_runningWatch = 0;
        showRow(watch, text);
        ReplaceRows(m_shell.ui, Ctl::超级列表框7,
                    FollowedRows(store));  // their last sightings may be this run's
        m_shell.ui.Notify(watchNews(watch, text));
        m_running = false;
        turn.reset();  // last: the next collection may start now
    });
}

namespace {

// The watch's row in the list (-1 when it is not listed).
int listedRow(Controls& ui, std::int64_t id) {
    // The row is looked up by id for each update, because a row number kept from the start of the
    // run could be out of date once watches are added or removed.
    const auto ids = ui.ListGetColumns(Ctl::超级列表框6, {kWatchId});
    for (std::size_t row = 0; row < ids.size(); ++row)
        if (ids[row][0] == NumberToText(id)) return static_cast<int>(row);
    return -1;
}

}  // namespace

void Watcher::showState(std::int64_t id, const std::string& text) {
    // Only the running watch has a state to remember. The lock ends with this block, so it is not
    // held while the window is called.
    if (m_runningWatch == id) {
        std::lock_guard lock(m_mutex);
        m_state = text;
    }
    // Changes the state cell alone, which is enough for progress text; showRow rewrites the whole
    // row when the last run or the settings may have changed too.
    if (const int row = listedRow(m_shell.ui, id); row >= 0)
        m_shell.ui.ListSetCell(Ctl::超级列表框6, row, kWatchState, text);
}

void Watcher::showRow(const WatchRecord& watch, const std::string& state) {
    if (m_runningWatch == watch.id) {
        std::lock_guard lock(m_mutex);
        m_state = state;
    }
    if (const int row = listedRow(m_shell.ui, watch.id); row >= 0)
        m_shell.ui.ListSetRows(Ctl::超级列表框6, row, {WatchRow(watch, state)});
}

}  // namespace shopvane
