#include "collect/collection.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "collect/delisting_lookup.h"
#include "store/history.h"
#include "text/datetime.h"
#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr std::int16_t kLookupThreads = 5;
constexpr std::int64_t kProgressIntervalMs = 100;
constexpr auto kPausePoll = std::chrono::milliseconds(20);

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

Collection::Collection(Workbench& bench, CollectionRequest request, std::shared_ptr<CollectionView> view,
                       CollectionQueue::Turn turn)
    : m_bench(bench), m_request(std::move(request)), m_view(std::move(view)), m_turn(std::move(turn)) {}
Collection::~Collection() = default;

std::shared_ptr<Collection> Collection::Start(Workbench& bench, CollectionRequest request,
                                              std::shared_ptr<CollectionView> view,
                                              CollectionQueue::Turn turn) {
    std::shared_ptr<Collection> collection(
        new Collection(bench, std::move(request), std::move(view), std::move(turn)));
    // The run holds the collection until the run is torn down, which the collection's end asks for.
    const auto id = bench.workerPool.Create(
        [collection](std::int32_t row, std::int32_t) {
            // Whatever fails in keeping and counting a lookup, it is released.
            tryStep([&] {
                // A lookup queued before the stop is not made; one under way ends with it.
                // Neither counts as done.
                if (collection->Stopped()) return;
                std::string time;
                tryStep([&] {  // a lookup that failed found nothing; the collection goes on
                    ScopedCancelFlag stop(collection->StopFlag());
                    time = DelistingTimeTask(*collection, row);
                });
                // A lookup the closing window cut off found nothing to keep.
                if (!time.empty() && !collection->m_bench.closing) collection->writeTime(row, time);
                if (!time.empty() || !collection->Stopped()) collection->lookedUp();
            });
            collection->release();
        },
        kLookupThreads);
    if (id == -1) return nullptr;
    collection->m_run = std::make_unique<WorkerPool>(bench.workerPool.Copy());
    collection->m_view->Say(kProgressPart, "");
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

int Collection::AppendRows(int count) {
    const int before = m_view->AppendRows(count);
    std::lock_guard lock(m_rowsMutex);
    if (m_rows.empty()) m_firstRow = before + 1;
    m_rows.resize(m_rows.size() + static_cast<std::size_t>(std::max(count, 0)),
                  std::vector<std::string>(kResultColumnCount));
    return before;
}

static_assert(HistoryStore::kRowCells == kResultColumnCount,
              "a kept row holds every cell of the result list");

std::vector<std::string>* Collection::heldRow(int row) {
    const int at = row - m_firstRow;
    return at < 0 || at >= static_cast<int>(m_rows.size()) ? nullptr : &m_rows[static_cast<std::size_t>(at)];
}

void Collection::WriteRow(int row, std::vector<std::string> cells) {
    {
        std::lock_guard lock(m_rowsMutex);
        std::vector<std::string>* held = heldRow(row);
        if (!held) return;
        for (std::size_t c = 0; c < cells.size() && c < held->size(); ++c)
            if (!cells[c].empty()) (*held)[c] = cells[c];
    }
    m_view->WriteRow(row, cells);
    // The history counts a collection's rows from 1 whatever rows the view held before it.
    if (m_record >= 0) m_bench.history->recorder().Row(m_record, row - m_firstRow + 1, std::move(cells));
}

std::string Collection::Cell(int row, int column) {
    std::lock_guard lock(m_rowsMutex);
    const std::vector<std::string>* held = heldRow(row);
    return held && column >= 0 && column < kResultColumnCount ? (*held)[static_cast<std::size_t>(column)]
                                                              : std::string();
}

void Collection::Record(const CollectionRecord& what) {
    if (m_bench.history && !m_bench.history->ReadOnly()) m_record = m_bench.history->recorder().Begin(what);
}

void Collection::writeTime(int row, const std::string& time) {
    {
        std::lock_guard lock(m_rowsMutex);
        std::vector<std::string>* held = heldRow(row);
        if (!held) return;
        (*held)[kDelistingColumn] = time;
    }
    m_view->WriteCell(row, kDelistingColumn, time);
    if (m_record >= 0) m_bench.history->recorder().DelistingTime(m_record, row - m_firstRow + 1, time);
}

void Collection::Pause(int milliseconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!Stopped() && !m_bench.closing && !ScopedCancelFlag::cancelled() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kPausePoll, until - std::chrono::steady_clock::now()));
}

void Collection::Submit(std::int32_t row) {
    ++m_outstanding;
    ++(m_secondRound ? m_tally.retriesQueued : m_tally.queued);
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

// A seller waits through hundreds of lookups after the last page: the figure counts them.
void Collection::lookedUp() {
    ++(m_secondRound ? m_tally.retriesDone : m_tally.done);
    showProgress(false);
}

// At most every kProgressIntervalMs, and always when final: "下架时间：44/44", and during and
// after the second chance "下架时间：44/44，补查 3/10".
void Collection::showProgress(bool final) {
    std::unique_lock lock(m_tally.showing, std::defer_lock);
    if (final)
        lock.lock();
    else if (nowMs() - m_tally.shownMs < kProgressIntervalMs || !lock.try_lock())
        return;  // a figure shown now or just before is as fresh
    m_tally.shownMs = nowMs();
    if (m_today && m_tally.queued == 0) return m_view->Say(kProgressPart, Gbk("新版搜索：下架时间未公开"));
    if (!LooksUp()) return;  // the rows were queued, but nothing is looked up
    std::string text =
        Gbk("下架时间：") + NumberToText(m_tally.done.load()) + "/" + NumberToText(m_tally.queued.load());
    if (const int retries = m_tally.retriesQueued; retries > 0)
        text += Gbk("，补查 ") + NumberToText(m_tally.retriesDone.load()) + "/" + NumberToText(retries);
    // The lookups the stop left undone stay undone: the figure says why it stops short.
    if (final && Stopped()) text += Gbk("，已停止");
    m_view->Say(kProgressPart, text);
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

std::vector<int> Collection::rowsWhere(bool blank) const {
    const std::string givenUp = Gbk(kPageGivenUpUtf8);
    std::lock_guard lock(m_rowsMutex);
    std::vector<int> rows;
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        const std::string &id = m_rows[k][kItemIdColumn], &time = m_rows[k][kDelistingColumn];
        if (blank ? id.empty() && time != givenUp : !id.empty() && time.empty())
            rows.push_back(m_firstRow + static_cast<int>(k));
    }
    return rows;
}

// Every lookup queued so far has finished. The first time, rows whose lookup found no time get a
// second chance; the next time (or when there is nothing to look up) the collection has ended.
void Collection::settle() {
    if (m_secondRound.exchange(true) || m_bench.closing || Stopped() || !LooksUp()) return finish();
    ++m_outstanding;  // the scan itself, so the second round cannot end while it queues
    for (const int row : rowsWhere(false)) Submit(row);
    // Every first answer is in: the figure says so, and what the second chance asks again.
    showProgress(true);
    release();
}

// Ends the collection once, whatever fails on the way: each step that may fail is one of its own.
void Collection::finish() {
    if (m_finished.exchange(true)) return;
    tryStep([&] { m_run->Stop(); });  // its workers go; the run lets go of this collection once the last has
    CollectionEnd end;
    end.stopped = Stopped();
    end.cutOff = m_bench.closing;
    end.collectorStopped = m_collectorStopped;
    end.pagesText = m_pagesText;
    // A collection the closing window cut off stays unfinished in the history. The end is
    // written before it is told, so the view can say whether the history kept it all.
    if (m_record >= 0 && !end.cutOff)
        tryStep([&] {
            HistoryRecorder& recorder = m_bench.history->recorder();
            recorder.End(m_record, DateTimeText(CurrentDateTime()), end.stopped, m_cutShort, m_pagesFailed);
            recorder.Flush();
            const RecordOutcome outcome = recorder.Outcome(m_record);
            end.keptId = outcome.id;
            end.historyNote = HistoryNote(outcome);
        });
    if (!end.cutOff) tryStep([&] { takeBackBlankRows(); });
    if (!end.cutOff && m_tally.queued > 0) tryStep([&] { showProgress(true); });
    tryStep([&] { m_view->Ended(end); });
    m_turn.reset();  // last: the next collection may start now
}

// Rows were appended for every page asked for: those no item filled (a short page or search, a
// Tmall filter, today's search, a stop) go, so that nothing reads or exports them as items and the
// next collection follows on.
void Collection::takeBackBlankRows() {
    const std::vector<int> blank = rowsWhere(true);
    if (blank.empty()) return;
    {
        std::lock_guard lock(m_rowsMutex);
        for (auto row = blank.rbegin(); row != blank.rend(); ++row)
            m_rows.erase(m_rows.begin() + (*row - m_firstRow));
    }
    m_view->RemoveRows(blank);
}

}  // namespace shopvane
