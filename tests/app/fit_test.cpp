// Every text of the window fits its control, measured with the real fonts: captions, labels,
// group titles, tab headers, list headers and cells, status bar parts, the summary lines and the
// bar labels, each with the longest text the program writes there.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>

#include <filesystem>

#include "analysis/listing_time.h"
#include "analysis/price_bands.h"
#include "app/bar_chart.h"
#include "app/list_model.h"
#include "collect/collection.h"
#include "collect/collector.h"
#include "history/history_tab.h"
#include "history/watch.h"
#include "store/history_store.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"
#include "tools/item_time_query.h"
#include "web/push_back.h"

using namespace shopvane;
using shopvane::testing::TempPath;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

constexpr Ctl kList = Ctl::超级列表框1;

int textWidth(const QWidget* w, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

class FitTest : public WindowTest {
protected:
    void SetUp() override {
        historyFolder = TempPath("fit-history");
        std::filesystem::remove_all(historyFolder);
        keepWideCollections();
        WindowTest::SetUp();
    }

    void TearDown() override {
        SetClockForTesting(nullptr);
        WindowTest::TearDown();
        std::filesystem::remove_all(historyFolder);
    }

    // Ten collections of a keyword, ten pages each, with five-digit prices and counts; between
    // each two, every item's price and count change and one item is new.
    void keepWideCollections() {
        auto store = HistoryStore::Open(historyFolder, nullptr, nullptr);
        ASSERT_TRUE(store);
        for (int c = 0; c < 10; ++c) {
            CollectionRecord record;
            record.keyword = Gbk("连衣裙女夏季");
            record.tmall = record.bySales = true;
            record.pages = 10;
            record.started = "2026-12-" + std::to_string(10 + c) + " 18:45:00";
            const std::int64_t id = store->BeginCollection(record);
            std::vector<std::pair<int, std::vector<std::string>>> rows;
            for (int r = 1; r <= 440; ++r) {
                const std::string item = std::to_string(600000000000LL + r + c);
                rows.push_back({r,
                                {std::to_string(r), "10", item, "", std::to_string(99000 - c * 11) + ".99",
                                 std::to_string(10000 + c * 9999), "2026/12/31 23:59:59",
                                 "https://item.taobao.com/item.htm?id=" + item}});
            }
            store->WriteRows(id, rows);
            if (c < 9) store->EndCollection(id, record.started);
        }
    }

    // Rows with five-digit prices and two decimals, and delisting times on every day and hour of
    // the week from the test's today.
    void fillWideRows() {
        SetClockForTesting([]() -> std::time_t { return 1797134400; });  // 2026-12-13 12:00 in UTC+8
        for (int i = 0; i < 120; ++i) {
            const int row = ui().ListInsertRow(kList);
            const std::string price = std::to_string(10000 + i * 750) + ".99";
            const std::string cells[] = {
                std::to_string(i + 1),
                "10",
                std::to_string(40000000000LL + i),
                price,
                price,
                std::to_string(99999 - i),
                "2026-12-" + std::to_string(14 + i % 7) + " " + std::to_string(i % 24) + ":30:00",
                "http://item.taobao.com/item.htm?id=" + std::to_string(40000000000LL + i)};
            for (int c = 0; c < 8; ++c) ui().ListSetCell(kList, row, c, cells[c]);
        }
        ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
        static_cast<QAbstractButton*>(widget("单选框采集"))->click();
    }

    void analysePrices(bool tenBands) {
        window().tabs()->setCurrentIndex(2);  // laid out as the user sees it
        static_cast<QAbstractButton*>(widget(tenBands ? "单选框十等分" : "单选框五等分"))->click();
        OnAnalyseClicked(app->shell());
        ASSERT_TRUE(WaitFor([this] { return app->shell().priceBandRuns.load() == 0; }, 30000));
    }

    // The summary box shows every line at once, from the first, and each line whole.
    void expectSummaryInView(int lines) {
        auto* box = widget<QPlainTextEdit>("编辑框数据展示");
        EXPECT_TRUE(box->document()->firstBlock().text().trimmed().startsWith(QStringLiteral("图形1")));
        EXPECT_EQ(box->verticalScrollBar()->value(), 0);
        int shown = 0;
        for (QTextBlock b = box->document()->firstBlock(); b.isValid(); b = b.next()) {
            if (b.text().isEmpty()) continue;
            ++shown;
            QTextCursor at(b);
            at.movePosition(QTextCursor::EndOfBlock);
            const QRect r = box->cursorRect(at);
            EXPECT_GE(r.top(), 0) << b.text().toStdString();
            EXPECT_LE(r.bottom(), box->viewport()->height()) << b.text().toStdString();
            EXPECT_LE(r.right(), box->viewport()->width()) << b.text().toStdString();
        }
        EXPECT_EQ(shown, lines);
    }

    // The bars and their value labels keep to the left of the summary box, which lies over the chart.
    void expectBarsClearOfSummary() {
        BarChart* chart = window().chart();
        QWidget* box = widget("编辑框数据展示");
        ASSERT_TRUE(box->isVisible());
        for (int bar = 0; bar < chart->barCount(); ++bar) {
            EXPECT_LT(chart->x() + chart->barRect(bar).right(), box->x()) << bar;
            EXPECT_LT(chart->x() + chart->valueRect(bar).right(), box->x()) << bar;
        }
    }

    // Headers and cells of a list each fit their column.
    static void expectListCellsFit(QTableView* list) {
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            const QString header = list->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_LE(list->horizontalHeader()->fontMetrics().horizontalAdvance(header) + 8,
                      list->columnWidth(c))
                << header.toStdString();
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QString text = list->model()->index(r, c).data().toString();
                EXPECT_LE(textWidth(list, text) + 8, list->columnWidth(c)) << text.toStdString();
            }
        }
    }

    // Each bar's label, as the chart shows it, fits the room of one bar.
    void expectBarLabelsFit(Ctl name = Ctl::柱状图控件1) {
        BarChart* chart = window().chart(name);
        const qreal room = chart->plotArea().width() / chart->barCount();
        const QFontMetricsF labels(chart->labelFont());
        for (int bar = 0; bar < chart->barCount(); ++bar) {
            ASSERT_FALSE(chart->label(bar).isEmpty());
            for (const QString& line : chart->labelLines(bar))
                EXPECT_LE(labels.horizontalAdvance(line), room) << chart->label(bar).toStdString();
        }
    }

    // Every caption and title of the window's own controls (or of those inside within), at the
    // texts they hold now.
    void expectCaptionsFit(QWidget* within = nullptr) {
        QList<QWidget*> controls = (within ? within : &window())->findChildren<QWidget*>();
        if (within) controls << within;
        for (QWidget* w : controls) {
            if (w->objectName().isEmpty() || !w->isVisibleTo(&window())) continue;
            const std::string name = w->objectName().toStdString();
            if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QSpinBox*>(w)) {
                EXPECT_LE(w->sizeHint().width(), w->width()) << name;
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                EXPECT_LE(textWidth(button, button->text()) + 8, button->width()) << name;
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->wordWrap())
                    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
                else
                    EXPECT_LE(textWidth(label, label->text().trimmed()), label->contentsRect().width())
                        << name;
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                EXPECT_LE(textWidth(group, group->title()) + 12, group->width()) << name;
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                EXPECT_LE(textWidth(edit, edit->text()) + 8, edit->width()) << name;
            }
        }
    }
};

}  // namespace

TEST_F(FitTest, EveryTextFitsItsControl) {
    fillWideRows();
    // Each band's line and the recommendation's two.
    analysePrices(false);
    expectSummaryInView(5 + 2);
    expectBarLabelsFit();
    expectBarsClearOfSummary();
    analysePrices(true);
    expectSummaryInView(10 + 2);
    expectBarLabelsFit();
    expectBarsClearOfSummary();

    // The whole week at once: the day row and all 24 hours, each cell whole.
    StartListingTimeAnalysis(app->shell());
    ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 30000));
    window().tabs()->setCurrentIndex(1);
    QTableView* table = window().listView(Ctl::超级列表框2);
    const int rows = table->model()->rowCount();
    ASSERT_EQ(rows, 25);
    EXPECT_LE(table->rowViewportPosition(rows - 1) + table->rowHeight(rows - 1), table->viewport()->height());
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        EXPECT_LE(table->columnViewportPosition(c) + table->columnWidth(c), table->viewport()->width()) << c;
        for (int r = 0; r < rows; ++r) {
            const QString text = table->model()->index(r, c).data().toString();
            EXPECT_LE(textWidth(table, text) + 4, table->columnWidth(c)) << text.toStdString();
        }
    }
    // The best slots' button sits after the tab's line; the ranked list shows its ten best at once.
    auto* line = widget<QLabel>("标签2");
    EXPECT_LT(line->x() + textWidth(line, line->text().trimmed()), widget("按钮最佳时段")->x());
    widget("窗口最佳时段")->show();
    QTableView* best = window().listView(Ctl::超级列表框3);
    ASSERT_GE(best->model()->rowCount(), 10);
    EXPECT_LE(best->rowViewportPosition(9) + best->rowHeight(9), best->viewport()->height());
    expectListCellsFit(best);

    // The result list's headers, and the widest cells of the columns sized for them.
    QTableView* list = window().listView(kList);
    for (int c = 0; c < 8; ++c) {
        const QString header = list->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_LE(list->horizontalHeader()->fontMetrics().horizontalAdvance(header) + 8, list->columnWidth(c))
            << header.toStdString();
    }

    // The status bar with the longest texts of its parts, each part inside the window.
    std::vector<int> skipped;
    for (int page = 1; page <= 10; ++page) skipped.push_back(page);
    ui().StatusSetText(Ctl::状态条1, kLatestVersionPart, Gbk("已是最新版"));
    ui().StatusSetText(Ctl::状态条1, kPagesPart, PagesCollectedText(10, skipped));
    for (const char* lookups : {"下架时间：8800/8800，补查 8800/8800", "新版搜索：下架时间未公开"}) {
        ui().StatusSetText(Ctl::状态条1, kProgressPart, Gbk(lookups));  // two collections; today's search
        QLabel* part = widget("状态条1")->findChildren<QLabel*>().at(5);
        EXPECT_LE(textWidth(part, part->text()), part->contentsRect().width()) << lookups;
    }
    for (QLabel* part : widget("状态条1")->findChildren<QLabel*>()) {
        EXPECT_LE(part->geometry().right(), window().width()) << part->text().toStdString();
        EXPECT_LE(textWidth(part, part->text()), part->contentsRect().width()) << part->text().toStdString();
    }

    // The credit link inside the window, whole.
    auto* credit = widget<QTextBrowser>("超文本浏览框1");
    EXPECT_LE(credit->x() + credit->document()->idealWidth(), window().width());
    const QString page = QString::fromStdString(app->shell().endpoints.releasePage);
    EXPECT_TRUE(credit->toHtml().contains(QStringLiteral("href=\"%1\"").arg(page)))
        << credit->toHtml().toStdString();
    emit credit->anchorClicked(QUrl(page));
    EXPECT_EQ(responder.openedUrls(),
              std::vector<std::string>{page.toStdString()});  // the program's own page

    // The collection's push-back texts: a pause, a wait, a stop after pages given up, a history that
    // did not keep all of a collection (beside its summary).
    for (const std::string& text :
         {PushBackText(PushBack::LoginWall) + Gbk("，采集停在第10页"),
          Gbk("访问太频繁，60秒后继续采集第10页"),
          PushBackText(PushBack::Unavailable) + Gbk("，60秒后继续采集第10页"), StoppedText({1, 2}, 4, 10),
          PagesCollectedText(10, {}) + Gbk("已停止 ") + HistoryNote({true, 40, StoreTrouble::Busy}),
          PagesCollectedText(10, {7}) + " " + HistoryNote({true, 40, StoreTrouble::NotWritable}),
          PagesCollectedText(10, {}) + " " + HistoryNote({true, 0, StoreTrouble::Busy, 1, true}),
          // A collection that ended by itself.
          PushBackText(PushBack::Unavailable) + Gbk("，已停止采集：前9页已采集！第8、9页多次采集失败"),
          Gbk("新版搜索拒绝了签名，已停止采集：") + PagesCollectedText(9, {})}) {
        ui().StatusSetText(Ctl::状态条1, kPagesPart, text);
        QLabel* part = widget("状态条1")->findChildren<QLabel*>().at(4);
        EXPECT_LE(textWidth(part, part->text()), part->contentsRect().width()) << part->text().toStdString();
    }

    // The single item query's longest answer.
    ui().WriteText(Ctl::编辑框上下架时间,
                   ItemTimeText("starts=1796083200000&ends=1796688000000"));  // a Wednesday and a week after
    ui().WriteText(Ctl::编辑框商品网址,
                   "https://detail.tmall.com/item.htm?spm=a230r.1.14.6.2b1c4d&id=40000000000");
    window().tabs()->setCurrentIndex(3);  // the collection's settings, as shown
    expectCaptionsFit(widget("分组框9"));
}

TEST_F(FitTest, TheHistoryTabsTextsFit) {
    window().tabs()->setCurrentIndex(4);
    ShowHistory(app->shell());
    QTableView* kept = window().listView(Ctl::超级列表框4);
    ASSERT_EQ(kept->model()->rowCount(), 10);
    expectListCellsFit(kept);
    kept->selectionModel()->select(kept->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    kept->selectionModel()->select(kept->model()->index(9, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    CompareKeptCollections(app->shell());
    QTableView* comparison = window().listView(Ctl::超级列表框5);
    ASSERT_GT(comparison->model()->rowCount(), 440);
    expectListCellsFit(comparison);
    kept->selectRow(0);
    static_cast<QAbstractButton*>(widget("单选框趋势付款"))->click();
    ShowTrend(app->shell());
    ASSERT_EQ(window().chart(Ctl::柱状图控件2)->barCount(), 10);
    expectBarLabelsFit(Ctl::柱状图控件2);
    // The size label with its longest texts.
    for (bool failing : {false, true}) {
        ui().WriteText(Ctl::标签历史大小, HistorySizeText(1000, 1023 * 1024 * 1024, failing));
        expectCaptionsFit();
    }
    ui().WriteText(Ctl::标签历史大小, ReadOnlyHistoryText(1000));
    expectCaptionsFit();
}

TEST_F(FitTest, TheWatchTabsTextsFit) {
    window().tabs()->setCurrentIndex(kWatchPage);
    // The spin boxes at their widest values, the keyword at its longest that a box shows whole.
    for (auto [spin, value] : {std::pair{"调节器监控页数", 10},
                               {"调节器监控时", 23},
                               {"调节器监控间隔", 24},
                               {"调节器降价阈值", 90}})
        widget<QSpinBox>(spin)->setValue(value);
    ui().WriteText(Ctl::编辑框监控关键词, Gbk("连衣裙女夏季新款"));
    // A followed item's row with its longest texts.
    Sighting before{1, "2026-12-14 09:00:00", Gbk("连衣裙"), "99999.00", "12345"};
    Sighting after{2, "2026-12-15 09:00:00", Gbk("连衣裙"), "10000.00", "123456"};
    std::vector<Sighting> sightings(999, before);
    sightings.push_back(after);
    ui().ListAppendRows(Ctl::超级列表框7, 1);
    ui().ListSetRows(Ctl::超级列表框7, 0, {FollowedRow("673076000001", sightings)});
    expectListCellsFit(window().listView(Ctl::超级列表框7));
    // Its trend over the ten sightings drawn at most, each bar's date and time whole.
    std::vector<Bar> bars;
    for (int day = 10; day < 20; ++day)
        bars.push_back({"2026-12-" + std::to_string(day) + " 23:59:00", 99999, "hint"});
    DrawBars(ui(), Ctl::柱状图控件3, Gbk("促销价"), bars);
    expectBarLabelsFit(Ctl::柱状图控件3);
    // A notification longer than its line is cut short there, whole in its hint.
    const std::string news(40, 'x');
    ui().Notify(
        Gbk("监控关键词“连衣裙”（全网/人气）：新增12，消失12，改价30；促销价中位数591.62（+33.61）；") +
        news + news);
    EXPECT_TRUE(widget("标签监控通知")->toolTip().endsWith(QString::fromStdString(news + news)));
    expectCaptionsFit();
}
