#include "collect/collection.h"

#include <chrono>

#include "collect/delisting_lookup.h"
#include "store/history.h"
#include "text/datetime.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr std::int16_t kLookupThreads = 5;
constexpr std::int64_t kProgressIntervalMs = 100;

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Collection::Collection(Shell& shell) : m_shell(shell) {}
Collection::~Collection() = default;

std::shared_ptr<Collection> Collection::Start(Shell& shell) {
    std::shared_ptr<Collection> collection(new Collection(shell));
    // The run holds the collection until the run is torn down, which the collection's end asks for.
    const auto id = shell.workerPool.Create(
        [collection](std::int32_t row, std::int32_t unused) {
            const std::string time = DelistingTimeTask(collection->m_shell, row, unused);
            // A lookup the closing window cut off found nothing to keep.
            if (!time.empty() && !collection->m_shell.closing) collection->recordTime(row, time);
            collection->lookedUp();
            collection->release();
        },
        kLookupThreads);
    if (id == -1) return nullptr;
    collection->m_run = std::make_unique<WorkerPool>(shell.workerPool.Copy());
    // Collections that overlap share one figure, which only grows until the last of them ends.
    if (shell.activeCollections == 0) {
        LookupTally& tally = shell.lookups;
        tally.queued = tally.done = tally.retriesQueued = tally.retriesDone = 0;
        shell.ui.StatusSetText(Ctl::状态条1, kProgressPart, "");
    }
    ++shell.activeCollections;
    return collection;
}

void Collection::SetRows(int firstRow, int rowCount) {
    m_firstRow = firstRow;
    m_rowCount = rowCount;
}

void Collection::Record(const CollectionRecord& what) {
    if (m_shell.history) m_record = m_shell.history->recorder().Begin(what);
}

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

void Collection::CollectorDone() { release(); }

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
    if (m_shell.ui.IsChecked(Ctl::单选框不采集)) return;  // the rows were queued, but nothing is looked up
    std::string text =
        Gbk("下架时间：") + NumberToText(tally.done.load()) + "/" + NumberToText(tally.queued.load());
    if (const int retries = tally.retriesQueued; retries > 0)
        text += Gbk("，补查 ") + NumberToText(tally.retriesDone.load()) + "/" + NumberToText(retries);
    m_shell.ui.StatusSetText(Ctl::状态条1, kProgressPart, text);
}

void Collection::release() {
    if (--m_outstanding == 0) settle();
}

// Every lookup queued so far has finished. The first time, rows whose lookup found no time get a
// second chance; the next time (or when there is nothing to look up) the collection has ended.
void Collection::settle() {
    Controls& ui = m_shell.ui;
    if (m_secondRound.exchange(true) || m_shell.closing || ui.IsChecked(Ctl::单选框不采集)) return finish();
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

void Collection::finish() {
    m_run->Stop();  // its workers go; the run lets go of this collection once the last has
    // A collection the closing window cut off stays unfinished in the history. The end is
    // written before it is announced, so the status bar can say whether the history kept it all.
    bool unsaved = false;
    if (m_record >= 0 && !m_shell.closing) {
        HistoryRecorder& recorder = m_shell.history->recorder();
        recorder.End(m_record, DateTimeText(CurrentDateTime()));
        recorder.Flush();
        unsaved = recorder.Failing();
    }
    // The figure first: a collection started after the count below starts the figure anew.
    if (!m_shell.closing && m_shell.lookups.queued > 0) showProgress(true);
    --m_shell.activeCollections;
    if (m_shell.closing) return;
    // The box is answered before the state label changes: the label unlocks the list's menu and
    // the price bands.
    if (unsaved)
        m_shell.ui.StatusSetText(Ctl::状态条1, kPagesPart, Gbk("历史记录没有保存：磁盘已满或文件夹不可写"));
    m_shell.ui.MessageBox(Gbk("数据采集完毕!"));
    m_shell.ui.WriteText(Ctl::标签是否结束, Gbk("已结束"));
}

}  // namespace shopvane
