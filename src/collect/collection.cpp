#include "collect/collection.h"

#include "collect/delisting_lookup.h"
#include "web/text.h"

namespace shopvane {
namespace {

constexpr std::int16_t kLookupThreads = 5;
constexpr int kItemIdColumn = 2;
constexpr int kDelistingColumn = 6;

}  // namespace

Collection::Collection(Shell& shell) : m_shell(shell) {}
Collection::~Collection() = default;

std::shared_ptr<Collection> Collection::Start(Shell& shell) {
    std::shared_ptr<Collection> collection(new Collection(shell));
    // The run holds the collection until the run is torn down, which the collection's end asks for.
    const auto id = shell.workerPool.Create(
        [collection](std::int32_t row, std::int32_t unused) {
            DelistingTimeTask(collection->m_shell, row, unused);
            collection->release();
        },
        kLookupThreads);
    if (id == -1) return nullptr;
    collection->m_run = std::make_unique<WorkerPool>(shell.workerPool.Copy());
    ++shell.activeCollections;
    return collection;
}

void Collection::SetRows(int firstRow, int rowCount) {
    m_firstRow = firstRow;
    m_rowCount = rowCount;
}

void Collection::Submit(std::int32_t row) {
    ++m_outstanding;
    if (m_run->Submit(row) == -1) release();  // never queued: nothing will finish it
}

void Collection::CollectorDone() { release(); }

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
    // The box is answered before the state label changes: the label unlocks the list's menu and
    // the price bands.
    m_shell.ui.MessageBox(Gbk("数据采集完毕!"));
    m_shell.ui.WriteText(Ctl::标签是否结束, Gbk("已结束"));
}

}  // namespace shopvane
