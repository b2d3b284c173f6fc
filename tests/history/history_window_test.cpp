#include <sqlite3.h>
#include <unistd.h>
#include <QHeaderView>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "app/bar_chart.h"
#include "app/list_model.h"
#include "collect/list_operations.h"
#include "history/history_tab.h"
#include "sim/market_sim.h"
#include "store/history.h"
#include "support/fixtures.h"
#include "support/store_lock.h"
#include "support/window_fixture.h"
#include "text/datetime.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::ReadFile;
using shopvane::testing::StoreLock;
using shopvane::testing::TempPath;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;
using shopvane::testing::WithFileSizeLimit;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr Ctl kList = Ctl::超级列表框1, kKept = Ctl::超级列表框4, kComparison = Ctl::超级列表框5;

std::time_t aDayLater() { return std::time(nullptr) + 24 * 60 * 60; }

class HistoryWindowTest : public WindowTest {
protected:
    void SetUp() override {
        historyFolder = TempPath("history");
        std::filesystem::remove_all(historyFolder);
        PageQuirks quirks;
        quirks.movingMarket = true;  // each collection finds the market a day on
        market.setPageQuirks(quirks);
        ASSERT_TRUE(market.start());
        open(market.endpoints());
        app->shell().tuning = {8, 10, 80, 0};
    }

    void TearDown() override {
        app.reset();
        SetClockForTesting(nullptr);
        if (m_gaveUpRights) {
            EXPECT_EQ(seteuid(0), 0);
        }
        std::filesystem::permissions(historyFolder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(historyFolder);
    }

    // Makes the store's folder and file read-only. Root writes through any mode: a test run as
    // root gives up its rights (until TearDown) to meet the folder as a seller would.
    void makeStoreReadOnly() {
        namespace fs = std::filesystem;
        const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        fs::permissions(fs::path(historyFolder) / HistoryStore::kFileName, readOnly);
        fs::permissions(historyFolder,
                        readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
        if (geteuid() == 0) {
            ASSERT_EQ(seteuid(65534), 0);  // nobody
            m_gaveUpRights = true;
        }
    }

    bool m_gaveUpRights = false;

    void collect(const std::string& keyword = kKeyword, int pages = 2, bool lookups = true) {
        widget<QRadioButton>(lookups ? "单选框采集" : "单选框不采集")->click();
        widget<QSlider>("滑块条1")->setValue(pages);
        ui().WriteText(Ctl::编辑框1, keyword);
        const std::size_t before = announcements();
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
        ASSERT_TRUE(
            WaitFor([&] { return !CollectionBusy(app->shell()) && announcements() > before; }, 120000));
    }

    std::size_t announcements() {
        std::size_t n = 0;
        for (const auto& box : responder.boxes()) n += box.text == "数据采集完毕!";
        return n;
    }

    std::vector<std::vector<std::string>> cells(Ctl list) {
        std::vector<int> columns(static_cast<std::size_t>(ui().ListColumnCount(list)));
        for (std::size_t c = 0; c < columns.size(); ++c) columns[c] = static_cast<int>(c);
        return ui().ListGetColumns(list, columns);
    }

    void showHistory() { clickTab(4); }
    void choose(std::initializer_list<int> rows) {
        QTableView* view = window().listView(kKept);
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void click(const char* button) { QTest::mouseClick(widget(button), Qt::LeftButton); }
    std::string lastBox() { return responder.boxes().empty() ? "" : responder.boxes().back().text; }

    // What another program finds in the store once this window's recorder has written.
    std::vector<CollectionRecord> stored() {
        if (app && app->shell().history) app->shell().history->recorder().Flush();
        auto store = HistoryStore::Open(historyFolder, nullptr, nullptr);
        return store ? store->Collections() : std::vector<CollectionRecord>{};
    }

    MarketSim market{5};
};

}  // namespace

TEST_F(HistoryWindowTest, EachCollectionIsKeptAsItRanAndOpensAsItWas) {
    collect();
    const auto first = cells(kList);
    ASSERT_EQ(first.size(), 92u);
    int timed = 0;
    for (const auto& row : first) timed += !row[kDelistingColumn].empty();
    EXPECT_EQ(timed, 92);  // the times come from the lookups, after the rows
    click("按钮清空");
    collect();
    const auto second = cells(kList);
    ASSERT_NE(second, first);  // the market moved

    showHistory();
    ASSERT_EQ(ui().ListRowCount(kKept), 2);
    const auto kept = cells(kKept);
    EXPECT_EQ(kept[0][kKeptId], "2");  // newest first
    for (const auto& row : kept) {
        EXPECT_EQ(U(row[kKeptKeyword]), "连衣裙");
        EXPECT_EQ(row[kKeptRows], "92");
        EXPECT_EQ(U(row[kKeptSource]) + U(row[kKeptOrder]), "全网人气");
        EXPECT_EQ(U(row[kKeptState]), "已完成");
    }
    EXPECT_NE(U(ui().ReadText(Ctl::标签历史大小)).find("共2次，占用磁盘"), std::string::npos);

    choose({1});
    click("按钮历史打开");
    EXPECT_EQ(cells(kList), first);
    EXPECT_EQ(U(ui().ReadText(Ctl::标签是否结束)), "已结束");  // the analyses and the menu answer
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)).rfind("已打开历史记录：连衣裙 ", 0), 0u);
    choose({0});
    click("按钮历史打开");
    EXPECT_EQ(cells(kList), second);
}

TEST_F(HistoryWindowTest, NothingIsOpenedOrDeletedWhileACollectionRuns) {
    collect("a", 1, false);
    market.setFaults(Endpoint::Search, {.latencyMs = 400});
    showHistory();
    choose({0});
    widget<QRadioButton>("单选框不采集")->click();
    ui().WriteText(Ctl::编辑框1, "b");
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(CollectionBusy(app->shell()));
    click("按钮历史打开");
    EXPECT_EQ(lastBox(), "采集和下架时间查询还没有结束，请等结束后再打开！");
    click("按钮历史删除");
    EXPECT_EQ(lastBox(), "采集和下架时间查询还没有结束，请等结束后再删除！");
    click("按钮历史全部删除");
    EXPECT_EQ(lastBox(), "采集和下架时间查询还没有结束，请等结束后再删除！");
    ASSERT_TRUE(WaitFor([&] { return !CollectionBusy(app->shell()); }, 60000));
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(ui().ListRowCount(kList), 96);  // both collections' rows, none replaced
}

TEST_F(HistoryWindowTest, ComparesTwoCollectionsOfAKeywordAndExportsWhatTheListShows) {
    collect();
    const auto before = cells(kList);
    SetClockForTesting(&aDayLater);
    click("按钮清空");
    collect();
    const auto after = cells(kList);
    collect("b", 1, false);  // another keyword, newest
    showHistory();
    ASSERT_EQ(ui().ListRowCount(kKept), 3);

    choose({0, 1});
    click("按钮历史对比");
    EXPECT_EQ(lastBox(), "只能对比同一关键词的两次采集。");
    choose({0});
    click("按钮历史对比");
    EXPECT_EQ(lastBox(), "这个关键词还没有更早的采集可以对比。");
    EXPECT_EQ(ui().ListRowCount(kComparison), 0);

    // One chosen: compared with the one before it of its keyword.
    choose({1});
    click("按钮历史对比");
    const auto compared = cells(kComparison);
    std::map<std::string, std::vector<std::string>> was, is;
    for (const auto& row : before) was.emplace(row[kItemIdColumn], row);
    for (const auto& row : after) is.emplace(row[kItemIdColumn], row);
    int added = 0, gone = 0, repriced = 0;
    for (const auto& row : compared) {
        const std::string change = U(row[kCompareChange]);
        added += change == "新增";
        gone += change == "消失";
        repriced += change == "改价";
        if (change == "新增") {
            EXPECT_FALSE(was.count(row[kCompareId]));
        } else if (change == "消失") {
            EXPECT_FALSE(is.count(row[kCompareId]));
        } else {
            const auto& old = was.at(row[kCompareId]);
            const auto& now = is.at(row[kCompareId]);
            EXPECT_EQ(change == "改价", old[kPriceColumn] != now[kPriceColumn]) << row[kCompareId];
            // A day and the few seconds the second collection took.
            EXPECT_NEAR(TextToNumber(row[kCompareGrowth]),
                        TextToNumber(now[kSalesColumn]) - TextToNumber(old[kSalesColumn]), 0.1)
                << row[kCompareId];
        }
    }
    EXPECT_EQ(added, 6);  // each page's last three items are new
    EXPECT_EQ(gone, 6);
    EXPECT_GT(repriced, 0);
    EXPECT_EQ(compared.size(), 98u) << added << " new, " << gone << " gone";

    // Two chosen, the newer first in the list: the same answer.
    choose({1, 2});
    click("按钮历史对比");
    EXPECT_EQ(cells(kComparison), compared);

    // Sorted by the growth, then exported as the list shows it.
    QHeaderView* header = window().listView(kComparison)->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      {header->sectionViewportPosition(kCompareGrowth) + 5, header->height() / 2});
    const auto sorted = cells(kComparison);
    for (std::size_t k = 1; k < sorted.size(); ++k)
        EXPECT_LE(TextToNumber(sorted[k - 1][kCompareGrowth]), TextToNumber(sorted[k][kCompareGrowth]));
    const std::string csv = TempPath("comparison.csv");
    responder.queuePath(csv);
    click("按钮对比导出");
    const std::string written = ReadFile(csv);
    std::remove(csv.c_str());
    std::size_t lines = 0;
    for (char c : written) lines += c == '\n';
    EXPECT_EQ(lines, 1 + sorted.size());  // the titles' line, then a line for each row
    EXPECT_EQ(
        GbkToUtf8(written).rfind(
            "商品ID,变化,原促销价,新促销价,原付款数,新付款数,每天付款增长,商品网址\r\n" + sorted[0][0] + ",",
            0),
        0u);
}

TEST_F(HistoryWindowTest, TheTrendDrawsAKeywordsCollectionsOldestFirst) {
    collect("a", 1, false);
    SetClockForTesting(&aDayLater);
    collect("a", 1, false);
    collect("b", 1, false);
    showHistory();
    choose({1});
    widget<QRadioButton>("单选框趋势宝贝数")->click();
    click("按钮历史趋势");
    BarChart* trend = window().chart(Ctl::柱状图控件2);
    ASSERT_EQ(trend->barCount(), 2);
    EXPECT_DOUBLE_EQ(trend->value(0), 48);
    EXPECT_DOUBLE_EQ(trend->value(1), 48);
    EXPECT_LT(trend->label(0), trend->label(1));
    EXPECT_EQ(window().chart()->barCount(), 10);  // tab 3's chart is its own
    // A change of measure draws the same collections again.
    widget<QRadioButton>("单选框趋势付款")->click();
    EXPECT_EQ(trend->barCount(), 2);
    EXPECT_NE(trend->hint(0).indexOf(QStringLiteral("付款数合计")), -1);
}

TEST_F(HistoryWindowTest, DeletesOneOrAllAfterAskingAndTheSizeFollows) {
    collect("a", 1, false);
    collect("b", 1, false);
    collect("c", 1, false);
    showHistory();
    const std::string sizeBefore = U(ui().ReadText(Ctl::标签历史大小));
    choose({0, 2});
    responder.queueAnswer(kResultCancel);
    click("按钮历史删除");
    EXPECT_EQ(lastBox(), "删除选中的2次采集？删除后不能恢复。");
    EXPECT_EQ(ui().ListRowCount(kKept), 3);
    choose({0, 2});
    responder.queueAnswer(kResultOk);
    click("按钮历史删除");
    ASSERT_EQ(ui().ListRowCount(kKept), 1);
    EXPECT_EQ(U(ui().ListGetCell(kKept, 0, 1)), "b");
    ASSERT_EQ(stored().size(), 1u);

    responder.queueAnswer(kResultOk);
    click("按钮历史全部删除");
    EXPECT_EQ(ui().ListRowCount(kKept), 0);
    EXPECT_TRUE(stored().empty());
    const std::string sizeAfter = U(ui().ReadText(Ctl::标签历史大小));
    EXPECT_EQ(sizeAfter.rfind("共0次，占用磁盘", 0), 0u) << sizeAfter;
    EXPECT_NE(sizeAfter, sizeBefore);
}

TEST_F(HistoryWindowTest, AFullDiskLosesNothingKeptAndIsSaidOnce) {
    collect("a", 1, false);
    const auto before = stored();
    ASSERT_EQ(before.size(), 1u);
    // One page: the store's log, which restarts at its beginning, cannot grow past its first frame.
    WithFileSizeLimit(4096, [&] {
        collect("b", 2, true);
        // The collection itself went on.
        EXPECT_EQ(ui().ListRowCount(kList), 48 + 92);
        EXPECT_FALSE(ui().ListGetCell(kList, 48 + 91, kDelistingColumn).empty());
        // Said beside the pages' summary, with its cause: it is tried again while the program runs.
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前2页已采集！ 历史记录待写入：磁盘已满");
    });
    const auto after = stored();
    ASSERT_GE(after.size(), 1u);
    EXPECT_EQ(after.back().id, before[0].id);
    EXPECT_EQ(after.back().rows, 48);
    EXPECT_EQ(after.back().ended, before[0].ended);
}

TEST_F(HistoryWindowTest, AWindowClosedMidCollectionLeavesItUnfinishedWithItsRows) {
    market.setFaults(Endpoint::Search, {.latencyMs = 300});
    widget<QRadioButton>("单选框不采集")->click();
    widget<QSlider>("滑块条1")->setValue(10);
    ui().WriteText(Ctl::编辑框1, kKeyword);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !ui().ListGetCell(kList, 48 + 44, kItemIdColumn).empty(); }, 30000));
    int written = 0;
    for (const auto& row : cells(kList)) written += !row[kNumberColumn].empty();
    app.reset();
    const auto kept = stored();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ended.empty());
    EXPECT_GE(kept[0].rows, written);
    EXPECT_LT(kept[0].rows, 48 + 9 * 44);
}

TEST_F(HistoryWindowTest, ADamagedStoreIsMovedAsideAndNamed) {
    app.reset();
    std::filesystem::create_directories(historyFolder);
    std::ofstream(historyFolder + "/history.db") << std::string(5000, 'x');
    open(market.endpoints());
    ASSERT_TRUE(WaitFor([&] { return !responder.boxes().empty(); }, 10000));
    const std::string message = lastBox();
    EXPECT_EQ(
        message.rfind(
            "历史记录文件已损坏或不是本程序的文件，已改名保存为：\r\n" + historyFolder + "/history.db.", 0),
        0u)
        << message;
    std::string aside;
    for (const auto& entry : std::filesystem::directory_iterator(historyFolder))
        if (entry.path().extension() == ".aside") aside = entry.path().string();
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(ReadFile(aside), std::string(5000, 'x'));
    collect("a", 1, false);
    showHistory();
    EXPECT_EQ(ui().ListRowCount(kKept), 1);
}

// Another program holds the store for seconds in the middle of a collection: the writes that
// failed are tried again, in order, past the collection's end, so a collection is kept whole once
// the store is free, also one whose end came while it was held (the status bar says then that the
// history waits, and why). No kept row lacks its ID.
TEST_F(HistoryWindowTest, AStoreAnotherProgramHoldsKeepsOnlyWhatItSays) {
    const struct {
        const char* what;
        int pages;
        bool lookups;
        int holdMs;  // from page 1 on; -1: until the collection has ended
        const char* status;
    } cases[] = {
        {"held for 8 s of a longer collection", 10, true, 8000, "前10页已采集！"},
        // Its end waits for the store's answer (5 s at most a try), which comes once it is free.
        {"a 1-page run ending while held 8 s", 1, true, 8000, "前1页已采集！"},
        {"held past the end", 10, false, -1, "前10页已采集！ 历史记录待写入：被其他程序占用"},
    };
    // Each lookup takes a while: a collection with lookups ends a while after its last page.
    market.setFaults(Endpoint::TimeService1, {.latencyMs = 100});
    // Page 1 written, and a moment for its batch: then the other program takes the store.
    auto startHeld = [&](int pages, bool lookups) {
        click("按钮清空");
        widget<QRadioButton>(lookups ? "单选框采集" : "单选框不采集")->click();
        widget<QSlider>("滑块条1")->setValue(pages);
        ui().WriteText(Ctl::编辑框1, kKeyword);
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !ui().ListGetCell(kList, 47, kItemIdColumn).empty(); }));
        QTest::qWait(300);
        return std::make_unique<StoreLock>(historyFolder);
    };
    auto expectWhole = [&](const CollectionRecord& kept, int rows, bool lookups) {
        EXPECT_EQ(U(KeptStateText(kept)), "已完成");
        EXPECT_EQ(kept.rows, rows);
        EXPECT_EQ(kept.rowsLost, 0);
        auto store = HistoryStore::Open(historyFolder, nullptr, nullptr);
        ASSERT_TRUE(store);
        for (const auto& row : store->Rows(kept.id)) {
            EXPECT_FALSE(row[kItemIdColumn].empty()) << "a kept row without its ID";
            if (lookups) {
                EXPECT_FALSE(row[kDelistingColumn].empty());
            }
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = announcements();
        const auto lock = startHeld(c.pages, c.lookups);
        ASSERT_TRUE(lock->locked());
        const auto lockedAt = std::chrono::steady_clock::now();
        bool ended = false;
        ASSERT_TRUE(WaitFor(
            [&] {
                const bool held = c.holdMs < 0 || std::chrono::steady_clock::now() - lockedAt <
                                                      std::chrono::milliseconds(c.holdMs);
                if (!held) lock->release();
                if (!ended && !CollectionBusy(app->shell()) && announcements() > before) {
                    ended = true;
                    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), c.status);
                }
                return ended && (c.holdMs < 0 || !held);
            },
            120000));
        lock->release();
        // What waited is written once the store is free again.
        std::vector<CollectionRecord> kept;
        ASSERT_TRUE(WaitFor([&] { return kept = stored(), !kept.empty() && !kept[0].ended.empty(); }, 20000));
        expectWhole(kept[0], 48 + (c.pages - 1) * 44, c.lookups);
    }

    // Closed while the store is still held: the last try waits for the store a while, and the
    // store freed meanwhile gets the collection whole, not cut off.
    const std::size_t before = announcements();
    const auto lock = startHeld(10, false);
    ASSERT_TRUE(lock->locked());
    ASSERT_TRUE(WaitFor([&] { return !CollectionBusy(app->shell()) && announcements() > before; }, 120000));
    std::thread freed([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        lock->release();
    });
    app.reset();
    freed.join();
    const std::vector<CollectionRecord> kept = stored();
    ASSERT_FALSE(kept.empty());
    expectWhole(kept[0], 444, false);
}

// A folder that cannot be written, holding a sound store: the old collections are listed and
// open, the tabs say that nothing new is kept and that watches cannot run; a collection still runs.
TEST_F(HistoryWindowTest, AReadOnlyFolderStillOpensItsStoreForReading) {
    collect("a", 1, false);
    const auto first = cells(kList);
    app.reset();
    makeStoreReadOnly();
    const std::size_t boxes = responder.boxes().size();
    open(market.endpoints());
    EXPECT_EQ(responder.boxes().size(), boxes) << "no message: the history is there to read";
    showHistory();
    ASSERT_EQ(ui().ListRowCount(kKept), 1);
    EXPECT_EQ(U(ui().ReadText(Ctl::标签历史大小)), "共1次，只读：新的采集不会保存");
    EXPECT_EQ(U(ui().ReadText(Ctl::标签监控通知)),
              "历史记录只读（文件夹不可写）：监控不会运行，新的采集也不会保存");
    click("按钮清空");
    choose({0});
    click("按钮历史打开");
    EXPECT_EQ(cells(kList), first);

    click("按钮清空");
    collect("b", 1, false);
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前1页已采集！");
    showHistory();
    EXPECT_EQ(ui().ListRowCount(kKept), 1);
}
