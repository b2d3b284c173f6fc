/*
 * Runs keyword collections by the hour and records how each one ended. Tick posts check to the
 * history's thread; check claims a due slot in the store and calls start, which launches a
 * collection in a second Shell whose Controls is a WatchControls, and finishRun posts the summary
 * and the end of the run back to the history's thread. The flags watchChecking, watchedRunActive
 * and sellerWaiting in the main Shell make the seller's collection and the watched one take turns.
 * Watch list, notes and state text are shared between threads under m_mutex, which is released
 * before the window or the store is called.
 */
#include "history/watch.h"

#include <algorithm>
#include <thread>

#include "collect/collection.h"
#include "collect/collector.h"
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

// ---- The window a watched run sees.

class WatchControls : public Controls {
public:
    // Gives a collection the watch's keyword, options and page count in place of the seller's
    // inputs, and keeps its result list in memory so that the seller's list is not touched. Most
    // other calls go through to the window, which is held by reference and must outlive this
    // object.
    explicit WatchControls(Controls& window) : m_window(window) {}

    // A new run of the watch: an empty list; what it says goes to say.
    void Begin(const WatchRecord& watch, std::function<void(const std::string&)> say) {
        // Everything is reset under one lock, so no other thread sees the new watch together with
        // rows or status text of the last run.
        std::lock_guard lock(m_mutex);
        m_watch = watch;
        m_rows.clear();
        m_pages.clear();
        m_progress.clear();
        m_say = std::move(say);
    }
    std::string PagesText() {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

    std::string ReadText(Ctl control) override {
        if (control == Ctl::编辑框1) return watch().keyword;
        return m_window.ReadText(control);
    }
    std::string ReadTextUtf8(Ctl control) override {
        // The watch holds its keyword in GBK, so it is converted for callers that want UTF-8.
        if (control == Ctl::编辑框1) return GbkToUtf8(watch().keyword);
        return m_window.ReadTextUtf8(control);
    }
    // Its button and its end mark are the seller's: a watched run shows neither.
    void WriteText(Ctl control, const std::string& text) override {
        if (control != Ctl::按钮采集 && control != Ctl::标签是否结束) m_window.WriteText(control, text);
    }
    bool IsChecked(Ctl radio) override {
        // Each pair of radio buttons is answered from one flag, so exactly one button of a pair
        // reads as checked.
        const WatchRecord w = watch();
        switch (radio) {
            case Ctl::单选框全网:
                return !w.tmall;
            case Ctl::单选框天猫:
                return w.tmall;
            case Ctl::单选框人气:
                return !w.bySales;
            case Ctl::单选框销量:
                return w.bySales;
            default:
                return m_window.IsChecked(radio);
        }
    }
    void SetChecked(Ctl radio, bool checked) override { m_window.SetChecked(radio, checked); }
    void SetVisible(Ctl control, bool visible) override { m_window.SetVisible(control, visible); }
    void SetDisabled(Ctl control, bool disabled) override { m_window.SetDisabled(control, disabled); }
    void SetHeight(Ctl control, int pixels) override { m_window.SetHeight(control, pixels); }
    int SliderPosition(Ctl slider) override {
        if (slider == Ctl::滑块条1) return watch().pages;
        return m_window.SliderPosition(slider);
    }

    // The result list is the run's own; any other list is the window's.
    int ListRowCount(Ctl list) override {
        if (list != Ctl::超级列表框1) return m_window.ListRowCount(list);
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_rows.size());
    }
    int ListInsertRow(Ctl list) override { return ListAppendRows(list, 1); }
    int ListAppendRows(Ctl list, int count) override {
        if (list != Ctl::超级列表框1) return m_window.ListAppendRows(list, count);
        // Returns the index of the first new row, so appending 20 rows to a list of 40 gives 40; a
        // count of zero or less adds nothing and gives -1.
        if (count <= 0) return -1;
        std::lock_guard lock(m_mutex);
        const int first = static_cast<int>(m_rows.size());
        // New rows get their full width at once. inList relies on this when it checks a column
        // against the constant and not against the row.
        m_rows.resize(m_rows.size() + static_cast<std::size_t>(count),
                      std::vector<std::string>(kResultColumnCount));
        return first;
    }
    std::string ListGetCell(Ctl list, int row, int column) override {
        if (list != Ctl::超级列表框1) return m_window.ListGetCell(list, row, column);
        std::lock_guard lock(m_mutex);
        // A cell outside the list reads as empty, and ListSetCell drops a write to one, so a
        // caller holding an old row number does no harm after the list has shrunk.
        return inList(row, column) ? m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                                   : std::string();
    }
    void ListSetCell(Ctl list, int row, int column, const std::string& text) override {
        if (list != Ctl::超级列表框1) return m_window.ListSetCell(list, row, column, text);
        std::lock_guard lock(m_mutex);
        if (inList(row, column))
            m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    }
    void ListDeleteAll(Ctl list) override {
        if (list != Ctl::超级列表框1) return m_window.ListDeleteAll(list);
        std::lock_guard lock(m_mutex);
        m_rows.clear();
    }
    void ListRemoveRows(Ctl list, const std::vector<int>& rows) override {
        if (list != Ctl::超级列表框1) return m_window.ListRemoveRows(list, rows);
        std::lock_guard lock(m_mutex);
        // Going from the back keeps the remaining indices valid: for {1, 3} row 3 goes first and
        // row 1 is still row 1. This needs the rows in ascending order.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (*row >= 0 && *row < static_cast<int>(m_rows.size())) m_rows.erase(m_rows.begin() + *row);
    }
    int ListColumnCount(Ctl list) override {
        return list == Ctl::超级列表框1 ? kResultColumnCount : m_window.ListColumnCount(list);
    }
    int ListSelectedRow(Ctl list) override {
        // Nobody can select in a list that is not shown, so it reports no selection; hints and
        // marks for it are dropped for the same reason.
        return list == Ctl::超级列表框1 ? -1 : m_window.ListSelectedRow(list);
    }
    std::vector<int> ListSelectedRows(Ctl list) override {
        return list == Ctl::超级列表框1 ? std::vector<int>() : m_window.ListSelectedRows(list);
    }
    void ListSetCellHint(Ctl list, int row, int column, const std::string& hint, double heat) override {
        if (list != Ctl::超级列表框1) m_window.ListSetCellHint(list, row, column, hint, heat);
    }
    void ListSetCellMark(Ctl list, int row, int column, const std::string& mark) override {
        if (list != Ctl::超级列表框1) m_window.ListSetCellMark(list, row, column, mark);
    }
    void ListSetRows(Ctl list, int firstRow, const std::vector<std::vector<std::string>>& rows) override {
        if (list != Ctl::超级列表框1) return m_window.ListSetRows(list, firstRow, rows);
        // ListSetCell takes the lock for each cell. Holding m_mutex around this loop would
        // deadlock, since std::mutex cannot be locked twice by one thread.
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                ListSetCell(list, firstRow + static_cast<int>(r), static_cast<int>(c), rows[r][c]);
    }
    std::vector<std::vector<std::string>> ListGetColumns(Ctl list, const std::vector<int>& columns) override {
        if (list != Ctl::超级列表框1) return m_window.ListGetColumns(list, columns);
        // All rows are copied under one lock, so the result is one consistent state of the list.
        // An unknown column gives an empty cell, which keeps the cells in step with the columns
        // asked for.
        std::lock_guard lock(m_mutex);
        std::vector<std::vector<std::string>> out;
        out.reserve(m_rows.size());
        for (const auto& row : m_rows) {
            std::vector<std::string>& cells = out.emplace_back();
            for (int c : columns)
                cells.push_back(c >= 0 && c < kResultColumnCount ? row[static_cast<std::size_t>(c)] : "");
        }
        return out;
    }

    // What the run says of its pages and its lookups goes to the watch list.
    std::string StatusGetText(Ctl statusBar, StatusPart part) override {
        // Only the pages and progress parts of this status bar are kept here, so a watched run
        // does not overwrite what the window shows for the seller.
        if (statusBar != Ctl::状态条1 || (part != kPagesPart && part != kProgressPart))
            return m_window.StatusGetText(statusBar, part);
        std::lock_guard lock(m_mutex);
        return part == kPagesPart ? m_pages : m_progress;
    }
    void StatusSetText(Ctl statusBar, StatusPart part, const std::string& text) override {
        if (statusBar != Ctl::状态条1 || (part != kPagesPart && part != kProgressPart))
            return m_window.StatusSetText(statusBar, part, text);
        // The callback is copied and called after the lock is released. It updates the watch list
        // through the window, and if it came back into this object with the lock held it would
        // deadlock.
        std::function<void(const std::string&)> say;
        std::string said;
        {
            std::lock_guard lock(m_mutex);
            (part == kPagesPart ? m_pages : m_progress) = text;
            said = m_pages + (m_pages.empty() || m_progress.empty() ? "" : " ") + m_progress;
            say = m_say;
        }
        if (say) say(said);
    }
    void ChartSetValues(Ctl chart, ChartSetting setting, const ChartValue& value) override {
        m_window.ChartSetValues(chart, setting, value);
    }
    void EditAppendText(Ctl edit, const std::string& text) override { m_window.EditAppendText(edit, text); }

    // Nobody waits at a box the window does not show: the run holds until the seller is back, the
    // watch list and a notification saying why.
    int MessageBox(const std::string& text, int buttons, const std::optional<std::string>& title) override {
        const std::string about = Gbk("监控关键词“") + watch().keyword + Gbk("”：");
        if (!m_window.SellerPresent()) {
            // The reason given is the run's latest pages text, not the text of the box, which is
            // shown only once the seller is back.
            const std::string why = PagesText();
            m_window.Notify(about + why);
            say(Gbk("已暂停：") + why);
            // Waits through the window's own Delay in short steps, so that both the seller's
            // return and a cancelled run are noticed soon.
            while (!m_window.SellerPresent() && !ScopedCancelFlag::cancelled())
                m_window.Delay(kPresenceCheckMs);
            // A cancelled run gets the answer of a cancelled box without one being shown, so the
            // caller can wind up.
            if (ScopedCancelFlag::cancelled()) return kResultCancel;
        }
        // The keyword goes in front because the seller did not start this run and could not tell
        // what the box is about.
        return m_window.MessageBox(about + "\r\n" + text, buttons, title);
    }
    void PopupMenu(Ctl menu) override { m_window.PopupMenu(menu); }
    void ShowPage(Ctl tabs, int page) override { m_window.ShowPage(tabs, page); }
    void SetClipboardText(const std::string& text) override { m_window.SetClipboardText(text); }
    bool SaveFileDialog(Ctl dialog, std::string& path, FileType& type) override {
        return m_window.SaveFileDialog(dialog, path, type);
    }
    void OpenUrl(const std::string& address) override { m_window.OpenUrl(address); }
    void Notify(const std::string& text) override {
        m_window.Notify(Gbk("监控关键词“") + watch().keyword + Gbk("”：") + text);
    }
    bool SellerPresent() override { return m_window.SellerPresent(); }
    void ProcessEvents() override { m_window.ProcessEvents(); }
    void Delay(int milliseconds) override { m_window.Delay(milliseconds); }
    void RunResponsive(const std::function<void()>& work) override { m_window.RunResponsive(work); }

private:
    static constexpr int kPresenceCheckMs = 250;

    // Hands out a copy, so callers read several fields of one watch without holding the lock.
    WatchRecord watch() {
        std::lock_guard lock(m_mutex);
        return m_watch;
    }
    void say(const std::string& text) {
        std::function<void(const std::string&)> to;
        {
            std::lock_guard lock(m_mutex);
            to = m_say;
        }
        if (to) to(text);
    }
    // Reads m_rows without locking: the caller must already hold m_mutex.
    bool inList(int row, int column) const {
        return row >= 0 && row < static_cast<int>(m_rows.size()) && column >= 0 &&
               column < kResultColumnCount;
    }

    Controls& m_window;
    std::mutex m_mutex;
    WatchRecord m_watch;
    std::vector<std::vector<std::string>> m_rows;
    std::string m_pages, m_progress;
    std::function<void(const std::string&)> m_say;
};

// ---- Watched runs.

namespace {

constexpr const char* kCutSetting = "cut_percent";

// A watch's news as the notification says it: "监控关键词“连衣裙”（全网/人气）：…".
std::string watchNews(const WatchRecord& w, const std::string& text) {
    return Gbk("监控关键词“") + w.keyword + Gbk("”（") + Gbk(w.tmall ? "天猫" : "全网") + "/" +
           Gbk(w.bySales ? "销量" : "人气") + Gbk("）：") + text;
}

}  // namespace

// m_runShell is built on m_controls, so the controls must exist first. The second Shell has its
// own running and closing state but shares the endpoints, the worker pool and the history with the
// main one.
Watcher::Watcher(Shell& shell) : m_shell(shell), m_controls(std::make_unique<WatchControls>(shell.ui)) {
    m_runShell = std::make_unique<Shell>(*m_controls, shell.endpoints, shell.workerPool);
    m_runShell->history = shell.history;
    m_runShell->unattended = true;
    // Without a history there are no watches. Both values are read in one visit to the store, and
    // an empty setting leaves m_cutPercent at its initial value.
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

void Watcher::Close() { m_runShell->closing = true; }

void Watcher::StopRun(std::int64_t id) {
    // m_runningWatch is 0 while nothing runs, so an id of 0 has to be ruled out or it would match
    // the idle state.
    if (id != 0 && m_runningWatch == id) StopCollections(*m_runShell);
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
    // A tick that comes at a bad moment does nothing. No slot is lost by that, since whether a
    // watch is due is worked out from its stored lastSlot on a later tick.
    if (m_shell.closing || Running() || m_shell.watchChecking || m_shell.startsHeld > 0) return;
    // The seller's click that had to wait is served before any due watch, so back-to-back watched
    // runs cannot keep it waiting.
    if (m_shell.sellerWaiting) {
        // The watched run has ended: the seller's turn.
        m_shell.sellerWaiting = false;
        // If the keyword is refused or the collection does not start, the button and the pages
        // text are put back, as no run will come to do it.
        if (!KeywordAccepted(m_shell) || !StartCollection(m_shell)) {
            m_shell.ui.WriteText(Ctl::按钮采集, Gbk("采集"));
            m_shell.ui.StatusSetText(Ctl::状态条1, kPagesPart, "");
        }
        return;
    }
    if (CollectionBusy(m_shell) || !writable()) return;
    // The store is asked on the history's thread (another program may hold it for seconds); the
    // seller's click meanwhile waits as for a run.
    m_shell.watchChecking = true;
    // start sets watchedRunActive inside check, before watchChecking is cleared, so there is no
    // gap between the two flags in which another collection could begin.
    post([this](HistoryStore& store) {
        check(store);
        m_shell.watchChecking = false;
    });
}

void Watcher::post(std::function<void(HistoryStore&)> work) {
    // Counted before the work is posted, so the destructor cannot see zero while a piece of work
    // is on its way.
    ++m_posted;
    m_shell.history->Post([this, work = std::move(work)](HistoryStore& store) {
        // The destructor of Done lowers the count on every way out, also when the work is skipped
        // or throws; otherwise ~Watcher would wait forever.
        struct Done {
            std::atomic<int>& posted;
            ~Done() { --posted; }
        } done{m_posted};
        if (!m_shell.closing && !m_runShell->closing) work(store);
    });
}

void Watcher::check(HistoryStore& store) {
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
        // Left alone, such a watch would stand still until the clock had passed its stored slot:
        // with lastSlot at 1010 and the latest slot at 1000, nothing would be due for more than
        // ten hours.
        if (w.lastSlot > slot) {
            // Handled "in the future": the clock was ahead and has been put right.
            if (store.PullBackSlot(w.id, slot)) {
                note(w.id, Gbk("电脑时间曾被调回，按现在的时间继续监控"));
                showRow(w, Note(w.id));
            }
            continue;
        }
        // Looked at only until the first check is through. The slot must have been run exactly
        // once and still be the latest, and the claim comes last because it is to be made only
        // when all the rest holds.
        if (!m_startChecked && w.enabled && w.slotRuns == 1 && w.lastSlot == slot && cutOff(store, w) &&
            store.ClaimRerun(w.id, slot, started)) {
            // Its run was cut off by a crash or the program's end while its slot is still the latest.
            m_startChecked = true;
            return start(w, slot, started);
        }
        // A slot whose claim could not be written is passed over until the next slot comes, so the
        // seller is not notified again on each tick.
        if (WatchDue(w, now) && m_refused[w.id] != slot) due.push_back(w);
    }
    m_startChecked = true;
    // The one that has waited longest first, so that runs outlasting a slot starve none.
    std::stable_sort(due.begin(), due.end(),
                     [](const WatchRecord& a, const WatchRecord& b) { return a.lastSlot < b.lastSlot; });
    // At most one run starts per check. The other watches stay due and are found again by a later
    // tick.
    for (const WatchRecord& w : due) {
        const std::int64_t slot = LatestSlot(w, now);
        bool written = false;
        // The claim is made in the store before anything starts, so two copies of the program do
        // not both run a slot. When it fails although the store could be written, the next due
        // watch is tried without a message.
        if (store.ClaimSlot(w.id, slot, started, &written)) return start(w, slot, started);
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

void Watcher::start(WatchRecord watch, std::int64_t slot, const std::string& started) {
    // The claim has already changed these in the store; the local copy is brought in line so that
    // the row shows the new run without another read.
    watch.lastSlot = slot;
    watch.lastRun = started;
    note(watch.id, {});
    m_shell.watchedRunActive = true;
    // Set before showRow, which records the state text only for the running watch.
    m_runningWatch = watch.id;
    m_runShell->watchRun = watch.id;
    const std::int64_t id = watch.id;
    // Must come before StartCollection, which would otherwise find the keyword, options and rows
    // of the previous run.
    m_controls->Begin(watch, [this, id](const std::string& text) { showState(id, text); });
    showRow(watch, Gbk("正在采集"));
    // A collection that does not start will not call back, so finishRun is called directly.
    // Without that, watchedRunActive would stay set and no further run could begin.
    if (!StartCollection(*m_runShell, [this, watch](std::int64_t kept) { finishRun(watch, kept, {}); }))
        finishRun(watch, 0, Gbk("采集没有开始：系统资源不足"));
}

void Watcher::finishRun(WatchRecord watch, std::int64_t kept, const std::string& said) {
    // The window has gone: the run stays unfinished in the history and runs again at the next start.
    if (m_runShell->closing) return;
    // A kept of 0 means that no collection was stored. The reason is the one passed in or, failing
    // that, the last pages text of the run.
    const std::string notKept =
        kept != 0 ? std::string()
                  : Gbk("没有保存到历史记录：") + (said.empty() ? m_controls->PagesText() : said);
    post([this, watch, kept, notKept](HistoryStore& store) mutable {
        std::string text = notKept;
        std::int64_t older = 0;
        if (kept != 0) {
            // The threshold is read now, so a change made while the run was going on already
            // counts for its summary.
            const RunSummary found = SummariseRun(store, kept, CutPercent());
            older = found.older;
            text = found.text;
            store.SetSummary(kept, text);
        }
        // Only the run's own columns: the seller may have changed the watch meanwhile.
        store.EndWatchRun(watch.id, kept, older, text);
        auto watches = store.Watches();
        // Takes the watch as it is now for the row and the notification. If it was removed during
        // the run, the copy from the start is used.
        for (const WatchRecord& w : watches)
            if (w.id == watch.id) watch = w;
        {
            std::lock_guard lock(m_mutex);
            m_watches = std::move(watches);
            m_state.clear();
        }
        // Cleared before showRow, which would otherwise put the finished run's text back into
        // m_state as if it were still running.
        m_runningWatch = 0;
        m_runShell->watchRun = 0;
        showRow(watch, text);
        ReplaceRows(m_shell.ui, Ctl::超级列表框7,
                    FollowedRows(store));  // their last sightings may be this run's
        m_shell.ui.Notify(watchNews(watch, text));
        m_shell.watchedRunActive = false;  // last: the next collection may start now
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
