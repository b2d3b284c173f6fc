#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <array>
#include <cstdio>
#include <optional>
#include <set>

#include "collect/collector.h"
#include "collect/delisting_lookup.h"
#include "collect/list_operations.h"
#include "collect/worker_pool.h"
#include "sim/market_sim.h"
#include "support/window_fixture.h"
#include "text/datetime.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr Ctl kList = Ctl::超级列表框1;

class CollectionTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(market.start());
        open(market.endpoints());
        app->shell().tuning = {8, 10, 80, 0};  // quick retries
        market.clearRecords();                 // the update check's request is not the test's
    }

    void choose(bool wholeMarket, bool popularity, int pages, bool lookups) {
        widget<QRadioButton>(wholeMarket ? "单选框全网" : "单选框天猫")->click();
        widget<QRadioButton>(popularity ? "单选框人气" : "单选框销量")->click();
        widget<QRadioButton>(lookups ? "单选框采集" : "单选框不采集")->click();
        widget<QSlider>("滑块条1")->setValue(pages);
        ui().WriteText(Ctl::编辑框1, kKeyword);
    }

    // Clicks the collect button and serves the window until the collection has ended: the
    // collector is done, no lookup is left and the end has been announced.
    void collect() {
        const int before = announcements();
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor(
            [&] { return !CollectionBusy(app->shell()) && announcements() > before && finished(); }, 120000));
    }

    std::string cell(int row, int column) { return ui().ListGetCell(kList, row, column); }
    bool finished() { return U(ui().ReadText(Ctl::标签是否结束)) == "已结束"; }
    int announcements() {
        int n = 0;
        for (const auto& box : responder.boxes()) n += box.text == "数据采集完毕!";
        return n;
    }

    void searchAnswersNothing() { market.setFaults(Endpoint::Search, {.empty = 1.0}); }

    QMessageBox* openBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }

    // The first service drips its answers for the first five items of the first page over dripMs,
    // so that their lookups are still running when a second collection starts. Those items.
    std::vector<SimItem> holdFirstLookups(int dripMs) {
        market.setFaults(Endpoint::TimeService1, {.dripMs = dripMs});
        const auto firstItems = market.searchItems(kKeyword, true, true, 0);
        for (std::size_t j = 0; j < 5; ++j)
            market.planFaults(Endpoint::TimeService1, firstItems[j].nid, {Fault::Drip});
        return firstItems;
    }

    // The delisting time the simulator holds for an item, as a date-time.
    DateTime endsOf(const std::string& id) {
        return ReadDateTime(MillisToTime(std::to_string(market.endsMillis(id))));
    }

    MarketSim market{11};
};

}  // namespace

TEST_F(CollectionTest, RowsFollowTheirPagesBlocks) {
    const struct {
        bool whole, popular;
        int pages, rows;
        const char* tab;
        const char* sort;
    } cases[] = {
        {true, true, 3, 136, "all", "renqi-desc"},
        {false, false, 3, 132, "mall", "sale-desc"},
        {true, false, 1, 44, "all", "sale-desc"},
        {false, true, 2, 88, "mall", "renqi-desc"},
    };
    for (const auto& c : cases) {
        ui().ListDeleteAll(kList);
        market.clearRecords();
        choose(c.whole, c.popular, c.pages, false);
        collect();
        ASSERT_EQ(ui().ListRowCount(kList), c.rows);
        int row = 0;
        for (int page = 1; page <= c.pages; ++page) {
            const auto items = market.searchItems(kKeyword, !c.whole, !c.popular, (page - 1) * 44);
            for (std::size_t j = 0; j < items.size(); ++j, ++row) {
                EXPECT_EQ(cell(row, 0), std::to_string(row + 1));
                EXPECT_EQ(cell(row, 1), std::to_string(page));
                EXPECT_EQ(cell(row, 2), items[j].nid);
                EXPECT_EQ(cell(row, 3), items[j].reservePrice);
                EXPECT_EQ(cell(row, 4), items[j].viewPrice);
                EXPECT_EQ(cell(row, 5), TextBetween(items[j].viewSales, "", "人"));
                EXPECT_EQ(cell(row, 6), "");
                EXPECT_EQ(cell(row, 7), market.baseUrl() + "/item.htm?id=" + items[j].nid);
            }
        }
        EXPECT_EQ(row, c.rows);
        const auto requests = market.requests();
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.pages)) << "no lookup with 不采集";
        for (int page = 1; page <= c.pages; ++page)
            EXPECT_EQ(requests[static_cast<std::size_t>(page - 1)].target,
                      std::string("/search?&promote=0&sort=") + c.sort + "&tab=" + c.tab +
                          "&q=%C1%AC%D2%C2%C8%B9&apassall=1" + (c.popular ? "&bcoffset=1" : "") +
                          "&s=" + std::to_string((page - 1) * 44));
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)),
                  "前" + std::to_string(c.pages) + "页已采集！");
        EXPECT_TRUE(widget("按钮采集")->isEnabled());
        EXPECT_TRUE(finished());
    }
    EXPECT_EQ(announcements(), 4);
}

TEST_F(CollectionTest, AKeywordThatCannotBeSearchedAsTypedIsRefused) {
    const struct {
        const char* keyword;
        const char* box;
    } cases[] = {
        {"", "请检查是关键词是否为空！"},
        // The search takes GBK: these would be searched and kept as "?裙", "??", "Ω€?".
        {"😀裙", "关键词里有无法搜索的字符（U+1F600），请删去或换成别的字后再试。"},
        {"한국", "关键词里有无法搜索的字符（U+D55C、U+AD6D），请删去或换成别的字后再试。"},
        {"Ω€™", "关键词里有无法搜索的字符（U+2122），请删去或换成别的字后再试。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        widget<QLineEdit>("编辑框1")->setText(QString::fromUtf8(c.keyword));
        const std::size_t before = responder.boxes().size();
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
        ASSERT_EQ(responder.boxes().size(), before + 1);
        EXPECT_EQ(responder.boxes().back().text, c.box);
        EXPECT_EQ(widget<QPushButton>("按钮采集")->text(), QStringLiteral("采集"));
        EXPECT_EQ(widget<QLineEdit>("编辑框1")->text(), QString::fromUtf8(c.keyword));
    }
    EXPECT_EQ(app->workerPool().PendingCount(), -1);  // no run was started
    EXPECT_EQ(ui().ListRowCount(kList), 0);
    QTest::qWait(50);
    EXPECT_EQ(market.requests().size(), 0u);
}

TEST_F(CollectionTest, NewRowsComeAfterTheRowsAlreadyThere) {
    for (int i = 0; i < 10; ++i)
        ui().ListSetCell(kList, ui().ListInsertRow(kList), 0, "old" + std::to_string(i));
    choose(false, false, 1, false);
    collect();
    ASSERT_EQ(ui().ListRowCount(kList), 54);
    EXPECT_EQ(cell(9, 0), "old9");
    EXPECT_EQ(cell(9, 2), "");
    EXPECT_EQ(cell(10, 0), "11");
    EXPECT_EQ(cell(10, 2), market.searchItems(kKeyword, true, true, 0)[0].nid);
    EXPECT_EQ(app->shell().baseRowCount.load(), 10);
}

TEST_F(CollectionTest, LookupAsksTheSourcesInOrder) {
    const FaultRates slowSearch{.latencyMs = 300};  // page 1's lookups are over before page 2 arrives
    market.setFaults(Endpoint::Search, slowSearch);
    const auto items = market.searchItems(kKeyword, true, true, 0);
    const std::string first = items[0].nid, second = items[1].nid, third = items[2].nid,
                      broken = items[3].nid, timeless = items[4].nid;
    market.planFaults(Endpoint::TimeService1, second, {Fault::Empty, Fault::Verification});
    market.planFaults(Endpoint::TimeService2, second, {Fault::Status500});
    for (const std::string& id : {third, broken, timeless}) {
        market.planFaults(Endpoint::TimeService1, id, {Fault::Empty, Fault::Reset});
        market.planFaults(Endpoint::TimeService2, id, {Fault::Verification, Fault::Empty});
    }
    market.planFaults(Endpoint::Item, third, {Fault::Empty, Fault::Reset});
    market.planFaults(Endpoint::Item, broken, {Fault::Reset, Fault::Empty, Fault::Reset});
    market.setItemWithoutTime(timeless);

    choose(false, false, 2, true);
    collect();
    ASSERT_EQ(ui().ListRowCount(kList), 88);

    auto counts = [this](const std::string& id) {
        return std::array<int, 3>{market.requestCount(Endpoint::TimeService1, id),
                                  market.requestCount(Endpoint::TimeService2, id),
                                  market.requestCount(Endpoint::Item, id)};
    };
    EXPECT_EQ(counts(first), (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(cell(0, 6),
              BeijingTimeText(market.endsMillis(first), false).replace(4, 1, "/").replace(7, 1, "/"));
    EXPECT_EQ(counts(second), (std::array<int, 3>{2, 2, 0}));
    EXPECT_EQ(ReadDateTime(cell(1, 6)), endsOf(second));
    EXPECT_NE(cell(1, 6).find('/'), std::string::npos);  // the second service's form
    EXPECT_EQ(counts(third), (std::array<int, 3>{2, 2, 3}));
    EXPECT_EQ(cell(2, 6), MillisToTime(std::to_string(market.endsMillis(third))));
    EXPECT_EQ(counts(broken), (std::array<int, 3>{2, 2, 3}));
    EXPECT_EQ(U(cell(3, 6)), "连接错误！");
    // A page without a time leaves the cell empty; the last row's final scan asks once more.
    EXPECT_EQ(cell(4, 6), "");
    EXPECT_EQ(counts(timeless)[2] % 3, 0);
    EXPECT_GE(counts(timeless)[2], 3);

    // The item page and the second service are asked with the lookup's own form of the address.
    for (const RecordedRequest& r : market.requests()) {
        if (r.endpoint == Endpoint::Item) {
            EXPECT_TRUE(r.target.starts_with("/item.htm?&id=")) << r.target;
        }
        if (r.endpoint == Endpoint::TimeService2 && r.body.find(PercentEncode(third)) != std::string::npos) {
            EXPECT_EQ(r.body, "message=" + PercentEncode(market.baseUrl() + "/item.htm?&id=" + third));
        }
    }
    for (int row = 5; row < 88; ++row) EXPECT_EQ(ReadDateTime(cell(row, 6)), endsOf(cell(row, 2))) << row;
    EXPECT_TRUE(finished());
    EXPECT_EQ(announcements(), 1);
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kProgressPart)),
              "下架时间：88/88，补查 1/1");  // the timeless row
}

// While the lookups run the status bar counts them, rising, a few times a second, and ends on the
// whole count; a collection without lookups shows none.
TEST_F(CollectionTest, LookupProgressShowsInTheStatusBar) {
    market.setFaults(Endpoint::TimeService1, {.latencyMs = 60});
    choose(true, true, 1, true);
    std::vector<int> seen;
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    WaitFor(
        [&] {
            const std::string text = U(ui().StatusGetText(Ctl::状态条1, kProgressPart));
            if (text.starts_with("下架时间：")) {
                const int done = std::stoi(text.substr(std::string("下架时间：").size()));
                if (seen.empty() || seen.back() != done) seen.push_back(done);
            }
            return !CollectionBusy(app->shell()) && finished();
        },
        60000);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kProgressPart)), "下架时间：48/48");
    ASSERT_GE(seen.size(), 3u);  // some counts on the way, then the whole
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(static_cast<long>(seen.size()), took / std::chrono::milliseconds(100) + 2);

    ui().WriteText(Ctl::标签是否结束, "");
    choose(true, true, 1, false);
    collect();
    EXPECT_EQ(ui().ListRowCount(kList), 96);
    EXPECT_EQ(ui().StatusGetText(Ctl::状态条1, kProgressPart), "");
}

// The status bar's lookup figure: "下架时间：44/44" and, during the second chance,
// "下架时间：44/44，补查 3/10", as four numbers; all -1 for any other text.
std::array<int, 4> lookupFigure(const std::string& text) {
    std::array<int, 4> figure{-1, -1, -1, -1};
    const std::string start = "下架时间：", retries = "，补查 ";
    if (!text.starts_with(start)) return figure;
    std::sscanf(text.c_str() + start.size(), "%d/%d", &figure[0], &figure[1]);
    if (const std::size_t at = text.find(retries); at != std::string::npos)
        std::sscanf(text.c_str() + at + retries.size(), "%d/%d", &figure[2], &figure[3]);
    return figure;
}

// The second chance shows as such, and only once every first answer is counted.
TEST_F(CollectionTest, TheSecondChanceShowsAsSuch) {
    const auto items = market.searchItems(kKeyword, true, true, 0);
    for (std::size_t j : {3u, 17u, 40u}) {  // no service answers at first, and the page holds no time
        // The second chance's first answer is slow: meanwhile the figure stands still, and says so.
        market.planFaults(Endpoint::TimeService1, items[j].nid, {Fault::Empty, Fault::Empty, Fault::Drip});
        market.planFaults(Endpoint::TimeService2, items[j].nid, {Fault::Empty, Fault::Empty});
        market.setItemWithoutTime(items[j].nid);
    }
    market.setFaults(Endpoint::TimeService1, {.latencyMs = 30});
    std::vector<std::string> texts;
    choose(false, false, 1, true);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = U(ui().StatusGetText(Ctl::状态条1, kProgressPart));
            if (texts.empty() || texts.back() != text) texts.push_back(text);
            return announcements() == 1 && finished() && !CollectionBusy(app->shell());
        },
        60000));
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kProgressPart)), "下架时间：44/44，补查 3/3");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "下架时间：44/44，补查 0/3"), texts.end());
    for (const std::string& text : texts) {
        const auto figure = lookupFigure(text);
        if (figure[2] >= 0) {
            EXPECT_EQ(figure[0], 44) << text;
            EXPECT_EQ(figure[3], 3) << text;
        }
    }
    for (std::size_t j : {3u, 17u, 40u})  // twice in each round: the page never holds a time
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1, items[j].nid), 4) << j;
}

TEST_F(CollectionTest, WithoutLookupsNoServiceIsAsked) {
    choose(true, true, 1, false);
    collect();
    EXPECT_EQ(market.requestCount(Endpoint::TimeService1) + market.requestCount(Endpoint::TimeService2) +
                  market.requestCount(Endpoint::Item),
              0);
    for (int row = 0; row < 48; ++row) EXPECT_EQ(cell(row, 6), "");
    EXPECT_TRUE(finished());
    EXPECT_EQ(announcements(), 1);
}

TEST_F(CollectionTest, LastRowFailingStillEndsTheCollection) {
    const auto items = market.searchItems(kKeyword, true, false, 0);
    const std::string last = items.back().nid;
    market.planFaults(Endpoint::TimeService1, last, {Fault::Empty, Fault::Empty});
    market.planFaults(Endpoint::TimeService2, last, {Fault::Empty, Fault::Empty});
    market.planFaults(Endpoint::Item, last, {Fault::Reset, Fault::Reset, Fault::Reset});
    choose(false, true, 1, true);
    collect();
    EXPECT_EQ(U(cell(43, 6)), "连接错误！");
    EXPECT_TRUE(finished());
    EXPECT_EQ(announcements(), 1);
}

TEST_F(CollectionTest, HostileMarketPutsEveryItemOnItsOwnPagesRows) {
    FaultRates hostile = HostileRates();
    hostile.dripMs = 150;
    hostile.spikeMs = 150;
    for (std::size_t e = 0; e < kEndpointCount; ++e) market.setFaults(static_cast<Endpoint>(e), hostile);
    market.setPageQuirks(HostileQuirks());
    choose(true, true, 3, true);
    collect();
    // The rows no item filled (a short page) are gone; every other row keeps its page's place.
    const int rows = ui().ListRowCount(kList);
    ASSERT_LE(rows, 136);
    ASSERT_GT(rows, 100);
    // Whatever fetch and shape a page's rows came from, each row's ID is an item of that page and
    // its prices and time are that item's.
    auto itemOnPage = [this](const std::string& nid, int page) -> std::optional<SimItem> {
        for (int fetch = 0; fetch < 10; ++fetch)
            for (const SimItem& item :
                 market.searchItems(kKeyword, false, false, (page - 1) * 44, fetch, Fault::LongPage))
                if (item.nid == nid) return item;
        return std::nullopt;
    };
    int timed = 0, lastPage = 1;
    for (int row = 0; row < rows; ++row) {
        const int page = std::stoi(cell(row, 1));
        EXPECT_GE(page, lastPage) << row;
        lastPage = page;
        if (U(cell(row, 6)) == "本页采集失败") continue;
        ASSERT_FALSE(cell(row, 2).empty()) << "a blank row stayed: " << row;
        const auto item = itemOnPage(cell(row, 2), page);
        ASSERT_TRUE(item) << "row " << row << " holds an item of another page";
        EXPECT_EQ(cell(row, 3), item->reservePrice) << row;
        EXPECT_EQ(cell(row, 4), item->viewPrice) << row;
        const std::string time = U(cell(row, 6));
        if (time.empty() || time == "连接错误！" || time == "错误时间！") continue;
        EXPECT_EQ(ReadDateTime(cell(row, 6)), endsOf(item->nid))
            << "row " << row << " holds another item's time";
        ++timed;
    }
    EXPECT_GT(timed, 90);
    EXPECT_EQ(market.requestCount(Endpoint::TimeService1, ""), 0) << "a lookup for an empty item ID";
    EXPECT_EQ(market.requestCount(Endpoint::Item, ""), 0);
    EXPECT_TRUE(widget("按钮采集")->isEnabled());
    EXPECT_EQ(announcements(), 1);
}

// Every page is fetched at most this often in the tests below (quick retries).
std::vector<Fault> failEveryAttempt() { return std::vector<Fault>(8, Fault::Empty); }

TEST_F(CollectionTest, GivenUpPagesAreSaidAndTheCollectionStillEnds) {
    const struct {
        int pages, givenUp;
        const char* status;
    } cases[] = {
        {2, 2, "前2页已采集！第2页多次采集失败，已跳过"},  // the last page: its last row is never looked up
        {3, 2, "前3页已采集！第2页多次采集失败，已跳过"},  // a middle page: a later page must not hide it
    };
    for (const auto& c : cases) {
        ui().ListDeleteAll(kList);
        market.clearRecords();
        market.planFaults(Endpoint::Search, std::to_string((c.givenUp - 1) * 44), failEveryAttempt());
        const int announced = announcements();
        choose(false, false, c.pages, true);
        collect();
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), c.status);
        const int first = (c.givenUp - 1) * 44;
        for (int row = first; row < first + 44; ++row) {
            EXPECT_EQ(cell(row, 0), std::to_string(row + 1));
            EXPECT_EQ(cell(row, 1), std::to_string(c.givenUp));
            EXPECT_EQ(cell(row, 2), "");
            EXPECT_EQ(U(cell(row, 6)), "本页采集失败");
        }
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1), (c.pages - 1) * 44);  // once per row
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1, ""), 0);
        EXPECT_EQ(market.requestCount(Endpoint::Item), 0);
        QTest::qWait(100);  // a second announcement would come now
        EXPECT_EQ(announcements(), announced + 1);
        EXPECT_TRUE(finished());
    }
}

// A sales text that counts nothing ("月销300+") is still text: the page came whole and is taken in
// one fetch, in every layout, also where the page would list other items when fetched again.
TEST_F(CollectionTest, LastItemWithoutLeadingSalesDigitsIsTakenAtOnce) {
    for (const PageLayout layout : kEveryLayout) {
        ui().ListDeleteAll(kList);
        market.clearRecords();
        PageQuirks quirks;
        quirks.oddLastSales = true;
        quirks.changingPages = true;
        quirks.layouts = {layout};
        market.setPageQuirks(quirks);
        const int announced = announcements();
        choose(false, false, 1, true);
        collect();
        EXPECT_EQ(market.requestCount(Endpoint::Search), 1) << LayoutName(layout);
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1), 44) << LayoutName(layout);
        std::map<std::string, int> rowsOf;  // the 2018 layout lists an ad twice: two rows, two lookups
        for (const SimItem& item : market.searchItems(kKeyword, true, true, 0)) ++rowsOf[item.nid];
        for (const auto& [nid, rows] : rowsOf)
            EXPECT_EQ(market.requestCount(Endpoint::TimeService1, nid), rows) << nid;
        EXPECT_EQ(cell(43, 5), "");
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前1页已采集！");
        EXPECT_EQ(announcements(), announced + 1);
    }
}

TEST_F(CollectionTest, ShortAndLongPagesKeepToTheirBlocks) {
    market.planFaults(Endpoint::Search, "0", {Fault::LongPage});
    market.planFaults(Endpoint::Search, "44", {Fault::ShortPage});
    choose(false, false, 2, true);
    collect();
    const auto first = market.searchItems(kKeyword, true, true, 0, 0, Fault::LongPage);
    const auto second = market.searchItems(kKeyword, true, true, 44, 0, Fault::ShortPage);
    ASSERT_EQ(first.size(), 51u);
    ASSERT_EQ(second.size(), 31u);
    for (int row = 0; row < 44; ++row)
        EXPECT_EQ(cell(row, 2), first[static_cast<std::size_t>(row)].nid) << row;
    for (int row = 44; row < 75; ++row)
        EXPECT_EQ(cell(row, 2), second[static_cast<std::size_t>(row - 44)].nid) << row;
    for (int row = 75; row < 88; ++row) EXPECT_EQ(cell(row, 2), "") << row;
    // The long page's extra items have no row: neither written nor looked up.
    for (std::size_t j = 44; j < first.size(); ++j)
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1, first[j].nid), 0);
    EXPECT_EQ(market.requestCount(Endpoint::TimeService1), 75);
    EXPECT_EQ(announcements(), 1);
    EXPECT_TRUE(finished());
}

TEST_F(CollectionTest, AnIncompletePageIsFetchedAgainAndOnlyTheFetchTakenIsLookedUp) {
    PageQuirks quirks;
    quirks.changingPages = true;
    market.setPageQuirks(quirks);
    market.planFaults(Endpoint::Search, "0", {Fault::IncompleteLast});
    choose(false, false, 1, true);
    collect();
    EXPECT_EQ(market.requestCount(Endpoint::Search), 2);
    const auto dropped = market.searchItems(kKeyword, true, true, 0, 0);
    const auto taken = market.searchItems(kKeyword, true, true, 0, 1);
    for (int row = 0; row < 44; ++row) {
        const SimItem& item = taken[static_cast<std::size_t>(row)];
        EXPECT_EQ(cell(row, 2), item.nid);
        EXPECT_EQ(cell(row, 4), item.viewPrice);
        EXPECT_EQ(ReadDateTime(cell(row, 6)), endsOf(item.nid)) << row;
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1, item.nid), 1);
        EXPECT_EQ(market.requestCount(Endpoint::TimeService1, dropped[static_cast<std::size_t>(row)].nid), 0);
    }
    EXPECT_EQ(announcements(), 1);
}

TEST_F(CollectionTest, OddItemDataKeepsEachItemsOwnCells) {
    PageQuirks quirks;
    quirks.strayNids = true;
    quirks.missingField = 0.25;
    market.setPageQuirks(quirks);
    choose(false, false, 2, false);
    collect();
    int row = 0, absent = 0;
    for (int offset : {0, 44}) {
        for (const SimItem& item : market.searchItems(kKeyword, true, true, offset)) {
            absent += item.absent == "view_price";  // still an item, in its own row
            EXPECT_EQ(cell(row, 2), item.nid) << row;
            EXPECT_EQ(cell(row, 3), item.reservePrice) << row;
            EXPECT_EQ(cell(row, 4), item.viewPrice) << row;
            EXPECT_EQ(cell(row, 5), TextBetween(item.viewSales, "", "人")) << row;
            ++row;
        }
        row = offset + 44;
    }
    EXPECT_GT(absent, 0);
}

// Every layout the marketplace has written its pages in fills the list, each page in one fetch.
TEST_F(CollectionTest, EveryLayoutFillsTheList) {
    const std::vector<PageLayout>& all = kEveryLayout;
    const std::vector<PageLayout> cases[] = {{all[0]}, {all[1]}, {all[2]}, all};
    for (const std::vector<PageLayout>& layouts : cases) {
        ui().ListDeleteAll(kList);
        market.clearRecords();
        PageQuirks quirks;
        quirks.layouts = layouts;
        market.setPageQuirks(quirks);
        choose(true, true, 3, false);
        collect();
        const std::string what = layouts.size() > 1 ? "mixed" : LayoutName(layouts[0]);
        ASSERT_EQ(ui().ListRowCount(kList), 136) << what;
        EXPECT_EQ(market.requestCount(Endpoint::Search), 3) << what;
        int row = 0;
        for (int page = 1; page <= 3; ++page) {
            for (const SimItem& item : market.searchItems(kKeyword, false, false, (page - 1) * 44)) {
                EXPECT_EQ(cell(row, 1), std::to_string(page)) << what << " row " << row;
                EXPECT_EQ(cell(row, 2), item.nid) << what << " row " << row;
                EXPECT_EQ(cell(row, 3), item.reservePrice) << what << " row " << row;
                EXPECT_EQ(cell(row, 4), item.viewPrice) << what << " row " << row;
                EXPECT_EQ(cell(row, 5), TextBetween(item.viewSales, "", "人")) << what << " row " << row;
                ++row;
            }
        }
        EXPECT_EQ(row, 136) << what;
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前3页已采集！") << what;
    }
}

// The compact layout's rows, odd data and all, are byte for byte what they were before the
// marketplace's other layouts could be read (the figure comes from that code), but for one change
// made on purpose since: an item without a promotional price keeps its own row (page 1's sixth
// item; the rows after it no longer move up). The figure was taken again then, after a row by row
// comparison with the earlier collector showed that difference and no other.
TEST_F(CollectionTest, CompactLayoutRowsAreWhatTheyWere) {
    PageQuirks quirks;
    quirks.strayNids = true;
    quirks.missingField = 0.1;
    quirks.oddLastSales = true;
    market.setPageQuirks(quirks);
    choose(true, true, 3, false);
    collect();
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over every cell, the address without its host
    for (int row = 0; row < ui().ListRowCount(kList); ++row)
        for (int column = 0; column < 8; ++column) {
            std::string text = cell(row, column);
            if (column == 7 && text.starts_with(market.baseUrl())) text.erase(0, market.baseUrl().size());
            for (const char c : text + '\t') hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
    EXPECT_EQ(ui().ListRowCount(kList), 136);
    EXPECT_EQ(hash, 9811753389412887200ULL);
}

// The lookups go on after the last page, writing rows by their index: sort and clear wait for
// them.
TEST_F(CollectionTest, ListOperationsWaitForTheLookups) {
    const auto firstItems = holdFirstLookups(4000);
    choose(false, false, 1, true);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([this] { return U(ui().StatusGetText(Ctl::状态条1, kPagesPart)) == "前1页已采集！"; }));
    ASSERT_LT(market.requestCount(Endpoint::TimeService1, firstItems[0].nid), 2);  // still dripping
    OnResultHeaderClicked(app->shell(), 2);
    EXPECT_EQ(responder.boxes().back().text, "采集和下架时间查询还没有结束，请等结束后再排序！");

    // Once every lookup is done, sorting is fine even while the end's box is still open.
    responder.setShowBoxes(true);
    ASSERT_TRUE(WaitFor([this] { return openBox() != nullptr; }, 30000));
    const std::size_t boxes = responder.boxes().size();
    OnResultHeaderClicked(app->shell(), 2);
    EXPECT_EQ(responder.boxes().size(), boxes) << "refused while only the box was open";
    openBox()->close();
    ASSERT_TRUE(WaitFor([this] { return finished() && !CollectionBusy(app->shell()); }));
    ASSERT_EQ(ui().ListRowCount(kList), 44);
    for (int row = 0; row < 44; ++row)
        EXPECT_EQ(ReadDateTime(cell(row, 6)), endsOf(cell(row, 2)))
            << "row " << row << " got another item's time";
}

TEST_F(CollectionTest, UnreachablePagesAreGivenUpAndTheButtonComesBack) {
    searchAnswersNothing();
    app->shell().tuning = {3, 10, 20};
    choose(false, false, 2, false);
    collect();
    EXPECT_EQ(market.requestCount(Endpoint::Search), 6);  // 3 attempts per page, then the next page
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前2页已采集！第1、2页多次采集失败，已跳过");
    EXPECT_TRUE(widget("按钮采集")->isEnabled());
    for (int row = 0; row < 88; ++row) {
        EXPECT_EQ(cell(row, 0), std::to_string(row + 1));
        EXPECT_EQ(cell(row, 1), row < 44 ? "1" : "2");
        EXPECT_EQ(cell(row, 2), "");
        EXPECT_EQ(U(cell(row, 6)), "本页采集失败");
    }
    EXPECT_TRUE(finished());
    EXPECT_EQ(announcements(), 1);
}

TEST_F(CollectionTest, ClosingTheWindowDuringARetryPauseEndsTheCollectorAtOnce) {
    searchAnswersNothing();
    app->shell().tuning = {8, 5000, 8000};
    choose(false, false, 3, true);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return market.requestCount(Endpoint::Search) == 1; }));
    QTest::qWait(100);  // well inside the five-second pause
    const auto closed = std::chrono::steady_clock::now();
    window().close();
    ASSERT_TRUE(WaitFor([this] { return app->shell().activeThreads.load() == 0; }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(1));
    EXPECT_EQ(market.requestCount(Endpoint::Search), 1);
}
