// A collection without any window: a plain view in the test, the market simulator on loopback.

#include <condition_variable>

#include "collect/collection.h"
#include "collect/collection_queue.h"
#include "collect/collector.h"
#include "collect/today_search.h"
#include "collect/worker_pool.h"
#include "login/qr_login.h"
#include "sim/market_sim.h"
#include "text/datetime.h"
#include "text/gbk.h"
#include "text/text.h"

using namespace shopvane;
using namespace shopvane::sim;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr int kRowsBefore = 5;                            // the view held rows before the collection

std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

// The numbers of a time whichever way a source writes it: "2027/01/05 12:35:09", "2027-1-5 12:35:09".
std::vector<int> timeParts(const std::string& text) {
    std::vector<int> parts;
    bool inNumber = false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && !inNumber) parts.push_back(0);
        if (digit) parts.back() = parts.back() * 10 + (c - '0');
        inNumber = digit;
    }
    return parts;
}

// Keeps what a collection reports, and answers its pauses as the test says. Its rows are only for
// the test to read: the collection never asks the view for them.
class TestView : public CollectionView {
public:
    static CollectionChoices tmallBySales() {
        CollectionChoices choices;
        choices.tmall = choices.bySales = true;
        return choices;
    }

    CollectionChoices choices = tmallBySales();  // 44 items a page
    // How a pause is answered: the cookie then pasted, and whether to go on.
    std::string cookieAtPause;
    bool goOnAtPause = false;

    CollectionChoices Choices(const CollectionRequest&) override {
        std::lock_guard lock(m_mutex);
        return choices;
    }
    int AppendRows(int count) override {
        std::lock_guard lock(m_mutex);
        const int before = m_rowCount;
        m_rowCount += count;
        return before;
    }
    void WriteRow(int row, const std::vector<std::string>& cells) override {
        std::lock_guard lock(m_mutex);
        auto& held = m_rows[row];
        held.resize(kResultColumnCount);
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (!cells[c].empty()) held[c] = cells[c];
    }
    void WriteCell(int row, int column, const std::string& text) override {
        std::lock_guard lock(m_mutex);
        auto& held = m_rows[row];
        held.resize(kResultColumnCount);
        held[static_cast<std::size_t>(column)] = text;
    }
    void RemoveRows(const std::vector<int>& rows) override {
        std::lock_guard lock(m_mutex);
        for (int row : rows) m_rows.erase(row);
        m_rowCount -= static_cast<int>(rows.size());
    }
    void Say(StatusPart part, const std::string& text) override {
        std::lock_guard lock(m_mutex);
        (part == kPagesPart ? m_pages : m_progress) = text;
    }
    bool AskToContinue(PushBack kind, int page) override {
        std::lock_guard lock(m_mutex);
        m_pauses.push_back({kind, page});
        if (goOnAtPause) choices.cookie = cookieAtPause;
        return goOnAtPause;
    }
    void Failed(const std::string& why) override { ADD_FAILURE() << U(why); }
    void Ended(const CollectionEnd& end) override {
        std::lock_guard lock(m_mutex);
        m_ends.push_back(end);
        m_changed.notify_all();
    }

    // Waits for the end (at most a minute); the end, once told.
    CollectionEnd waitForEnd() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return !m_ends.empty(); });
        EXPECT_EQ(m_ends.size(), 1u);
        return m_ends.empty() ? CollectionEnd{} : m_ends.front();
    }
    std::map<int, std::vector<std::string>> rows() {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }
    int rowCount() {
        std::lock_guard lock(m_mutex);
        return m_rowCount;
    }
    std::string pages() {
        std::lock_guard lock(m_mutex);
        return U(m_pages);
    }
    std::string progress() {
        std::lock_guard lock(m_mutex);
        return U(m_progress);
    }
    std::vector<std::pair<PushBack, int>> pauses() {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_rowCount = kRowsBefore;
    std::map<int, std::vector<std::string>> m_rows;
    std::string m_pages, m_progress;
    std::vector<std::pair<PushBack, int>> m_pauses;
    std::vector<CollectionEnd> m_ends;
};

// A view that keeps nothing of the rows, as a watch's: what the collection looks up again can only
// come from its own rows.
class ForgetfulView : public TestView {
public:
    void WriteRow(int, const std::vector<std::string>&) override {}
    void WriteCell(int, int, const std::string&) override {}
};

class CollectionCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(market.start());
        bench = std::make_unique<Workbench>(market.endpoints(), pool);
    }
    void TearDown() override {
        bench->closing = true;
        pool.StopAll();
        pool.WaitUntilReleased(std::chrono::seconds(10));
        while (bench->activeThreads > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    CollectionEnd collect(const std::shared_ptr<TestView>& view, int pages) {
        CollectionRequest request;
        request.keyword = kKeyword;
        request.pages = pages;
        request.tuning.maxPageAttempts = 3;
        request.tuning.firstRetryPauseMs = 10;
        request.tuning.maxRetryPauseMs = 40;
        request.tuning.settleDelayMs = 0;
        auto turn = queue.Take();
        EXPECT_TRUE(turn);
        EXPECT_TRUE(StartCollection(*bench, request, view, std::move(turn)));
        const CollectionEnd end = view->waitForEnd();
        // The turn goes with the end.
        for (int k = 0; k < 200 && queue.Busy(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(queue.Busy());
        return end;
    }

    MarketSim market;
    WorkerPool pool;
    std::unique_ptr<Workbench> bench;
    CollectionQueue queue;
};

TEST_F(CollectionCoreTest, ItsRowsFollowTheViewsAndEveryItemIsLookedUp) {
    auto view = std::make_shared<TestView>();
    const CollectionEnd end = collect(view, 2);
    EXPECT_FALSE(end.stopped);
    EXPECT_FALSE(end.cutOff);
    EXPECT_EQ(end.keptId, 0) << "no history on this bench";
    EXPECT_EQ(U(end.pagesText), "前2页已采集！");
    EXPECT_EQ(view->progress(), "下架时间：88/88");
    const auto rows = view->rows();
    ASSERT_EQ(rows.size(), 88u);
    EXPECT_EQ(view->rowCount(), kRowsBefore + 88);
    for (int page = 1; page <= 2; ++page) {
        const auto items = market.searchItems(kKeyword, true, true, (page - 1) * kItemsPerPage);
        for (int j = 0; j < kItemsPerPage; ++j) {
            const int row = kRowsBefore + (page - 1) * kItemsPerPage + j + 1;
            ASSERT_TRUE(rows.count(row)) << row;
            const auto& cells = rows.at(row);
            EXPECT_EQ(cells[kNumberColumn], NumberToText(row));
            EXPECT_EQ(cells[kPageColumn], NumberToText(page));
            EXPECT_EQ(cells[kItemIdColumn], items[static_cast<std::size_t>(j)].nid);
            EXPECT_EQ(timeParts(cells[kDelistingColumn]),
                      timeParts(MillisToTime(
                          std::to_string(market.endsMillis(items[static_cast<std::size_t>(j)].nid)))))
                << row;
        }
    }
}

TEST_F(CollectionCoreTest, TheSecondChanceAsksAgainFromTheCollectionsOwnRows) {
    const auto items = market.searchItems(kKeyword, true, true, 0);
    for (std::size_t j : {2u, 30u}) {  // no service answers at first, and the page holds no time
        market.planFaults(Endpoint::TimeService1, items[j].nid, {Fault::Empty, Fault::Empty});
        market.planFaults(Endpoint::TimeService2, items[j].nid, {Fault::Empty, Fault::Empty});
        market.setItemWithoutTime(items[j].nid);
    }
    auto view = std::make_shared<ForgetfulView>();
    collect(view, 1);
    EXPECT_EQ(view->progress(), "下架时间：44/44，补查 2/2");
    for (std::size_t j : {2u, 30u})
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1, items[j].nid), 4) << j;
}

TEST_F(CollectionCoreTest, APauseIsTheViewsToAnswer) {
    struct Case {
        bool goOn;
        std::string pages;
        bool stopped;
    };
    for (const Case& c :
         {Case{true, "前3页已采集！", false}, Case{false, "前1页已采集！已停止，第2至3页没有采集", true}}) {
        SCOPED_TRACE(c.goOn);
        market.setPushBack({.loginAfter = 1});
        auto view = std::make_shared<TestView>();
        view->goOnAtPause = c.goOn;
        view->cookieAtPause = market.loginCookie();
        const CollectionEnd end = collect(view, 3);
        EXPECT_EQ(view->pauses(), (std::vector<std::pair<PushBack, int>>{{PushBack::LoginWall, 2}}));
        EXPECT_EQ(U(end.pagesText), c.pages);
        EXPECT_EQ(end.stopped, c.stopped);
        EXPECT_EQ(end.collectorStopped, c.stopped);
        // The rows of pages never fetched are taken back.
        EXPECT_EQ(view->rows().size(), c.goOn ? 132u : 44u);
        EXPECT_EQ(view->rowCount(), kRowsBefore + (c.goOn ? 132 : 44));
    }
}

TEST_F(CollectionCoreTest, AStopEndsItOnceWithWhatItHas) {
    market.setFaults(Endpoint::TimeService1, {.latencyMs = 200});
    auto view = std::make_shared<TestView>();
    CollectionRequest request;
    request.keyword = kKeyword;
    request.pages = 3;
    request.tuning.settleDelayMs = 0;
    const auto collection = StartCollection(*bench, request, view, queue.Take());
    ASSERT_TRUE(collection);
    for (int k = 0; k < 1000 && view->rows().empty(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    collection->Stop();
    const CollectionEnd end = view->waitForEnd();
    EXPECT_TRUE(end.stopped);
    EXPECT_NE(view->progress().find("，已停止"), std::string::npos) << view->progress();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(view->waitForEnd().stopped, true) << "told once";
}

// Today's search answers only a logged-in seller: the cookies of a login by scanning carry it.
TEST_F(CollectionCoreTest, TodaysSearchReadsItsItemsWithAFreshLoginOnly) {
    market.setToday({.on = true});
    market.setLogin({.todayNeedsLogin = true});
    auto anonymous = std::make_shared<TestView>();
    EXPECT_TRUE(collect(anonymous, 1).stopped);
    EXPECT_EQ(anonymous->pauses(), (std::vector<std::pair<PushBack, int>>{{PushBack::LoginWall, 1}}));

    QrLogin login(market.endpoints());
    ASSERT_EQ(login.Generate(), QrState::Waiting);
    market.confirmLogin();
    ASSERT_EQ(login.Poll(), QrState::Confirmed);
    auto loggedIn = std::make_shared<TestView>();
    loggedIn->choices.cookie = login.Cookies();
    const CollectionEnd end = collect(loggedIn, 1);
    EXPECT_FALSE(end.stopped);
    EXPECT_TRUE(loggedIn->pauses().empty());
    std::size_t items = 0;  // the page's Tmall items, as the view's choices ask
    for (const TodayCard& card : market.todayCards(kKeyword, true, true, 1))
        items += !card.id.empty() && card.tmall;
    EXPECT_EQ(loggedIn->rows().size(), items);
    // Each row names its shop and its place, as its card does.
    for (const auto& [row, cells] : loggedIn->rows()) {
        EXPECT_TRUE(U(cells[kShopColumn]).starts_with("好物")) << row;
        EXPECT_EQ(U(cells[kPlaceColumn]), "浙江 杭州") << row;
    }
}

// ---- The queue.

TEST(CollectionQueue, OneTurnAtATimeTheSellerWaitingFirst) {
    CollectionQueue queue;
    CollectionQueue::Turn first = queue.Take();
    ASSERT_TRUE(first);
    EXPECT_TRUE(queue.Busy());
    EXPECT_FALSE(queue.Take()) << "one at a time";

    int started = 0;
    queue.Wait([&](CollectionQueue::Turn turn) {
        EXPECT_TRUE(turn);
        ++started;
    });
    EXPECT_TRUE(queue.Waiting());
    EXPECT_FALSE(queue.Next()) << "not while the turn is held";
    // Let go on another thread, as a collection's end is.
    std::thread([turn = std::move(first)]() mutable { turn.reset(); }).join();
    EXPECT_FALSE(queue.Busy());
    EXPECT_FALSE(queue.Take()) << "the waiting seller goes first";
    EXPECT_TRUE(queue.Next());
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(queue.Waiting());
    EXPECT_FALSE(queue.Busy()) << "the start let its turn go";
    EXPECT_TRUE(queue.Take());
}

TEST(CollectionQueue, AStopWhileWaitingStartsNothingAndAHoldKeepsEveryStartOut) {
    CollectionQueue queue;
    bool started = false;
    {
        CollectionQueue::Turn held = queue.Take();
        queue.Wait([&](CollectionQueue::Turn) { started = true; });
        EXPECT_TRUE(queue.CancelWait());
        EXPECT_FALSE(queue.CancelWait());
    }
    EXPECT_FALSE(queue.Next());
    EXPECT_FALSE(started);
    {
        const CollectionQueue::Hold hold(queue);
        EXPECT_FALSE(queue.Take());
        queue.Wait([&](CollectionQueue::Turn) { started = true; });
        EXPECT_FALSE(queue.Next());
    }
    EXPECT_TRUE(queue.Next());
    EXPECT_TRUE(started);
}

}  // namespace
