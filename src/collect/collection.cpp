#include "collect/collection.h"

#include <chrono>

#include "collect/delisting_lookup.h"
#include "store/history.h"
#include "text/datetime.h"
#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr std::int16_t kLookupThreads = 5;
constexpr std::int64_t kProgressIntervalMs = 100;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A step of a collection's end that may fail (memory running out, say) without keeping the rest of
// the end from happening: without it, nothing else would end the collection.
template <typename Step>
void tryStep(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

Collection::Collection(Shell& shell) : m_shell(shell) {}
Collection::~Collection() = default;

std::shared_ptr<Collection> Collection::Start(Shell& shell) {
    std::shared_ptr<Collection> collection(new Collection(shell));
    // The run holds the collection until the run is torn down, which the collection's end asks for.
    const auto id = shell.workerPool.Create(
        [collection](std::int32_t row, std::int32_t unused) {
            // Whatever fails in keeping and counting a lookup, it is released.
            tryStep([&] {
                // A lookup queued before the seller's stop is not made; one under way ends with
                // it. Neither counts as done.
                if (collection->Stopped()) return;
                std::string time;
                tryStep([&] {  // a lookup that failed found nothing; the collection goes on
                    ScopedCancelFlag stop(collection->StopFlag());
                    time = DelistingTimeTask(collection->m_shell, row, unused);
                });
                // A lookup the closing window cut off found nothing to keep.
                if (!time.empty() && !collection->m_shell.closing) collection->recordTime(row, time);
                if (!time.empty() || !collection->Stopped()) collection->lookedUp();
            });
            collection->release();
        },
        kLookupThreads);
    if (id == -1) return nullptr;
    collection->m_run = std::make_unique<WorkerPool>(shell.workerPool.Copy());
    // The figure counts from zero for a collection started while none runs (the collect button
    // starts none while one runs; the figure would be shared, growing until the last had ended).
    if (shell.activeCollections == 0) {
        LookupTally& tally = shell.lookups;
        tally.queued = tally.done = tally.retriesQueued = tally.retriesDone = 0;
        shell.ui.StatusSetText(Ctl::状态条1, kProgressPart, "");
    }
    ++shell.activeCollections;
    {
        std::lock_guard lock(shell.running.mutex);
        std::erase_if(shell.running.stops, [](const auto& stop) { return stop.expired(); });
        shell.running.stops.push_back(collection->m_stop);
    }
    return collection;
}

std::string HistoryNote(const RecordOutcome& outcome) {
    std::string why;
    switch (outcome.trouble) {
        case StoreTrouble::None:
            return {};
        case StoreTrouble::Busy:
            why = "被其他程序占用";
            break;
        case StoreTrouble::DiskFull:
            why = "磁盘已满";
            break;
        case StoreTrouble::NotWritable:
            why = "文件夹不可写";
            break;
        case StoreTrouble::Failed:
            why = "写入磁盘出错";
            break;
    }
    // Still tried: it may yet be kept whole.
    if (outcome.waiting) return Gbk("历史记录待写入：") + Gbk(why);
    return Gbk(outcome.begun ? "历史记录不完整：" : "历史记录没有保存：") + Gbk(why);
}

void StopCollections(Shell& shell) {
    std::lock_guard lock(shell.running.mutex);
    for (const auto& stop : shell.running.stops)
        if (const auto flag = stop.lock()) *flag = true;
}

void Collection::SetRows(int firstRow, int rowCount) {
    m_firstRow = firstRow;
    m_rowCount = rowCount;
}

void Collection::Record(const CollectionRecord& what) {
    if (m_shell.history && !m_shell.history->ReadOnly()) m_record = m_shell.history->recorder().Begin(what);
}

static_assert(HistoryStore::kRowCells == kResultColumnCount,
              "a kept row holds every cell of the result list");

// The history counts a collection's rows from 1 whatever rows the list held before it.
void Collection::RecordRow(int row, std::vector<std::string> cells) {
    if (m_record >= 0) m_shell.history->recorder().Row(m_record, row - m_firstRow + 1, std::move(cells));
}

void Collection::recordTime(int row, const std::string& time) {
    if (m_record >= 0) m_shell.history->recorder().DelistingTime(m_record, row - m_firstRow + 1, time);
}

void Collection::Submit(std::int32_t row) {
    ++m_outstanding;
    ++(m_secondRound ? m_shell.lookups.retriesQueued : m_shell.lookups.queued);
    if (m_run->Submit(row) == -1) release();  // never queued: nothing will finish it
}

void Collection::CollectorDone(std::string pagesText, int stoppedAt, std::string cutShort,
                               std::vector<int> pagesFailed) {
    if (m_collectorDone.exchange(true)) return;  // a collector that failed after its end said it
    m_pagesText = std::move(pagesText);
    m_cutShort = std::move(cutShort);
    m_pagesFailed = std::move(pagesFailed);
    m_collectorStopped = stoppedAt > 0;
    release();
}

void Collection::ReadsTodaysSearch() {
    m_today = true;
    showProgress(true);
}

// A seller waits through hundreds of lookups after the last page: the status bar counts them.
void Collection::lookedUp() {
    ++(m_secondRound ? m_shell.lookups.retriesDone : m_shell.lookups.done);
    showProgress(false);
}

// At most every kProgressIntervalMs, and always when final: "下架时间：44/44", and during and
// after the second chance "下架时间：44/44，补查 3/10".
void Collection::showProgress(bool final) {
    LookupTally& tally = m_shell.lookups;
    std::unique_lock lock(tally.showing, std::defer_lock);
    if (final)
        lock.lock();
    else if (nowMs() - tally.shownMs < kProgressIntervalMs || !lock.try_lock())
        return;  // a figure shown now or just before is as fresh
    tally.shownMs = nowMs();
    if (m_today && tally.queued == 0) {
        m_shell.ui.StatusSetText(Ctl::状态条1, kProgressPart, Gbk("新版搜索：下架时间未公开"));
        return;
    }
    if (m_shell.ui.IsChecked(Ctl::单选框不采集)) return;  // the rows were queued, but nothing is looked up
    std::string text =
        Gbk("下架时间：") + NumberToText(tally.done.load()) + "/" + NumberToText(tally.queued.load());
    if (const int retries = tally.retriesQueued; retries > 0)
        text += Gbk("，补查 ") + NumberToText(tally.retriesDone.load()) + "/" + NumberToText(retries);
    // The lookups the stop left undone stay undone: the figure says why it stops short.
    if (final && Stopped()) text += Gbk("，已停止");
    m_shell.ui.StatusSetText(Ctl::状态条1, kProgressPart, text);
}

void Collection::release() {
    if (--m_outstanding != 0) return;
    // The second chance is a chance: the collection ends without it when it cannot be had.
    try {
        settle();
    } catch (...) {
        finish();
    }
}

// Every lookup queued so far has finished. The first time, rows whose lookup found no time get a
// second chance; the next time (or when there is nothing to look up) the collection has ended.
void Collection::settle() {
    Controls& ui = m_shell.ui;
    if (m_secondRound.exchange(true) || m_shell.closing || Stopped() || ui.IsChecked(Ctl::单选框不采集))
        return finish();
    ++m_outstanding;  // the scan itself, so the second round cannot end while it queues
    const auto cells = ui.ListGetColumns(Ctl::超级列表框1, {kItemIdColumn, kDelistingColumn});
    const int last = std::min(m_firstRow + m_rowCount - 1, static_cast<int>(cells.size()));
    for (int row = m_firstRow; row <= last; ++row) {
        const auto& cell = cells[static_cast<std::size_t>(row - 1)];
        if (!cell[0].empty() && cell[1].empty()) Submit(row);
    }
    // Every first answer is in: the figure says so, and what the second chance asks again.
    showProgress(true);
    release();
}

// Ends the collection once, whatever fails on the way: each step that may fail is one of its own.
void Collection::finish() {
    if (m_finished.exchange(true)) return;
    tryStep([&] { m_run->Stop(); });  // its workers go; the run lets go of this collection once the last has
    const bool stopped = Stopped();
    // A collection the closing window cut off stays unfinished in the history. The end is
    // written before it is announced, so the status bar can say whether the history kept it all.
    std::string historyNote;
    std::int64_t kept = 0;
    if (m_record >= 0 && !m_shell.closing)
        tryStep([&] {
            HistoryRecorder& recorder = m_shell.history->recorder();
            recorder.End(m_record, DateTimeText(CurrentDateTime()), stopped, m_cutShort, m_pagesFailed);
            recorder.Flush();
            const RecordOutcome outcome = recorder.Outcome(m_record);
            kept = outcome.id;
            historyNote = HistoryNote(outcome);
        });
    if (!m_shell.closing) tryStep([&] { takeBackBlankRows(); });
    // The figure first: a collection started after the count below starts the figure anew.
    if (!m_shell.closing && m_shell.lookups.queued > 0) tryStep([&] { showProgress(true); });
    {
        std::lock_guard lock(m_shell.running.mutex);
        std::erase_if(m_shell.running.stops, [this](const auto& stop) { return stop.lock() == m_stop; });
    }
    // The button reads "采集" again only once nothing runs: until then a click on it stops.
    if (--m_shell.activeCollections == 0 && !m_shell.closing)
        tryStep([&] { m_shell.ui.WriteText(Ctl::按钮采集, Gbk("采集")); });
    if (!m_shell.closing) tryStep([&] { announce(stopped, historyNote); });
    if (m_ended) tryStep([&] { m_ended(kept); });
}

// Rows were appended for every page asked for: those no item filled (a short page or search, a
// Tmall filter, today's search, a stop) go, so that nothing reads or exports them as items and the
// next collection follows on.
void Collection::takeBackBlankRows() {
    Controls& ui = m_shell.ui;
    const auto cells = ui.ListGetColumns(Ctl::超级列表框1, {kItemIdColumn, kDelistingColumn});
    const int last = std::min(m_firstRow + m_rowCount - 1, static_cast<int>(cells.size()));
    const std::string givenUp = Gbk(kPageGivenUpUtf8);
    std::vector<int> blank;
    for (int row = m_firstRow; row <= last; ++row) {
        const auto& cell = cells[static_cast<std::size_t>(row - 1)];
        if (cell[0].empty() && cell[1] != givenUp) blank.push_back(row - 1);
    }
    if (!blank.empty()) ui.ListRemoveRows(Ctl::超级列表框1, blank);
}

void Collection::announce(bool stopped, const std::string& historyNote) {
    // A stop after the last page leaves the lookups unfinished: the pages' summary says so.
    std::string pages = m_pagesText;
    if (stopped && !m_collectorStopped) pages += Gbk("已停止");
    if (!historyNote.empty()) pages += (pages.empty() ? "" : " ") + historyNote;
    if (pages != m_pagesText) m_shell.ui.StatusSetText(Ctl::状态条1, kPagesPart, pages);
    // The box is answered before the state label changes: the label unlocks the list's menu and
    // the price bands. Nobody sits at a watched run: its summary tells the end.
    if (!m_shell.unattended) m_shell.ui.MessageBox(Gbk("数据采集完毕!"));
    m_shell.ui.WriteText(Ctl::标签是否结束, Gbk("已结束"));
}

}  // namespace shopvane
