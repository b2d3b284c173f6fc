#include "collect/collection.h"

#include <chrono>

#include "collect/delisting_lookup.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr std::int16_t kLookupThreads = 5;
constexpr int kItemIdColumn = 2;
constexpr int kDelistingColumn = 6;
constexpr int kProgressPart = 5;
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
            DelistingTimeTask(collection->m_shell, row, unused);
            collection->lookedUp();
            collection->release();
        },
        kLookupThreads);
    if (id == -1) return nullptr;
    collection->m_run = std::make_unique<WorkerPool>(shell.workerPool.Copy());
    ++shell.activeCollections;
    shell.ui.StatusSetText(Ctl::状态条1, kProgressPart, "");
    return collection;
}

void Collection::SetRows(int firstRow, int rowCount) {
    m_firstRow = firstRow;
    m_rowCount = rowCount;
}

void Collection::Submit(std::int32_t row) {
    ++m_outstanding;
    if (!m_secondRound) ++m_submitted;
    if (m_run->Submit(row) == -1) release();  // never queued: nothing will finish it
}

void Collection::CollectorDone() { release(); }

// A seller waits through hundreds of lookups after the last page: the status bar counts them.
// The second round only asks again for rows already counted, so it is not shown.
void Collection::lookedUp() {
    if (m_secondRound) return;
    ++m_lookedUp;
    showProgress(false);
}

void Collection::showProgress(bool final) {
    const std::int64_t now = nowMs();
    std::int64_t shown = m_progressShownMs.load();
    if (!final &&
        (now - shown < kProgressIntervalMs || !m_progressShownMs.compare_exchange_strong(shown, now)))
        return;
    if (m_shell.ui.IsChecked(Ctl::单选框不采集)) return;  // the rows were queued, but nothing is looked up
    m_shell.ui.StatusSetText(
        Ctl::状态条1, kProgressPart,
        Gbk("下架时间：") + NumberToText(m_lookedUp.load()) + "/" + NumberToText(m_submitted.load()));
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
    release();
}

void Collection::finish() {
    m_run->Stop();  // its workers go; the run lets go of this collection once the last has
    --m_shell.activeCollections;
    if (m_shell.closing) return;
    if (m_submitted > 0) showProgress(true);
    // The box is answered before the state label changes: the label unlocks the list's menu and
    // the price bands.
    m_shell.ui.MessageBox(Gbk("数据采集完毕!"));
    m_shell.ui.WriteText(Ctl::标签是否结束, Gbk("已结束"));
}

}  // namespace shopvane
