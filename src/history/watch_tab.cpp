#include <algorithm>
#include <cmath>

#include "collect/collector.h"
#include "collect/seller_collection.h"
#include "history/watch.h"
#include "store/history.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr int kMinPages = 1, kMaxPages = 10;
constexpr const char* kTraySetting = "tray";

// True means the caller must stop. RefuseWithoutHistory has to come first, since the next line
// dereferences shell.history; after false, callers use both the history and the watcher unchecked.
bool refuseWithoutWatcher(Shell& shell) {
    if (RefuseWithoutHistory(shell)) return true;
    if (shell.watcher && !shell.history->ReadOnly()) return false;
    shell.ui.MessageBox(Gbk("历史记录只读：监控和关注需要能写入的历史记录。"));
    return true;
}

// The watch chosen in the list, as kept.
std::optional<WatchRecord> selectedWatch(Shell& shell) {
    Controls& ui = shell.ui;
    const int row = ui.ListSelectedRow(Ctl::超级列表框6);
    // With no row chosen the id stays empty, which no number's text matches, so the result is
    // nothing, as it is when the watch has gone since the list was filled.
    const std::string id = row >= 0 ? ui.ListGetCell(Ctl::超级列表框6, row, kWatchId) : std::string();
    for (const WatchRecord& w : shell.watcher->Watches())
        if (NumberToText(w.id) == id) return w;
    return std::nullopt;
}

// The chosen watch; a box asks for one when none is chosen.
std::optional<WatchRecord> chosenWatch(Shell& shell) {
    auto chosen = selectedWatch(shell);
    if (!chosen) shell.ui.MessageBox(Gbk("请先在监控列表中选中一个关键词。"));
    return chosen;
}

// The editors' watch: keyword, source, order, pages and schedule; a box says what is wrong.
std::optional<WatchRecord> editedWatch(Shell& shell) {
    Controls& ui = shell.ui;
    // Only the edited fields are filled in. The id, the last slot and the results of runs keep
    // their defaults, so a change must copy fields out of this, not replace the kept record.
    WatchRecord w;
    w.keyword = Trim(ui.ReadText(Ctl::编辑框监控关键词));
    if (w.keyword.empty()) {
        ui.MessageBox(Gbk("请填写要监控的关键词！"));
        return std::nullopt;
    }
    if (w.keyword.size() > kMaxKeywordBytes) {
        ui.MessageBox(Gbk("关键词太长了，请不要超过100个汉字！"));
        return std::nullopt;
    }
    if (!KeywordSearchable(ui, Ctl::编辑框监控关键词)) return std::nullopt;
    w.tmall = ui.IsChecked(Ctl::选择框监控天猫);
    w.bySales = ui.IsChecked(Ctl::选择框监控销量);
    w.pages = std::clamp(ui.SliderPosition(Ctl::调节器监控页数), kMinPages, kMaxPages);
    w.hour = std::clamp(ui.SliderPosition(Ctl::调节器监控时), 0, 23);
    w.everyHours = std::clamp(ui.SliderPosition(Ctl::调节器监控间隔), 1, 24);
    return w;
}

// Another watch (not exceptId) collects the same keyword, source and order.
bool watchedAlready(Shell& shell, const WatchRecord& watch, std::int64_t exceptId = 0) {
    // Pages and times are not compared: the same keyword at another hour is still a duplicate. The
    // default exceptId of 0 excludes no watch, as Add returns 0 only for a refusal.
    for (const WatchRecord& w : shell.watcher->Watches())
        if (w.id != exceptId && w.keyword == watch.keyword && w.tmall == watch.tmall &&
            w.bySales == watch.bySales)
            return true;
    return false;
}

void refuseUnsaved(Controls& ui) { ui.MessageBox(Gbk("没能保存：历史记录文件写不进去。")); }

// Follows the item from now on; a store that refuses the write says so in a box.
void follow(Shell& shell, const std::string& itemId) {
    Controls& ui = shell.ui;
    if (refuseWithoutWatcher(shell)) return;
    if (itemId.empty()) {
        ui.MessageBox(Gbk("请先选中一个有商品ID的宝贝。"));
        return;
    }
    const std::string since = DateTimeText(CurrentDateTime());
    // ReadHistory carries writes as well and returns the lambda's result, so the status bar speaks
    // only after the store has accepted the item.
    if (!ReadHistory(shell, [&](HistoryStore& store) { return store.Follow(itemId, since); }))
        return refuseUnsaved(ui);
    ui.StatusSetText(Ctl::状态条1, kPagesPart, Gbk("已关注宝贝") + itemId + Gbk("：见【6】监控"));
    ShowFollowedItems(shell);
}

}  // namespace

std::vector<std::string> FollowedRow(const std::string& itemId, const std::vector<Sighting>& sightings) {
    std::vector<std::string> row(kFollowedColumnCount);
    row[kFollowedId] = itemId;
    row[kFollowedSeen] = NumberToText(static_cast<int>(sightings.size()));
    // Must leave before back() and size() - 1, neither of which holds for an empty list.
    if (sightings.empty()) {
        row[kFollowedLastSeen] = Gbk("还没有采集到");
        return row;
    }
    const Sighting& last = sightings.back();
    row[kFollowedPrice] = last.price;
    row[kFollowedSales] = last.sales;
    row[kFollowedLastSeen] = ShortTime(last.started);
    row[kFollowedChange] = Gbk("没有变化");
    // Goes back from the newest pair to the latest change. For 59, 49, 49 it passes 49/49 at k = 2
    // and stops at k = 1 with 59 to 49, dated by the sighting that first had 49. Prices are
    // compared as numbers, so 49 and 49.00 count as equal. A single sighting skips the loop.
    for (std::size_t k = sightings.size() - 1; k > 0; --k)
        if (!NearlyEqual(TextToNumber(sightings[k].price), TextToNumber(sightings[k - 1].price))) {
            // The day: the time stands in the last sighting's column.
            row[kFollowedChange] = ShortTime(sightings[k].started).substr(0, 5) + " " +
                                   PriceChangeText(sightings[k - 1].price, sightings[k].price);
            break;
        }
    return row;
}

void OnWatchTick(Shell& shell) {
    // The seller's collection that waited for the turn goes first.
    if (shell.queue->Next()) return;
    if (shell.watcher) shell.watcher->Tick();
}

void ShowWatches(Shell& shell) {
    Controls& ui = shell.ui;
    if (!shell.watcher) {
        ui.WriteText(Ctl::标签监控通知, Gbk("历史记录不可用：不能监控"));
        return;
    }
    if (shell.history->ReadOnly())
        ui.WriteText(Ctl::标签监控通知,
                     Gbk("历史记录只读（文件夹不可写）：监控不会运行，新的采集也不会保存"));
    std::vector<std::vector<std::string>> rows;
    for (const WatchRecord& w : shell.watcher->Watches()) {
        const std::string note = shell.watcher->Note(w.id);
        // What the run under way says goes before a note, and a note before the last summary.
        rows.push_back(WatchRow(w, shell.watcher->RunningWatch() == w.id ? shell.watcher->RunningState()
                                   : note.empty()                        ? w.lastSummary
                                                                         : note));
    }
    ReplaceRows(ui, Ctl::超级列表框6, rows);
    ShowFollowedItems(shell);
}

void AddWatchClicked(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutWatcher(shell)) return;
    const auto watch = editedWatch(shell);
    if (!watch) return;
    if (watchedAlready(shell, *watch)) {
        ui.MessageBox(Gbk("这个关键词已在监控中（同样的来源和排序）：选中它，点“修改”。"));
        return;
    }
    if (!shell.watcher->Add(*watch)) return refuseUnsaved(ui);
    ShowWatches(shell);
}

void ChangeWatchClicked(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutWatcher(shell)) return;
    auto chosen = chosenWatch(shell);
    if (!chosen) return;
    const auto edited = editedWatch(shell);
    if (!edited) return;
    // Its own id is left out, or a change of only the pages or the time would be refused as a
    // duplicate of itself.
    if (watchedAlready(shell, *edited, chosen->id)) {
        ui.MessageBox(Gbk("这个关键词已在监控中（同样的来源和排序）。"));
        return;
    }
    // Copied before the fields below change, because Update writes only what differs between the
    // two.
    const WatchRecord before = *chosen;
    // Compared before the new times are copied in, after which they would always be equal.
    // Example: a daily watch moved from 12 to 9 at 10:00 gets today's 9:00 as its last slot and
    // next runs tomorrow at 9:00.
    const bool rescheduled = edited->hour != chosen->hour || edited->everyHours != chosen->everyHours;
    chosen->keyword = edited->keyword;
    chosen->tmall = edited->tmall;
    chosen->bySales = edited->bySales;
    chosen->pages = edited->pages;
    chosen->hour = edited->hour;
    chosen->everyHours = edited->everyHours;
    // A new time counts from now: a slot of it gone by today is not run at once.
    if (rescheduled) chosen->lastSlot = LatestSlot(*chosen, HourNumber(CurrentDateTime()));
    if (!shell.watcher->Update(before, *chosen)) return refuseUnsaved(ui);
    ShowWatches(shell);
}

void RemoveWatchClicked(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutWatcher(shell)) return;
    const auto chosen = chosenWatch(shell);
    if (!chosen) return;
    if (ui.MessageBox(Gbk("不再监控“") + chosen->keyword + Gbk("”？已采集的记录仍在历史记录里。"),
                      kButtonsOkCancel) != kResultOk)
        return;
    if (!shell.watcher->Remove(chosen->id)) return refuseUnsaved(ui);
    // Only after the removal is kept: a refused one leaves the run going.
    shell.watcher->StopRun(chosen->id);
    ShowWatches(shell);
}

void ToggleWatchClicked(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutWatcher(shell)) return;
    auto chosen = chosenWatch(shell);
    if (!chosen) return;
    const WatchRecord before = *chosen;
    chosen->enabled = !chosen->enabled;
    // Switched back on, it runs at its next slot, not for the ones it was off.
    if (chosen->enabled) chosen->lastSlot = LatestSlot(*chosen, HourNumber(CurrentDateTime()));
    if (!shell.watcher->Update(before, *chosen)) return refuseUnsaved(ui);
    // Switched off, its run under way stops too.
    if (!chosen->enabled) shell.watcher->StopRun(chosen->id);
    ShowWatches(shell);
}

void OnWatchChosen(Shell& shell) {
    Controls& ui = shell.ui;
    if (!shell.watcher) return;
    const auto w = selectedWatch(shell);
    // No row chosen leaves the editors alone, so text being typed for a new watch is not lost.
    if (!w) return;
    ui.WriteText(Ctl::编辑框监控关键词, w->keyword);
    ui.SetChecked(Ctl::选择框监控天猫, w->tmall);
    ui.SetChecked(Ctl::选择框监控销量, w->bySales);
    ui.WriteText(Ctl::调节器监控页数, NumberToText(w->pages));
    ui.WriteText(Ctl::调节器监控时, NumberToText(w->hour));
    ui.WriteText(Ctl::调节器监控间隔, NumberToText(w->everyHours));
    ui.WriteText(Ctl::编辑框监控摘要, RunsText(*w, ReadHistory(shell, [&](HistoryStore& store) {
                     return store.WatchRuns(w->id, RunsSince(CurrentDateTime()));
                 })));
}

// Cutting the time off first keeps the whole first day: at 2026-12-15 10:20 the result is
// 2026-11-14 00:00:00.
std::string RunsSince(const DateTime& now) { return DateTimeText(AddDays(DatePart(now), -kRunsListedDays)); }

std::string RunsText(const WatchRecord& watch, const std::vector<CollectionRecord>& runs) {
    // An empty list need not mean the watch never ran: lastRun tells one that has not run yet from
    // one with no run in the listed period.
    if (runs.empty())
        return watch.lastRun.empty() ? Gbk("还没有采集：") + ScheduleText(watch)
                                     : watch.lastRun + "\r\n" + watch.lastSummary;
    std::string text;
    for (const CollectionRecord& run : runs) {
        if (!text.empty()) text += "\r\n";
        // A summary that starts with the state says it already: "采集失败：…".
        const std::string state = KeptStateText(run);
        // State 部分失败 and summary 第2页采集失败 give 部分失败：第2页采集失败. An empty summary still shows the
        // state, followed by 没有摘要.
        text += ShortTime(run.started) + " " + (run.summary.starts_with(state) ? "" : state + Gbk("：")) +
                (run.summary.empty() ? Gbk("没有摘要") : run.summary);
    }
    return text;
}

void OpenWatchComparison(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutWatcher(shell)) return;
    const auto chosen = chosenWatch(shell);
    if (!chosen) return;
    if (chosen->lastCollection == 0 || chosen->previousCollection == 0) {
        ui.MessageBox(Gbk("这个关键词还没有两次采集可以对比。"));
        return;
    }
    OpenComparison(shell, chosen->previousCollection, chosen->lastCollection);
}

void OnCutPercentChanged(Shell& shell) {
    if (shell.watcher) shell.watcher->SetCutPercent(shell.ui.SliderPosition(Ctl::调节器降价阈值));
}

void OnTrayChoiceChanged(Shell& shell) {
    if (shell.watcher)
        shell.watcher->SetSetting(kTraySetting, shell.ui.IsChecked(Ctl::选择框托盘) ? "1" : "0");
}

void ShowWatchSettings(Shell& shell) {
    Controls& ui = shell.ui;
    if (!shell.watcher) return;
    // The threshold is a double but the slider takes whole numbers, so 12.5 is shown as 13.
    ui.WriteText(Ctl::调节器降价阈值,
                 NumberToText(static_cast<int>(std::lround(shell.watcher->CutPercent()))));
    const bool tray =
        shell.history->Read([](HistoryStore& store) { return store.Setting(kTraySetting) == "1"; });
    ui.SetChecked(Ctl::选择框托盘, tray);
}

void FollowResultItem(Shell& shell) {
    Controls& ui = shell.ui;
    const int row = ui.ListSelectedRow(Ctl::超级列表框1);
    // An empty id stands for no row, so follow needs one box for both a missing choice and a row
    // without an id.
    follow(shell, row >= 0 ? ui.ListGetCell(Ctl::超级列表框1, row, kItemIdColumn) : std::string());
}

void FollowComparedItem(Shell& shell) {
    Controls& ui = shell.ui;
    const int row = ui.ListSelectedRow(Ctl::超级列表框5);
    follow(shell, row >= 0 ? ui.ListGetCell(Ctl::超级列表框5, row, kCompareId) : std::string());
}

void UnfollowItem(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutWatcher(shell)) return;
    const int row = ui.ListSelectedRow(Ctl::超级列表框7);
    if (row < 0) {
        ui.MessageBox(Gbk("请先在关注列表中选中一个宝贝。"));
        return;
    }
    const std::string id = ui.ListGetCell(Ctl::超级列表框7, row, kFollowedId);
    if (!ReadHistory(shell, [&](HistoryStore& store) { return store.Unfollow(id); }))
        return refuseUnsaved(ui);
    ShowFollowedItems(shell);
}

std::vector<std::vector<std::string>> FollowedRows(HistoryStore& store) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& id : store.Followed()) rows.push_back(FollowedRow(id, store.Sightings(id)));
    return rows;
}

void ShowFollowedItems(Shell& shell) {
    // Asks only for the history, not for the watcher, so a read-only store still shows its
    // followed items.
    if (!shell.history) return;
    ReplaceRows(shell.ui, Ctl::超级列表框7, ReadHistory(shell, &FollowedRows));
}

void ShowFollowedTrend(Shell& shell) {
    Controls& ui = shell.ui;
    if (!shell.history) return;
    const int row = ui.ListSelectedRow(Ctl::超级列表框7);
    if (row < 0) return;
    const std::string id = ui.ListGetCell(Ctl::超级列表框7, row, kFollowedId);
    auto sightings = ReadHistory(shell, [&](HistoryStore& store) { return store.Sightings(id); });
    // Sightings come oldest first, so the front goes: with a limit of 3, five lose their first
    // two. Without the size check, the end minus the limit could lie before the start.
    if (sightings.size() > static_cast<std::size_t>(kTrendCollections))
        sightings.erase(sightings.begin(), sightings.end() - kTrendCollections);
    const bool bySales = ui.IsChecked(Ctl::单选框关注付款);
    std::vector<Bar> bars;
    // Each bar's text gives both figures whichever is drawn, so the other one can be read without
    // switching.
    for (const Sighting& s : sightings)
        bars.push_back({s.started, TextToNumber(bySales ? s.sales : s.price),
                        s.started + Gbk("：促销价") + s.price + Gbk("，付款数") + s.sales + Gbk("（关键词“") +
                            s.keyword + Gbk("”）")});
    DrawBars(ui, Ctl::柱状图控件3, Gbk(bySales ? "付款数" : "促销价"), bars);
}

}  // namespace shopvane
