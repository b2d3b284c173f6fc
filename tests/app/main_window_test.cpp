/*
 * Checks the main window right after its start against literal tables of places, texts and start
 * states, then drives it with clicks, keys and tooltip events and reads the result back. Controls
 * are looked up by object name through widget(), the program's own operations go through ui(), and
 * message boxes are read from the responder that stands in for the user. Expected values are
 * written out here instead of being taken from the window's code, so a change of layout or wording
 * has to be made in both places. The order of steps inside a test matters: several checks count on
 * the state or the number of boxes left by the step before.
 */
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>

#include <QTableView>
#include <set>

#include "app/bar_chart.h"
#include "app/list_model.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::WindowTest;

namespace {

class MainWindowTest : public WindowTest {
protected:
    // Reads the visible text of a control of unknown kind by trying one Qt class after another. A
    // control of any other class, or a null one, yields "<no text>", so a comparison with an
    // expected empty text fails instead of passing by accident.
    QString text(const char* name) {
        QWidget* w = widget(name);
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        // QAbstractButton takes in push buttons and radio buttons alike.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        return QStringLiteral("<no text>");
    }
    bool checked(const char* name) { return widget<QRadioButton>(name)->isChecked(); }
};

}  // namespace

// Every control of the window's layout, written from the layout table (not from the code's own
// list): name, the group box it sits in ("" for the window or a tab page), left, top, width, height.
struct Placement {
    // The object name in UTF-8, which is also what ControlName gives for the matching Ctl value.
    const char* name;
    // Compared with the parent's object name when it is not empty; with "" the parent goes
    // unchecked.
    const char* parent;
    // Relative to the direct parent, as QWidget::geometry reports it. 编辑框最低 at (261, 16) inside
    // 分组框6 at (87, 27) thus lies at (348, 43) of its tab page.
    QRect geometry;
};
// A new control needs a line here and a higher total in the test below. Controls of the separate
// windows' own children can be listed too, with that window as parent, as for 标签最佳时段.
const Placement kLayout[] = {
    {"高级选择夹1", "", {-6, 3, 967, 512}},
    {"状态条1", "", {0, 503, 960, 20}},
    {"超文本浏览框1", "", {857, -2, 130, 26}},
    {"标签是否结束", "", {752, -5, 56, 24}},
    {"分组框4", "", {15, 32, 424, 55}},
    {"透明标签1", "分组框4", {8, 21, 48, 24}},
    {"编辑框1", "分组框4", {59, 21, 149, 24}},
    {"按钮采集", "分组框4", {217, 21, 64, 24}},
    {"按钮清空", "分组框4", {288, 22, 64, 24}},
    {"按钮导出", "分组框4", {359, 21, 56, 24}},
    {"分组框2", "", {443, 32, 129, 55}},
    {"单选框全网", "分组框2", {10, 18, 50, 24}},
    {"单选框天猫", "分组框2", {69, 18, 50, 24}},
    {"分组框3", "", {577, 32, 127, 55}},
    {"单选框人气", "分组框3", {9, 19, 50, 24}},
    {"单选框销量", "分组框3", {68, 22, 50, 16}},
    {"分组框1", "", {710, 32, 110, 55}},
    {"透明标签_显示数", "分组框1", {32, 14, 40, 16}},
    {"滑块条1", "", {712, 61, 101, 24}},
    {"分组框5", "", {825, 32, 136, 55}},
    {"单选框采集", "分组框5", {12, 25, 50, 15}},
    {"单选框不采集", "分组框5", {66, 24, 60, 16}},
    {"超级列表框1", "", {5, 93, 962, 413}},
    {"标签2", "", {6, 26, 895, 25}},
    {"超级列表框2", "", {8, 56, 894, 432}},
    {"按钮最佳时段", "", {830, 28, 72, 22}},
    {"标签最佳时段", "窗口最佳时段", {10, 6, 580, 48}},
    {"超级列表框3", "窗口最佳时段", {10, 58, 580, 246}},
    {"按钮时段导出", "窗口最佳时段", {510, 310, 80, 24}},
    {"分组框6", "", {87, 27, 525, 48}},
    {"单选框默认筛选", "分组框6", {30, 22, 72, 16}},
    {"单选框自定义筛选", "分组框6", {114, 22, 86, 16}},
    {"透明标签2", "分组框6", {213, 16, 36, 24}},
    {"编辑框最低", "分组框6", {261, 16, 70, 24}},
    {"透明标签3", "分组框6", {362, 16, 35, 24}},
    {"编辑框最高", "分组框6", {410, 16, 70, 24}},
    {"分组框7", "", {622, 28, 283, 48}},
    {"单选框五等分", "分组框7", {15, 16, 56, 25}},
    {"单选框十等分", "分组框7", {80, 16, 56, 25}},
    {"按钮定价分析", "分组框7", {171, 15, 67, 24}},
    {"柱状图控件1", "", {16, 81, 942, 412}},
    {"编辑框数据展示", "", {706, 106, 200, 80}},
    {"按钮区间导出", "", {911, 44, 46, 24}},
    {"分组框8", "", {9, 29, 955, 145}},
    {"透明标签4", "分组框8", {13, 25, 110, 36}},
    {"编辑框商品网址", "分组框8", {131, 29, 690, 32}},
    {"按钮时间查询", "分组框8", {838, 29, 100, 32}},
    {"透明标签5", "分组框8", {16, 86, 110, 24}},
    {"编辑框上下架时间", "分组框8", {133, 78, 690, 32}},
    {"按钮时间清空", "分组框8", {839, 78, 100, 32}},
    {"分组框9", "", {9, 182, 955, 70}},
    {"透明标签6", "分组框9", {13, 28, 110, 24}},
    {"编辑框Cookie", "分组框9", {131, 25, 560, 30}},
    {"按钮Cookie清空", "分组框9", {699, 25, 60, 30}},
    {"透明标签7", "分组框9", {772, 28, 104, 24}},
    {"调节器翻页间隔", "分组框9", {880, 25, 60, 30}},
    {"分组框登录", "", {9, 260, 955, 70}},
    {"标签登录状态", "分组框登录", {13, 28, 560, 24}},
    {"选择框记住登录", "分组框登录", {585, 28, 104, 24}},
    {"按钮扫码登录", "分组框登录", {699, 25, 110, 30}},
    {"按钮退出登录", "分组框登录", {830, 25, 110, 30}},
    {"按钮历史打开", "", {8, 28, 56, 24}},
    {"按钮历史对比", "", {68, 28, 56, 24}},
    {"按钮历史删除", "", {128, 28, 56, 24}},
    {"按钮历史全部删除", "", {188, 28, 72, 24}},
    {"标签历史大小", "", {268, 28, 212, 24}},
    {"超级列表框4", "", {8, 56, 472, 440}},
    {"标签对比", "", {488, 28, 414, 24}},
    {"按钮对比导出", "", {906, 28, 52, 24}},
    {"超级列表框5", "", {488, 56, 470, 182}},
    {"按钮历史趋势", "", {488, 244, 56, 24}},
    {"单选框趋势宝贝数", "", {556, 247, 70, 18}},
    {"单选框趋势价格", "", {632, 247, 104, 18}},
    {"单选框趋势付款", "", {742, 247, 90, 18}},
    {"柱状图控件2", "", {488, 272, 470, 224}},
    {"透明标签监控关键词", "", {8, 33, 50, 18}},
    {"编辑框监控关键词", "", {58, 30, 132, 24}},
    {"选择框监控天猫", "", {196, 33, 76, 18}},
    {"选择框监控销量", "", {274, 33, 88, 18}},
    {"透明标签监控页数", "", {366, 33, 30, 18}},
    {"调节器监控页数", "", {396, 30, 56, 24}},
    {"透明标签监控时间", "", {458, 33, 60, 18}},
    {"调节器监控时", "", {518, 30, 56, 24}},
    {"透明标签监控间隔", "", {578, 33, 16, 18}},
    {"调节器监控间隔", "", {594, 30, 68, 24}},
    {"按钮监控添加", "", {668, 30, 52, 24}},
    {"按钮监控修改", "", {724, 30, 52, 24}},
    {"按钮监控删除", "", {780, 30, 52, 24}},
    {"按钮监控开关", "", {836, 30, 60, 24}},
    {"超级列表框6", "", {8, 60, 950, 148}},
    {"编辑框监控摘要", "", {8, 214, 560, 58}},
    {"按钮监控对比", "", {576, 214, 88, 24}},
    {"透明标签降价", "", {676, 217, 150, 18}},
    {"调节器降价阈值", "", {828, 214, 68, 24}},
    {"选择框托盘", "", {576, 248, 207, 20}},
    {"选择框开机启动", "", {786, 248, 172, 20}},
    {"标签监控通知", "", {8, 276, 950, 20}},
    {"标签关注", "", {8, 302, 470, 20}},
    {"按钮取消关注", "", {492, 300, 76, 24}},
    {"超级列表框7", "", {8, 328, 560, 168}},
    {"单选框关注价格", "", {576, 303, 70, 18}},
    {"单选框关注付款", "", {650, 303, 70, 18}},
    {"柱状图控件3", "", {576, 328, 382, 168}},
};

// Works in two directions: each line of the table must have its widget in the right place, and
// each control the program knows must have been named here.
TEST_F(MainWindowTest, EveryControlSitsWhereTheLayoutPutsIt) {
    // Gathers the names met on the way. A name listed twice is held once, so the total at the end
    // comes out too small.
    std::set<std::string> named;
    for (const Placement& p : kLayout) {
        named.insert(p.name);
        QWidget* w = widget(p.name);
        // Stops the test here, since the next checks dereference the widget.
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.geometry) << p.name;
        if (*p.parent) {
            EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(p.parent)) << p.name;
        }
    }
    // The controls without a place of their own: the two menus and the save dialog.
    for (const char* name : {"菜单", "菜单对比", "通用对话框1"}) {
        // Searched as plain QObject, which covers menus and dialog with one call; only their
        // existence is checked, as they have no fixed geometry.
        EXPECT_NE(window().findChild<QObject*>(QString::fromUtf8(name)), nullptr) << name;
        named.insert(name);
    }
    // The ranked slots' own window.
    ASSERT_NE(widget("窗口最佳时段"), nullptr);
    EXPECT_EQ(widget("窗口最佳时段")->size(), QSize(600, 340));
    named.insert("窗口最佳时段");
    // The QR login's window, its code big enough to scan from a screen.
    ASSERT_NE(widget("窗口扫码登录"), nullptr);
    EXPECT_EQ(widget("窗口扫码登录")->size(), QSize(320, 372));
    for (const char* name : {"窗口扫码登录", "图片二维码", "标签扫码状态"}) named.insert(name);
    EXPECT_EQ(widget("图片二维码")->size(), QSize(280, 280));
    // 103 lines of the table, 3 menus and dialog, 1 window of ranked slots and 3 names of the QR
    // login make 110. The sum catches a line dropped from the table or entered twice.
    EXPECT_EQ(named.size(), 110u);
    // The other direction: a Ctl value added to the program without a place in this test is
    // reported by name.
    for (Ctl c : AllControls())
        EXPECT_TRUE(named.count(ControlName(c))) << ControlName(c) << " is not in the layout";
    // The lookup by Ctl value must reach the same widget as the lookup by name.
    EXPECT_EQ(window().control(Ctl::按钮采集)->objectName(), QStringLiteral("按钮采集"));
}

// Covers what the user finds before touching anything. Other tests lean on these values, such as
// 不采集 being selected and the slider standing at 3.
TEST_F(MainWindowTest, OpensWithTheStartStates) {
    EXPECT_EQ(window().size(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    EXPECT_EQ(window().minimumSize(), window().maximumSize());  // fixed frame
    // Only the beginning is compared, so whatever follows the run of spaces may change freely.
    EXPECT_TRUE(window().windowTitle().startsWith(QStringLiteral("ShopvaneV1.0          ")));
    EXPECT_EQ(window().tabs()->currentIndex(), 0);
    const QStringList captions = {
        QStringLiteral("  【1】数据采集  "), QStringLiteral("  【2】上下架时间分析  "),
        QStringLiteral("  【3】市场定价  "), QStringLiteral("  【4】小工具合集  "),
        QStringLiteral("  【5】历史记录  "), QStringLiteral("  【6】监控  ")};
    // An assertion that ends the test, because the loop after it reads six tabs by index.
    ASSERT_EQ(window().tabs()->bar()->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(window().tabs()->bar()->tabText(i), captions[i]);

    for (const char* on : {"单选框全网", "单选框人气", "单选框不采集", "单选框默认筛选", "单选框五等分"})
        EXPECT_TRUE(checked(on)) << on;
    for (const char* off : {"单选框天猫", "单选框销量", "单选框采集", "单选框自定义筛选", "单选框十等分"})
        EXPECT_FALSE(checked(off)) << off;
    auto* slider = widget<QSlider>("滑块条1");
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 10);
    // Qt's default page step is 10, which would carry the handle from 3 straight to the end of the
    // range with one Page Up.
    EXPECT_EQ(slider->pageStep(), 1);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(text("透明标签_显示数"), QStringLiteral("前3页"));

    const std::pair<const char*, const char*> texts[] = {
        {"分组框4", "数据采集"},
        {"透明标签1", "关键词："},
        {"按钮采集", "采集"},
        {"按钮清空", "清空"},
        {"按钮导出", "导出"},
        {"分组框2", "数据来源"},
        {"分组框3", "数据筛选"},
        {"分组框1", "数据个数"},
        {"分组框5", "下架时间"},
        {"分组框6", "数据筛选"},
        {"透明标签2", "最低："},
        {"透明标签3", "最高："},
        {"分组框7", "数据分析"},
        {"单选框五等分", "5等分"},
        {"单选框十等分", "10等分"},
        {"按钮定价分析", "分析"},
        {"分组框8", "上下架时间查询"},
        {"透明标签4", "商品  网址："},
        {"按钮时间查询", "点击查询"},
        {"透明标签5", "上下架时间："},
        {"按钮时间清空", "清空数据"},
        {"标签是否结束", "还没开始"},
        {"编辑框1", ""},
        {"编辑框最低", ""},
        {"编辑框最高", ""},
        {"编辑框商品网址", ""},
        {"编辑框上下架时间", ""},
    };
    for (const auto& [name, expected] : texts) EXPECT_EQ(text(name), QString::fromUtf8(expected)) << name;
    // The long hint is checked at its two ends only. Its closing line break belongs to the text,
    // which is why code that measures this label trims it first.
    EXPECT_TRUE(text("标签2").startsWith(QStringLiteral("表格内的数据是你分析的这个/些关键词")));
    EXPECT_TRUE(text("标签2").endsWith(QStringLiteral("热卖时间段下架\r\n")));
    // Hidden, yet in use: its text tells how far the collection has come, and the test of the tab
    // guards writes 已结束 into it.
    EXPECT_FALSE(widget("标签是否结束")->isVisible());
    EXPECT_EQ(widget<QPlainTextEdit>("编辑框数据展示")->toPlainText(), QString());
    EXPECT_EQ(widget("编辑框数据展示")->geometry(), QRect(706, 106, 200, 80));
    EXPECT_EQ(widget("分组框4")->geometry(), QRect(15, 32, 424, 55));
    // The mask drops the vertical flags, so only the horizontal centring is compared.
    EXPECT_EQ(widget<QLineEdit>("编辑框上下架时间")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // The start texts, as a window shows them before its update check has answered.
    MainWindow fresh;
    // A null entry means that the part is not compared here; its text is checked separately for
    // not being empty.
    const char* statusTexts[kStatusPartCount] = {"当前版本：", "1.0", "最新版本：", "", nullptr, ""};
    for (int part = 0; part < kStatusPartCount; ++part) {
        if (statusTexts[part]) {
            EXPECT_EQ(fresh.statusBar()->text(part), QString::fromUtf8(statusTexts[part])) << part;
        }
    }
    EXPECT_FALSE(fresh.statusBar()->text(kPagesPart).isEmpty());  // the credit line
    // Read from the fixture's window, not from the fresh one: here the update check has already
    // ended.
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kLatestVersionPart)),
              "检查失败");  // no release page to be had here

    QMenu* menu = window().menu(Ctl::菜单);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("复制链接"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("关注该宝贝"));
    EXPECT_FALSE(menu->isVisible());
}

// The result list starts empty under a real header. The time table starts with its 25 rows in
// place and uses ordinary cells as its heading.
TEST_F(MainWindowTest, ListsStartAsBuilt) {
    ListModel* results = window().listModel(Ctl::超级列表框1);
    EXPECT_EQ(results->rowCount(), 0);
    // The eight columns the program always had, then the shop and the place.
    const QStringList headers = {"序号",          "页数",     "商品ID",   "一口价", "促销价",
                                 "付款数/收货数", "下架时间", "商品网址", "店铺",   "所在地"};
    // They add up to 1170 pixels in a control 962 wide, so the last columns are reached by
    // scrolling. Narrowing one can cut off its header text or its longest cells.
    const int widths[] = {40, 40, 120, 80, 80, 120, 150, 300, 160, 80};
    QTableView* view = window().listView(Ctl::超级列表框1);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(results->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
        EXPECT_EQ(view->columnWidth(c), widths[c]);
    }
    EXPECT_TRUE(view->horizontalHeader()->isVisible());
    // Dragging a column changes its visual position only; columnWidth and headerData go on using
    // the logical index, as do the checks above.
    EXPECT_TRUE(view->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(ui().ListColumnCount(Ctl::超级列表框1), 10);

    // Row 0 is the heading and row r holds the hour from r-1 to r, so row 1 reads "0-1" and row 24
    // reads "23-24".
    EXPECT_EQ(ui().ListRowCount(Ctl::超级列表框2), 25);
    EXPECT_EQ(U(ui().ListGetCell(Ctl::超级列表框2, 0, 0)), "时间段");
    EXPECT_EQ(ui().ListGetCell(Ctl::超级列表框2, 1, 0), "0-1");
    EXPECT_EQ(ui().ListGetCell(Ctl::超级列表框2, 24, 0), "23-24");
    // Starts at row 0 and column 1: the seven day cells of the heading row are empty too until an
    // analysis fills them.
    for (int r = 0; r < 25; ++r)
        for (int c = 1; c < 8; ++c) EXPECT_EQ(ui().ListGetCell(Ctl::超级列表框2, r, c), "");
    EXPECT_FALSE(window().listView(Ctl::超级列表框2)->horizontalHeader()->isVisible());
    // Hiding the header does not remove its captions from the model, where column 7 is still
    // Sunday.
    EXPECT_EQ(window().listModel(Ctl::超级列表框2)->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("周日"));
}

// Ten bars exist from the start, each with an empty label and the value 0, on a scale that ends at
// 100.
TEST_F(MainWindowTest, ChartStartsWithTenEmptyBars) {
    BarChart* chart = window().chart();
    EXPECT_EQ(chart->barCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(chart->label(i), QString());
        EXPECT_EQ(chart->value(i), 0);
    }
    EXPECT_EQ(chart->seriesName(), QStringLiteral("销售金额"));
    EXPECT_EQ(chart->xTitle(), QStringLiteral("价格区间"));
    EXPECT_EQ(chart->yTitle(), QStringLiteral("销售量均值"));
    EXPECT_EQ(chart->scaleMaximum(), 100);
    // The history's trend chart has titles of its own before it draws anything.
    BarChart* trend = window().chart(Ctl::柱状图控件2);
    // The lookup must tell the charts apart; the same object twice would make the title checks
    // meaningless.
    EXPECT_NE(trend, chart);
    EXPECT_EQ(trend->xTitle(), QStringLiteral("采集时间"));
    EXPECT_EQ(trend->yTitle(), QStringLiteral("宝贝数"));
}

// Sets known values, then checks the same bars twice: as rectangles computed by the chart and as
// pixels actually painted.
TEST_F(MainWindowTest, ChartDrawsBarsToScaleWithTheirValuesAboveAndTheMarkedOneOrange) {
    // Brings the chart's page to the front, so that the chart has its real size before rectangles
    // and pixels are read.
    window().tabs()->setCurrentIndex(2);
    BarChart* chart = window().chart();
    chart->setBarCount(4);
    chart->setScaleMaximum(200);
    const double values[] = {50, 200, 0, 5000};  // the last beyond the scale
    for (int bar = 0; bar < 4; ++bar) {
        // setCurrentBar picks the bar that the following setCurrent calls write to, so it has to
        // come first for each bar.
        chart->setCurrentBar(bar);
        chart->setCurrentValue(values[bar]);
        chart->setCurrentMarked(bar == 1);
    }
    const QRectF plot = chart->plotArea();
    // Without a plot of some height, the checks with a tolerance of 0.01 could pass on rectangles
    // of no size.
    ASSERT_GT(plot.height(), 100);
    // 50 on a scale of 200 is a quarter of the plot's height, and bar 1 with 200 fills it to the
    // top.
    EXPECT_NEAR(chart->barRect(0).height(), plot.height() / 4, 0.01);
    EXPECT_NEAR(chart->barRect(1).top(), plot.top(), 0.01);
    EXPECT_EQ(chart->barRect(2).height(), 0);
    EXPECT_NEAR(chart->barRect(3).top(), plot.top(), 0.01);  // held at the top, not drawn over the legend
    for (int bar = 0; bar < 4; ++bar) {
        EXPECT_LE(chart->valueRect(bar).bottom(), chart->barRect(bar).top()) << bar;
        EXPECT_GE(chart->valueRect(bar).top(), 0) << bar;
        // Strictly greater, so a gap is required before each bar: from the plot's left edge for
        // the first, from the right edge of its neighbour for the others.
        EXPECT_GT(chart->barRect(bar).left(), bar == 0 ? plot.left() : chart->barRect(bar - 1).right())
            << bar;
    }
    const QImage drawn = chart->grab().toImage();
    const qreal scale = drawn.devicePixelRatio();
    // The grabbed image is in device pixels while the chart's rectangles are in logical ones. At a
    // ratio of 2 the point (10, 20) is read at pixel (20, 40). Bar 2 is left out below because a
    // bar of no height has no inside to sample.
    auto colourAt = [&](QPointF at) { return drawn.pixelColor((at * scale).toPoint()); };
    EXPECT_EQ(colourAt(chart->barRect(0).center()), BarChart::kBarColour);
    EXPECT_EQ(colourAt(chart->barRect(1).center()), BarChart::kMarkColour);
    EXPECT_EQ(colourAt(chart->barRect(3).center()), BarChart::kBarColour);
    chart->setCurrentBar(0);
    // An empty label still counts as one line, not as none.
    EXPECT_EQ(chart->labelLines(0), QStringList{QString()});
    chart->setCurrentLabel(QStringLiteral("-5.5-12"));  // a leading minus is no range's dash
    chart->setCurrentBar(1);
    chart->setCurrentLabel(QStringLiteral("12-14\n08:56"));
    // A range is broken after its dash, which stays on the first line. In "-5.5-12" the minus at
    // the very start is passed over and the second dash splits it into "-5.5-" and "12".
    EXPECT_EQ(chart->labelLines(0), (QStringList{QStringLiteral("-5.5-"), QStringLiteral("12")}));
    // A label that brings its own line break is split there and nowhere else, so the date "12-14"
    // keeps its dash inside one line.
    EXPECT_EQ(chart->labelLines(1), (QStringList{QStringLiteral("12-14"), QStringLiteral("08:56")}));
}

// The cases together rule out the simple formats: two fixed decimals would lose the last digit of
// 0.125, and six significant digits in the usual short form would turn 10000000 into 1e+07.
TEST_F(MainWindowTest, ChartValuesReadWithoutExponentsOrTrailingZeros) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},           {7.5, "7.5"},       {1197.7142, "1197.71"},
        {179831, "179831"}, {1503.3, "1503.3"}, {10'000'000, "10000000"},
        {0.125, "0.125"},   {2.0, "2"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(BarChart::valueText(value), QString::fromUtf8(text)) << value;
}

// Hints belong to the whole column of a bar within the plot, not to the painted rectangle. Bar 1
// has the value 0 and is asked at half the plot's height, far above anything drawn.
TEST_F(MainWindowTest, ChartShowsABarsHintWhileThePointerRestsOnItsColumn) {
    window().tabs()->setCurrentIndex(2);
    BarChart* chart = window().chart();
    chart->setBarCount(2);
    chart->setScaleMaximum(10);
    chart->setCurrentBar(1);
    chart->setCurrentValue(0);  // a bar of no height still answers over its column
    chart->setCurrentHint(QStringLiteral("价格20-30：3件宝贝"));
    // Sends the tooltip event straight to the chart, without moving a pointer or waiting for Qt's
    // delay. It gives back the hint shown, or an empty string when none is, so the text of an
    // earlier hint is not mistaken for an answer.
    auto restAt = [chart](QPointF at) {
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), chart->mapToGlobal(at.toPoint()));
        // From no hint shown: one that goes does so after a moment, not at once.
        QToolTip::hideText();
        shopvane::testing::WaitFor([] { return !QToolTip::isVisible(); }, 2000);
        QCoreApplication::sendEvent(chart, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QRectF plot = chart->plotArea();
    EXPECT_EQ(restAt({chart->barRect(1).center().x(), plot.center().y()}),
              QStringLiteral("价格20-30：3件宝贝"));
    EXPECT_EQ(restAt({chart->barRect(0).center().x(), plot.center().y()}), QString());  // no hint there
    EXPECT_EQ(restAt({chart->barRect(1).center().x(), plot.top() - 30}), QString());    // above the plot
}

// A guard warns but does not hold the user back: after each box the clicked page is the current
// one. The box counts are running totals, so the steps cannot be reordered without changing them.
TEST_F(MainWindowTest, TabHeaderGuardsRunBeforeThePageSwitches) {
    clickTab(1);  // "不采集" is selected
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "晕，你都没采集下架时间哇");
    EXPECT_EQ(responder.boxes()[0].title, "信息：");
    EXPECT_EQ(window().tabs()->currentIndex(), 1);
    // The refused analysis has written nothing into the time table.
    EXPECT_EQ(ui().ListGetCell(Ctl::超级列表框2, 1, 1), "");

    clickTab(2);
    ASSERT_EQ(responder.boxes().size(), 2u);
    EXPECT_EQ(responder.boxes()[1].text, "晕，数据你采集完了么？");
    EXPECT_EQ(window().tabs()->currentIndex(), 2);
    // No page changes with this click, so the guard must hang on the click itself and not on a
    // change of the current index.
    clickTab(2);  // the tab already shown: the guard runs again
    EXPECT_EQ(responder.boxes().size(), 3u);

    // Pages 3 and 0 have no guard, so the count stays at 3.
    clickTab(3);
    clickTab(0);
    EXPECT_EQ(responder.boxes().size(), 3u);
    EXPECT_EQ(window().tabs()->currentIndex(), 0);

    // Meets both conditions, delisting times wanted and the collection ended; then pages 1 and 2
    // open without a further box, even though no row was collected.
    widget<QRadioButton>("单选框采集")->click();
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    clickTab(1);
    clickTab(2);
    EXPECT_EQ(responder.boxes().size(), 3u);
}

TEST_F(MainWindowTest, TypingTheLowestPriceSelectsTheCustomRange) {
    // The highest price is typed first on purpose: it leaves the default range selected. After the
    // lowest price the custom range would already be on and this could not be seen.
    QTest::keyClicks(widget("编辑框最高"), "80");
    EXPECT_TRUE(checked("单选框默认筛选"));
    EXPECT_FALSE(checked("单选框自定义筛选"));
    QTest::keyClicks(widget("编辑框最低"), "5");
    EXPECT_FALSE(checked("单选框默认筛选"));
    EXPECT_TRUE(checked("单选框自定义筛选"));
}

TEST_F(MainWindowTest, SliderMovesRewriteThePageLabel) {
    auto* slider = widget<QSlider>("滑块条1");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);  // page step 1, not 5
    EXPECT_EQ(slider->value(), 4);
    // A value set by code rewrites the label as well, so it follows the slider's value and not
    // just the user's keys.
    slider->setValue(7);
    EXPECT_EQ(text("透明标签_显示数"), QStringLiteral("前7页"));
    EXPECT_EQ(ui().SliderPosition(Ctl::滑块条1), 7);
}

TEST_F(MainWindowTest, EscapeClosesTheWindowAndEndsTheOperations) {
    widget("编辑框1")->setFocus();
    // Sent to the focused edit field, not to the window: the key has to close the window from
    // inside a control, too.
    QTest::keyClick(widget("编辑框1"), Qt::Key_Escape);
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(ui().isShutDown());
    // The label itself starts with 还没开始, so the empty answer comes from the shutdown and not from
    // an empty control.
    EXPECT_EQ(ui().ReadText(Ctl::标签是否结束), "");  // operations now answer empty at once
}

// Qt's own texts are Chinese like the rest of the window: a real box's buttons and the real save
// dialog. The dialog leaves no settings file behind (the program keeps nothing between runs).
TEST_F(MainWindowTest, StockTextsAreChineseAndTheDialogKeepsNoHistory) {
    const QString history = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                            QStringLiteral("/QtProject.conf");
    // Removed beforehand, so that the check at the end speaks of this run's dialog and not of a
    // file left by something else. Qt's file dialog stores its state under this name.
    QFile::remove(history);
    // With no responder set, the box and the save dialog are really shown, and the test has to
    // answer them itself.
    app->controls().setResponder(nullptr);
    QStringList buttons;
    QString dialogTitle;
    // Must be called before the call that opens a dialog, since that one blocks. The timer fires
    // inside the dialog's own event loop, hands the dialog to read and then rejects it, which lets
    // the blocked call return. The readers' captured locals are still alive then.
    auto answerModal = [](auto read) {
        QTimer::singleShot(100, [read] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            read(modal);
            static_cast<QDialog*>(modal)->reject();
        });
    };
    answerModal([&buttons](QWidget* box) {
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) buttons << b->text();
    });
    ui().MessageBox(Gbk("确认？"), 4);
    // Button texts carry the & that marks their shortcut key, so it is part of the expected
    // strings.
    EXPECT_TRUE(buttons.contains(QStringLiteral("是(&Y)")) && buttons.contains(QStringLiteral("否(&N)")))
        << buttons.join(QLatin1Char('|')).toStdString();

    QStringList dialogButtons, fileTypes;
    QString chosenType, suffix;
    answerModal([&](QWidget* dialog) {
        dialogTitle = dialog->windowTitle();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) dialogButtons << b->text();
        // The modal widget here is the file dialog itself, so the filters and the suffix can be
        // read from it directly.
        auto* files = static_cast<QFileDialog*>(dialog);
        fileTypes = files->nameFilters();
        chosenType = files->selectedNameFilter();
        suffix = files->defaultSuffix();
    });
    std::string path;
    // Set to the workbook type, although the dialog is expected to open with the GBK CSV chosen.
    FileType type = FileType::Workbook;
    // False because the dialog was rejected; path and type are not looked at afterwards.
    EXPECT_FALSE(ui().SaveFileDialog(Ctl::通用对话框1, path, type));
    // Three types, the GBK CSV first and chosen; a name without an extension gets the chosen one's.
    EXPECT_EQ(fileTypes,
              (QStringList{QStringLiteral("CSV (GBK) (*.csv)"), QStringLiteral("CSV (UTF-8) (*.csv)"),
                           QStringLiteral("Excel 工作簿 (*.xlsx)")}));
    // A failed comparison of the list does not end the test, so value(0) is used: on an empty list
    // it gives an empty string where an index would be out of range.
    EXPECT_EQ(chosenType, fileTypes.value(0));
    EXPECT_EQ(suffix, QStringLiteral("csv"));
    EXPECT_EQ(dialogTitle, QStringLiteral("另存为"));
    EXPECT_TRUE(dialogButtons.contains(QStringLiteral("保存(&S)")) &&
                dialogButtons.contains(QStringLiteral("取消")))
        << dialogButtons.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFile::exists(history));
}

TEST_F(MainWindowTest, WindowShowsTheProgramsIcon) {
    const QImage icon = window().windowIcon().pixmap(32, 32).toImage();
    // A missing icon gives a null image, from which no pixel can be read, so the test ends here in
    // that case.
    ASSERT_FALSE(icon.isNull());
    // Samples one point near the left edge at half height. rgb() leaves transparency out of the
    // comparison, so only the colour counts.
    EXPECT_EQ(icon.pixelColor(4, 16).rgb(), QColor(0xff, 0x50, 0x00).rgb());  // drawn, not a blank
}
