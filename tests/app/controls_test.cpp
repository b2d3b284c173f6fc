#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/bar_chart.h"
#include "app/list_model.h"
#include "support/window_fixture.h"
#include "web/http_request.h"

using namespace shopvane;
using shopvane::testing::WindowTest;

namespace {

class ControlsTest : public WindowTest {
protected:
    // Runs work on a thread of its own while the GUI thread keeps serving events.
    // A real event loop, not a sleeping wait, so hand-overs are served as soon as they arrive.
    template <typename F>
    void onWorker(F&& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        // Joining straight away would block the GUI thread that the worker's ui() calls wait for.
        // This is an EXPECT and not an ASSERT so that the join is still reached after a time-out:
        // destroying a joinable std::thread terminates the program.
        EXPECT_TRUE(shopvane::testing::WaitFor([&done] { return done.load(); }, 20000));
        worker.join();
    }

    // Gives the visible message box, or null if none is open. It touches widgets, so call it on
    // the GUI thread only.
    QMessageBox* openBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }
};

}  // namespace

TEST_F(ControlsTest, ListCellsOutsideTheListAreEmptyAndUntouched) {
    const Ctl list = Ctl::超级列表框1;
    EXPECT_EQ(ui().ListInsertRow(list), 0);
    EXPECT_EQ(ui().ListInsertRow(list), 1);
    ui().ListSetCell(list, 1, 7, "http://x");
    EXPECT_EQ(ui().ListGetCell(list, 1, 7), "http://x");
    for (auto [row, column] : {std::pair{2, 0}, {-1, 0}, {0, kResultColumnCount}, {0, -1}}) {
        ui().ListSetCell(list, row, column, "nope");
        EXPECT_EQ(ui().ListGetCell(list, row, column), "") << row << "," << column;
    }
    EXPECT_EQ(ui().ListRowCount(list), 2);
    const std::string longText(100000, 'x');
    ui().ListSetCell(list, 0, 6, longText);
    EXPECT_EQ(ui().ListGetCell(list, 0, 6), longText);
    EXPECT_EQ(ui().ListGetColumns(list, {7, 6})[1], (std::vector<std::string>{"http://x", ""}));
    ui().ListDeleteAll(list);
    EXPECT_EQ(ui().ListRowCount(list), 0);
    EXPECT_EQ(ui().ListColumnCount(list), kResultColumnCount);
}

// Rows reordered in the list take their cells, hints and marks along; an order that is not one of
// all the rows (short, repeated, out of range) changes nothing.
TEST_F(ControlsTest, RowsReorderedTakeEverythingOfTheirsAlong) {
    const Ctl list = Ctl::超级列表框1;
    ui().ListAppendRows(list, 3);
    for (int r = 0; r < 3; ++r) ui().ListSetCell(list, r, kItemIdColumn, std::to_string(r));
    ui().ListSetCellMark(list, 2, kPriceColumn, "1");
    ui().ListSetCellHint(list, 0, kSalesColumn, "hot", 0.5);
    for (const std::vector<int>& wrong : {std::vector<int>{0, 1}, {0, 0, 1}, {0, 1, 3}, {-1, 1, 2}}) {
        ui().ListReorderRows(list, wrong);
        EXPECT_EQ(ui().ListGetColumns(list, {kItemIdColumn}),
                  (std::vector<std::vector<std::string>>{{"0"}, {"1"}, {"2"}}));
    }
    ui().ListReorderRows(list, {2, 0, 1});
    EXPECT_EQ(ui().ListGetColumns(list, {kItemIdColumn}),
              (std::vector<std::vector<std::string>>{{"2"}, {"0"}, {"1"}}));
    ListModel* model = window().listModel(list);
    EXPECT_EQ(model->cellMark(0, kPriceColumn), QStringLiteral("1"));
    EXPECT_EQ(model->cellMark(2, kPriceColumn), QString());
    EXPECT_EQ(model->cellHint(1, kSalesColumn), QStringLiteral("hot"));
    EXPECT_EQ(model->cellHint(0, kSalesColumn), QString());
}

TEST_F(ControlsTest, SelectedRow) {
    const Ctl list = Ctl::超级列表框1;
    EXPECT_EQ(ui().ListSelectedRow(list), -1);
    // Eight rows, so that row 5 exists and is neither the first nor the last.
    for (int i = 0; i < 8; ++i) ui().ListInsertRow(list);
    window().listView(list)->selectRow(5);
    EXPECT_EQ(ui().ListSelectedRow(list), 5);
    window().listView(list)->clearSelection();
    EXPECT_EQ(ui().ListSelectedRow(list), -1);
}

TEST_F(ControlsTest, StatusPartsOutsideTheBarAreIgnored) {
    ui().StatusSetText(Ctl::状态条1, kLatestVersionPart, "2.0");
    EXPECT_EQ(ui().StatusGetText(Ctl::状态条1, kLatestVersionPart), "2.0");
    ui().StatusSetText(Ctl::状态条1, kStatusPartCount, "x");
    ui().StatusSetText(Ctl::状态条1, static_cast<StatusPart>(-1), "x");
    EXPECT_EQ(ui().StatusGetText(Ctl::状态条1, kStatusPartCount), "");
    // Looks through all real parts, in case an ignored write landed in one of them instead.
    for (int part = 0; part < kStatusPartCount; ++part)
        EXPECT_NE(ui().StatusGetText(Ctl::状态条1, static_cast<StatusPart>(part)), "x");
}

TEST_F(ControlsTest, ChartSettingsAreClamped) {
    BarChart* chart = window().chart();
    // Labels and values go to the bar last chosen with CurrentBar, so the order of these calls
    // matters. Numbers are passed as double, bar counts and indexes included.
    auto set = [this](ChartSetting s, ChartValue v) { ui().ChartSetValues(Ctl::柱状图控件1, s, v); };
    set(ChartSetting::BarCount, 0.0);
    EXPECT_EQ(chart->barCount(), 1);
    set(ChartSetting::BarCount, 150.0);
    EXPECT_EQ(chart->barCount(), 100);
    set(ChartSetting::BarCount, 10.0);
    set(ChartSetting::CurrentBar, 4.0);
    set(ChartSetting::BarLabel, std::string("20-30"));
    set(ChartSetting::BarValue, 7.5);
    EXPECT_EQ(chart->label(4), QStringLiteral("20-30"));
    EXPECT_EQ(chart->value(4), 7.5);
    set(ChartSetting::CurrentBar, 12.0);  // outside: bar 0
    set(ChartSetting::BarValue, -3.0);
    // With 10 bars the valid indexes are 0 to 9; 12 falls back to bar 0 and is not clamped to bar
    // 9, so the value that follows lands on bar 0.
    EXPECT_EQ(chart->currentBar(), 0);
    EXPECT_EQ(chart->value(0), 0);
    set(ChartSetting::BarValue, std::nan(""));
    EXPECT_EQ(chart->value(0), 0);
    set(ChartSetting::BarValue, 2e7);
    // Bar values and the scale maximum share the limits 0 and 1e7.
    EXPECT_EQ(chart->value(0), 1e7);
    set(ChartSetting::ScaleMaximum, -5.0);
    EXPECT_EQ(chart->scaleMaximum(), 0);
    set(ChartSetting::ScaleMaximum, 4e7);
    EXPECT_EQ(chart->scaleMaximum(), 1e7);
    set(ChartSetting::XAxisTitle, Gbk("价格"));
    EXPECT_EQ(chart->xTitle(), QStringLiteral("价格"));
    set(ChartSetting::BarCount, 5.0);
    // The comma makes both calls the loop's single statement: each bar is chosen and then
    // labelled. As two statements they would need braces, or only the last bar would get a label.
    for (int i = 0; i < 5; ++i)
        set(ChartSetting::CurrentBar, double(i)), set(ChartSetting::BarLabel, std::string("20-20"));
    EXPECT_EQ(chart->label(3), QStringLiteral("20-20"));  // equal labels are fine
}

TEST_F(ControlsTest, SetCheckedChangesOnlyThatButton) {
    ui().SetChecked(Ctl::单选框天猫, true);
    EXPECT_TRUE(ui().IsChecked(Ctl::单选框天猫));
    // 全网 was on from the start and stays on, so two buttons of one group are checked at once. Code
    // that wants a switch has to clear the other button itself.
    EXPECT_TRUE(ui().IsChecked(Ctl::单选框全网));
    ui().SetChecked(Ctl::单选框全网, false);
    EXPECT_FALSE(ui().IsChecked(Ctl::单选框全网));
    EXPECT_TRUE(ui().IsChecked(Ctl::单选框天猫));
    widget<QRadioButton>("单选框全网")->click();  // a person's click still switches the group
    EXPECT_FALSE(ui().IsChecked(Ctl::单选框天猫));
}

TEST_F(ControlsTest, TextsVisibilityHeightAndAppend) {
    ui().WriteText(Ctl::编辑框1, Gbk("连衣裙"));
    EXPECT_EQ(U(ui().ReadText(Ctl::编辑框1)), "连衣裙");
    ui().SetVisible(Ctl::编辑框数据展示, false);
    EXPECT_FALSE(widget("编辑框数据展示")->isVisible());
    ui().SetVisible(Ctl::编辑框数据展示, true);
    ui().SetHeight(Ctl::编辑框数据展示, 160);
    // Only the height follows SetHeight; position and width are those of the layout.
    EXPECT_EQ(widget("编辑框数据展示")->geometry(), QRect(706, 106, 200, 160));
    ui().EditAppendText(Ctl::编辑框数据展示, Gbk("  图形1：有2家共销售240件；\r\n"));
    ui().EditAppendText(Ctl::编辑框数据展示, Gbk("  图形2：有0家共销售件；\r\n"));
    // Appending adds no line break of its own: the breaks are the \r\n inside the two texts.
    EXPECT_EQ(U(ui().ReadText(Ctl::编辑框数据展示)),
              "  图形1：有2家共销售240件；\r\n  图形2：有0家共销售件；\r\n");
    ui().SetDisabled(Ctl::按钮采集, true);
    EXPECT_FALSE(widget("按钮采集")->isEnabled());
    ui().SetDisabled(Ctl::按钮采集, false);
    EXPECT_TRUE(widget("按钮采集")->isEnabled());
    ui().SetClipboardText("http://item.taobao.com/item.htm?id=1");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://item.taobao.com/item.htm?id=1"));
    ui().SetClipboardText("");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(ControlsTest, ModalSeamAnswersBoxesDialogsMenusAndUrls) {
    responder.queueAnswer(kResultCancel);
    EXPECT_EQ(ui().MessageBox(Gbk("最新版已发布，是否更新"), kButtonsOkCancel, Gbk("更新提示")),
              kResultCancel);
    EXPECT_EQ(responder.boxes().back().title, "更新提示");
    EXPECT_EQ(responder.boxes().back().buttons, 33);
    std::string path = "unchanged";
    FileType type = FileType::CsvUtf8;
    // No path is queued, which stands for a cancelled dialog: the result is false and the caller's
    // path is left alone.
    EXPECT_FALSE(ui().SaveFileDialog(Ctl::通用对话框1, path, type));
    EXPECT_EQ(path, "unchanged");
    responder.queuePath("/tmp/导出.xlsx", FileType::Workbook);
    EXPECT_TRUE(ui().SaveFileDialog(Ctl::通用对话框1, path, type));
    EXPECT_EQ(path, "/tmp/导出.xlsx");  // a file system path, not GBK text
    EXPECT_EQ(type, FileType::Workbook);
    ui().OpenUrl("http://example.invalid/release");
    EXPECT_EQ(responder.openedUrls().back(), "http://example.invalid/release");
    ui().PopupMenu(Ctl::菜单);
    EXPECT_EQ(responder.menus().back(), (std::vector<std::string>{"复制链接", "关注该宝贝"}));
}

TEST_F(ControlsTest, RealBoxClosedWithTheCloseBoxIsCancel) {
    responder.setShowBoxes(true);
    // Set up before the call, because MessageBox returns only once the box is closed; the timer
    // fires while the box is waiting.
    QTimer::singleShot(100, [this] {
        if (QMessageBox* box = openBox()) box->close();
    });
    EXPECT_EQ(ui().MessageBox("?", kButtonsOkCancel), kResultCancel);
    QTimer::singleShot(100, [this] {
        if (QMessageBox* box = openBox()) box->close();
    });
    // With OK as the only button, closing the box counts as OK, since there is no Cancel to
    // report.
    EXPECT_EQ(ui().MessageBox("ok only"), kResultOk);
}

TEST_F(ControlsTest, DelayKeepsTheWindowResponsive) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    ui().Delay(300);
    // Some 30 ticks would fit into 300 ms; the low bound allows for a busy machine.
    EXPECT_GT(ticks, 5);
    // Nothing is asserted for zero and negative times: the point is that both calls return.
    ui().Delay(0);
    ui().Delay(-5);
}

// A collection's pauses and rate-limit countdowns are Delays on its threads: the seller's stop ends
// them at once, whether it came before the wait or during it.
TEST_F(ControlsTest, AWorkersDelayEndsWithItsThreadsStop) {
    // 0 sets the flag before the wait begins, 200 while it is under way.
    for (const int stopAfterMs : {0, 200}) {
        SCOPED_TRACE(stopAfterMs);
        std::atomic<bool> stopped{stopAfterMs == 0};
        std::thread seller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            stopped = true;
        });
        onWorker([&] {
            // Made on the worker, the thread whose Delay it has to end, and tied to the same
            // atomic that the seller sets.
            ScopedCancelFlag cancel(stopped);
            const auto start = std::chrono::steady_clock::now();
            ui().Delay(60000);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        });
        // The seller writes to a local of this round, so it must have ended before the round does.
        seller.join();
    }
}

TEST_F(ControlsTest, OperationsFromAnotherThreadAreCompleteWhenTheyReturn) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    onWorker([this] {
        for (int i = 0; i < 300; ++i) {
            // The returned row is used at once by the next two calls, which works only if each
            // call has taken effect on the GUI thread before it returns.
            const int row = ui().ListInsertRow(Ctl::超级列表框1);
            ui().ListSetCell(Ctl::超级列表框1, row, 2, std::to_string(i));
            EXPECT_EQ(ui().ListGetCell(Ctl::超级列表框1, row, 2), std::to_string(i));
        }
        EXPECT_EQ(ui().ListRowCount(Ctl::超级列表框1), 300);
        ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
        EXPECT_EQ(U(ui().ReadText(Ctl::标签是否结束)), "已结束");
        ui().ProcessEvents();
        ui().Delay(20);
    });
    EXPECT_GT(ticks, 0);  // the GUI thread served its timer meanwhile
}

TEST_F(ControlsTest, BackgroundMessageBoxWaitsOnlyForItsThread) {
    responder.queueAnswer(kResultCancel);
    int answer = -1;
    onWorker([&] { answer = ui().MessageBox(Gbk("数据采集完毕!")); });
    EXPECT_EQ(answer, kResultCancel);
    EXPECT_EQ(responder.boxes().back().text, "数据采集完毕!");

    // A real box: the window stays usable while it is open; only the worker waits.
    responder.setShowBoxes(true);
    // -1 stands for no answer yet, as no button gives it.
    std::atomic<int> result{-1};
    // A plain thread instead of onWorker, because the test itself must go on and inspect the box
    // while the worker waits.
    std::thread worker([&] { result = ui().MessageBox(Gbk("数据采集完毕!"), kButtonsOkCancel); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return openBox() != nullptr; }, 5000));
    QMessageBox* box = openBox();
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("数据采集完毕!"));
    // Typing through QTest would reach the window even past a modal box; what keeps the window
    // usable is that the box blocks nothing.
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window().isEnabled());
    EXPECT_EQ(result.load(), -1);
    box->button(QMessageBox::Ok)->click();
    // Events are served until the answer has reached the worker; only then is it joined.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.load() != -1; }, 5000));
    worker.join();
    EXPECT_EQ(result.load(), kResultOk);
}

TEST_F(ControlsTest, AfterShutdownCallsReturnAtOnce) {
    responder.setShowBoxes(true);
    std::atomic<int> result{-1};
    std::thread worker([&] { result = ui().MessageBox("waiting", kButtonsOkCancel); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return openBox() != nullptr; }, 5000));
    // Closing the window has to release the worker by itself, since the join that follows serves
    // no events. The unanswered box then counts as Cancel and disappears.
    window().close();
    worker.join();  // the worker is let go although nobody answered
    EXPECT_EQ(result.load(), kResultCancel);
    EXPECT_EQ(openBox(), nullptr);
    // Once the window has closed, calls from a worker give neutral results, -1 for a row and an
    // empty text, instead of waiting for a GUI thread that no longer serves them.
    onWorker([this] {
        EXPECT_EQ(ui().ListInsertRow(Ctl::超级列表框1), -1);
        EXPECT_EQ(ui().ReadText(Ctl::编辑框1), "");
    });
}
