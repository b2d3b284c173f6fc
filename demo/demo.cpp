// shopvane-demo: the window against the market simulator. With --tour DIR (or when there is no
// display) it walks a scripted visit of every tab, saves one screenshot per step into DIR (and one
// of the whole screen when there is a display) and exits 0 when everything went as expected.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRadioButton>
#include <QSystemTrayIcon>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/bar_chart.h"
#include "app/event_wait.h"
#include "app/list_model.h"
#include "app/main_window.h"
#include "app/qt_controls.h"
#include "app/scripted_responder.h"
#include "history/history_tab.h"
#include "history/watch.h"
#include "login/qr_login.h"
#include "sim/market_sim.h"
#include "text/datetime.h"
#include "text/text.h"
#include "tools/update_check.h"
#include "ui/secret_store.h"
#include "web/http_request.h"

using namespace shopvane;

namespace {

constexpr const char* kDefaultTourDir = "shopvane-tour";

struct Options {
    std::string tourDir;
    std::string market;
    bool tour = false;
    bool boxButtons = false;
    bool secretStore = false;
};

// The buttons of each kind of box the window asks with (OK; OK and cancel; yes and no; a login
// wall's with its scan), as the
// seller reads them, one box a line: what the Windows build's check reads, since Qt's own texts
// come from the translations shipped beside the program. 0 when every one is in Chinese.
int printBoxButtons(Application& app) {
    const struct {
        int buttons;
        QStringList expected;
    } kinds[] = {
        {kButtonsOk, {QStringLiteral("确定")}},
        {kButtonsOkCancel, {QStringLiteral("确定"), QStringLiteral("取消")}},
        {4, {QStringLiteral("是"), QStringLiteral("否")}},
        {kButtonsScanOkCancel, {QStringLiteral("扫码登录"), QStringLiteral("确定"), QStringLiteral("取消")}},
    };
    int wrong = 0;
    for (const auto& kind : kinds) {
        // Asked from a thread, as the collector asks: the box is the window's own, shown without
        // waiting, and closed here once read.
        std::atomic<bool> answered{false};
        std::thread asker([&] {
            app.controls().MessageBox(Gbk("按钮"), kind.buttons);
            answered = true;
        });
        QMessageBox* box = nullptr;
        ServeEventsUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
                return box != nullptr;
            },
            20000);
        QStringList texts;
        if (box) {
            // Without the keys a button's text names ("是(&Y)" reads 是).
            static const QRegularExpression key(QStringLiteral("\\(&?\\w\\)$|&"));
            for (QAbstractButton* button : box->buttons()) texts << button->text().remove(key);
            box->done(0);
        }
        ServeEventsUntil([&] { return answered.load(); }, 20000);
        asker.join();
        texts.sort();
        QStringList expected = kind.expected;
        expected.sort();
        wrong += texts != expected;
        std::printf("%s\n", texts.join(QLatin1Char(' ')).toUtf8().constData());
    }
    std::fflush(stdout);
    return wrong == 0 ? 0 : 1;
}

// The system's secret store as the program keeps a login in it: a secret written, read back and
// removed, each step on a line; what the Windows build's check reads. 0 when each step went right.
int checkSecretStore(Application& app) {
    SecretStore* store = app.shell().secrets;
    if (!store) return 1;
    std::atomic<bool> done{false};
    std::vector<std::string> lines;
    bool right = true;
    std::thread asker([&] {
        const std::string key = "check", secret = "cookie2=\x01secret; _nk_=tb%5Cu5E97";
        auto step = [&](const char* what, bool ok) {
            lines.push_back(std::string(what) + (ok ? ": ok" : ": failed"));
            right = right && ok;
        };
        step("written", store->Write(key, secret) == SecretStore::Result::Done);
        std::string back;
        step("read back", store->Read(key, back) == SecretStore::Result::Done && back == secret);
        step("removed", store->Remove(key) == SecretStore::Result::Done);
        step("gone", store->Read(key, back) == SecretStore::Result::NotFound);
        done = true;
    });
    ServeEventsUntil([&] { return done.load(); }, 60000);
    asker.join();
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return right ? 0 : 1;
}

// The tour's clock: the machine's, moved on by whole days as the tour lets them pass.
constexpr std::time_t kDaySeconds = 24 * 60 * 60;
// At namespace scope because the clock is handed over as a plain function pointer, which can carry
// no state. Atomic so that another thread may read the time while the tour moves it on.
std::atomic<std::time_t> g_clockShift{0};
std::time_t shiftedClock() { return std::time(nullptr) + g_clockShift.load(); }

// A platform chosen through QT_QPA_PLATFORM counts as a display, whatever it names. So the answer
// turns true once main has put "offscreen" there, and main has to ask before it sets the variable.
// Whether there is a screen to photograph is a different question, which onRealDisplay puts to Qt.
bool hasDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

// The scripted visit: each step acts on the window, then a screenshot is saved.
class Tour {
public:
    // external: the marketplace is another host's (--market), which the tour can only ask.
    Tour(Application& app, ScriptedResponder& responder, sim::MarketSim& market, QString dir, bool external)
        : m_app(app), m_responder(responder), m_market(market), m_dir(std::move(dir)), m_external(external) {}

    int run() {
        MainWindow& w = m_app.window();
        Controls& ui = m_app.controls();
        step("01-start", [&] {
            expect(w.tabs()->currentIndex() == 0, "the window opens on tab 1");
            // The marketplace's release page says which version is the newest (the simulator 1.1).
            // A newer one is shown and offered (declined); the version is written before the offer
            // is asked for, so the tour waits for the offer itself.
            const std::string newest = ReleaseVersion(HttpRequest(m_app.shell().endpoints.releasePage));
            if (TextToNumber(newest) - TextToNumber(ui.StatusGetText(Ctl::状态条1, kOwnVersionPart)) >
                kTolerance) {
                awaitBox("最新版已发布，是否更新", 30000);
                expect(ui.StatusGetText(Ctl::状态条1, kLatestVersionPart) == newest,
                       "the status bar shows the newest version");
            } else {
                ServeEventsUntil([&] { return !ui.StatusGetText(Ctl::状态条1, kLatestVersionPart).empty(); },
                                 30000);
                expect(ui.StatusGetText(Ctl::状态条1, kLatestVersionPart) == Gbk("已是最新版"),
                       "the status bar says 已是最新版");
            }
            if (onRealDisplay()) expectFramedAndCentred();
        });
        if (m_external && wantsLogin())
            step("01a-login", [&] {
                // That marketplace answers only a login: the tour logs in by scanning before it
                // collects, and waits for the host to report the scan and confirm it by itself.
                scanLogin("01a-qr-window");
            });
        step("02-listing-time-refused", [&] {
            clickTab(1);
            expectBox("晕，你都没采集下架时间哇");
            expect(w.tabs()->currentIndex() == 1, "tab 2 is shown after the message");
        });
        step("03-pricing-refused", [&] {
            clickTab(2);
            expectBox("晕，数据你采集完了么？");
            expect(w.tabs()->currentIndex() == 2, "tab 3 is shown after the message");
        });
        step("04-collected", [&] {
            clickTab(0);
            typeChinese(controlNamed("编辑框1"), QStringLiteral("连衣裙"));
            static_cast<QSlider*>(controlNamed("滑块条1"))->setValue(3);
            expect(ui.ReadText(Ctl::透明标签_显示数) ==
                       "\xC7\xB0"
                       "3"
                       "\xD2\xB3",
                   "the slider label reads 前3页");
            static_cast<QAbstractButton*>(controlNamed("单选框采集"))->click();
            QTest::mouseClick(controlNamed("按钮采集"), Qt::LeftButton);
            awaitBox("数据采集完毕!", 180000);
            const bool done = ServeEventsUntil(
                [&] { return ui.ReadText(Ctl::标签是否结束) == "\xD2\xD1\xBD\xE1\xCA\xF8"; }, 5000);
            expect(done, "the collection ends with 已结束");
            expect(ui.ListRowCount(Ctl::超级列表框1) == 136, "136 rows for 3 pages");
            int timed = 0;
            for (int row = 0; row < ui.ListRowCount(Ctl::超级列表框1); ++row)
                timed += !ui.ListGetCell(Ctl::超级列表框1, row, kDelistingColumn).empty();
            std::printf("tour: collected %d rows, %d with a delisting time or an error text\n",
                        ui.ListRowCount(Ctl::超级列表框1), timed);
            expect(collectButton()->text() == QStringLiteral("采集"), "the collect button reads 采集 again");
        });
        step("05-sorted", [&] {
            QTest::mouseClick(w.listView(Ctl::超级列表框1)->horizontalHeader()->viewport(), Qt::LeftButton,
                              {}, headerPoint(kPriceColumn));
            const double first = TextToNumber(ui.ListGetCell(Ctl::超级列表框1, 0, kPriceColumn));
            const double last = TextToNumber(
                ui.ListGetCell(Ctl::超级列表框1, ui.ListRowCount(Ctl::超级列表框1) - 1, kPriceColumn));
            expect(first <= last, "a click on 促销价 sorts the list by price, ascending");
            // The list in each type the dialog offers.
            const struct {
                const char* name;
                FileType type;
                const char* start;
            } exports[] = {{"export.csv", FileType::CsvGbk, "\xD0\xF2"},  // 序 in GBK
                           {"export-utf8.csv", FileType::CsvUtf8, "\xEF\xBB\xBF"},
                           {"export.xlsx", FileType::Workbook, "PK"}};
            for (const auto& e : exports) {
                const QString file = QDir(m_dir).filePath(QString::fromUtf8(e.name));
                m_responder.queuePath(file.toStdString(), e.type);
                QTest::mouseClick(controlNamed("按钮导出"), Qt::LeftButton);
                expect(QFileInfo(file).size() > 1000 && startsWith(file, e.start),
                       (std::string("the list is exported as ") + e.name).c_str());
            }
        });
        step("06-listing-time", [&] {
            clickTab(1);
            ServeEventsUntil([&] { return m_app.shell().listingTimeRuns.load() == 0; }, 30000);
            expect(w.tabs()->currentIndex() == 1, "tab 2 is shown");
            expect(!ui.ListGetCell(Ctl::超级列表框2, 0, 1).empty(), "the time table has its day labels");
            int marks = 0;
            for (int row = 1; row <= 24; ++row)
                for (int column = 1; column <= 7; ++column)
                    marks += !w.listModel(Ctl::超级列表框2)->cellMark(row, column).isEmpty();
            expect(marks == 10, "the ten best slots are marked on the table");
        });
        step("07-best-slots", [&] {
            QTest::mouseClick(controlNamed("按钮最佳时段"), Qt::LeftButton);
            QWidget* ranked = controlNamed("窗口最佳时段");
            expect(ranked->isVisible(), "the ranked slots open from tab 2");
            expect(ui.ListRowCount(Ctl::超级列表框3) >= 10 && ui.ListGetCell(Ctl::超级列表框3, 0, 0) == "1",
                   "the ranked list starts with the best slot");
            const QString csv = QDir(m_dir).filePath(QStringLiteral("slots.csv"));
            m_responder.queuePath(csv.toStdString());
            QTest::mouseClick(controlNamed("按钮时段导出"), Qt::LeftButton);
            expect(lineCount(csv) == 1 + 168, "the slot table is exported, all 168 slots");
            const QString book = QDir(m_dir).filePath(QStringLiteral("slots.xlsx"));
            m_responder.queuePath(book.toStdString(), FileType::Workbook);
            QTest::mouseClick(controlNamed("按钮时段导出"), Qt::LeftButton);
            expect(startsWith(book, "PK"), "the slot table is exported as a workbook");
            saveShot(ranked, "07-best-slots-window");
        });
        step("08-pricing", [&] {
            controlNamed("窗口最佳时段")->close();
            clickTab(2);
            ServeEventsUntil([&] { return m_app.shell().priceBandRuns.load() == 0; }, 30000);
            expect(w.tabs()->currentIndex() == 2, "tab 3 is shown");
            expect(ui.ReadText(Ctl::编辑框数据展示)
                           .find("\xCD\xBC\xD0\xCE"
                                 "5") != std::string::npos,
                   "five summary lines");
        });
        step("09-pricing-ten-bands", [&] {
            static_cast<QAbstractButton*>(controlNamed("单选框十等分"))->click();
            QTest::mouseClick(controlNamed("按钮定价分析"), Qt::LeftButton);
            ServeEventsUntil([&] { return m_app.shell().priceBandRuns.load() == 0; }, 30000);
            expect(w.chart()->barCount() == 10, "ten bars");
            int marked = 0;
            for (int bar = 0; bar < 10; ++bar) marked += w.chart()->marked(bar);
            expect(marked == 1, "the recommended band's bar is marked");
            expect(ui.ReadText(Ctl::编辑框数据展示).find(Gbk("推荐价格区间：")) != std::string::npos,
                   "the summary box names the recommended band");
            const QString csv = QDir(m_dir).filePath(QStringLiteral("bands.csv"));
            m_responder.queuePath(csv.toStdString());
            QTest::mouseClick(controlNamed("按钮区间导出"), Qt::LeftButton);
            expect(lineCount(csv) == 1 + 10, "the band table is exported, one line per band");
        });
        step("10-tools", [&] {
            clickTab(3);
            expect(w.tabs()->currentIndex() == 3, "tab 4 is shown");
            const std::string address = ui.ListGetCell(Ctl::超级列表框1, 0, kAddressColumn);
            ui.WriteText(Ctl::编辑框商品网址, address);
            QTest::mouseClick(controlNamed("按钮时间查询"), Qt::LeftButton);
            const std::string result = ui.ReadText(Ctl::编辑框上下架时间);
            expect(result.starts_with("\xCF\xC2\xBC\xDC\xCA\xB1\xBC\xE4\xA3\xBA"),
                   "the item's times are shown");  // 下架时间：
        });
        step("11-collected-again", [&] {
            // A day later, as a seller collects the keyword again.
            g_clockShift = kDaySeconds;
            SetClockForTesting(&shiftedClock);
            clickTab(0);
            QTest::mouseClick(controlNamed("按钮清空"), Qt::LeftButton);
            QTest::mouseClick(controlNamed("按钮采集"), Qt::LeftButton);
            awaitBox("数据采集完毕!", 180000);
            expect(ui.ListRowCount(Ctl::超级列表框1) == 136, "the keyword collected again");
        });
        step("12-history", [&] {
            clickTab(4);
            expect(w.tabs()->currentIndex() == 4, "tab 5 is shown");
            expect(ui.ListRowCount(Ctl::超级列表框4) == 2, "both collections are kept");
            expect(ui.ListGetCell(Ctl::超级列表框4, 0, 6) == Gbk("已完成") &&
                       ui.ListGetCell(Ctl::超级列表框4, 0, 3) == "136",
                   "the newest first, finished, with its 136 rows");
        });
        step("13-comparison", [&] {
            QTableView* kept = w.listView(Ctl::超级列表框4);
            kept->selectAll();
            QTest::mouseClick(controlNamed("按钮历史对比"), Qt::LeftButton);
            int added = 0, gone = 0, repriced = 0;
            for (int row = 0; row < ui.ListRowCount(Ctl::超级列表框5); ++row) {
                const std::string change = ui.ListGetCell(Ctl::超级列表框5, row, kCompareChange);
                added += change == Gbk("新增");
                gone += change == Gbk("消失");
                repriced += change == Gbk("改价");
            }
            std::printf("tour: comparison: %d new, %d gone, %d with a new price\n", added, gone, repriced);
            expect(added > 0 && gone > 0 && repriced > 0,
                   "the comparison finds new, gone and repriced items");
            const QString csv = QDir(m_dir).filePath(QStringLiteral("comparison.csv"));
            m_responder.queuePath(csv.toStdString());
            QTest::mouseClick(controlNamed("按钮对比导出"), Qt::LeftButton);
            expect(lineCount(csv) == 1 + ui.ListRowCount(Ctl::超级列表框5), "the comparison is exported");
        });
        step("14-trend", [&] {
            w.listView(Ctl::超级列表框4)->selectRow(0);
            static_cast<QAbstractButton*>(controlNamed("单选框趋势付款"))->click();
            QTest::mouseClick(controlNamed("按钮历史趋势"), Qt::LeftButton);
            BarChart* trend = w.chart(Ctl::柱状图控件2);
            expect(trend->barCount() == 2 && trend->value(0) > 0 && trend->value(1) > 0,
                   "the trend shows the paid count of both collections");
        });
        step("15-opened", [&] {
            w.listView(Ctl::超级列表框4)->selectRow(1);
            QTest::mouseClick(controlNamed("按钮历史打开"), Qt::LeftButton);
            expect(ui.ListRowCount(Ctl::超级列表框1) == 136, "the older collection is back in the list");
            clickTab(0);
        });
        QMessageBox* pauseBox = nullptr;
        step("16-paused", [&] {
            // The marketplace wants a login after two pages: the collection stops at page 3 and
            // says what to do, in a box the seller answers.
            m_market.setPushBack({.loginAfter = 2});
            clickTab(0);
            QTest::mouseClick(controlNamed("按钮清空"), Qt::LeftButton);
            static_cast<QAbstractButton*>(controlNamed("单选框不采集"))->click();
            m_responder.setShowBoxes(true);
            QTest::mouseClick(controlNamed("按钮采集"), Qt::LeftButton);
            ServeEventsUntil([&] { return (pauseBox = shownBox()) != nullptr; }, 30000);
            expect(pauseBox && pauseBox->windowTitle() == QStringLiteral("采集暂停"),
                   "the collection pauses");
            expect(ui.StatusGetText(Ctl::状态条1, kPagesPart) == Gbk("需要登录淘宝，采集停在第3页"),
                   "the status bar says why");
            if (pauseBox) saveShot(pauseBox, "16-paused-box");
        });
        step("17-settings", [&] {
            // The seller logs in with a browser and pastes its cookie into the settings.
            clickTab(3);
            ui.WriteText(Ctl::编辑框Cookie, "cna=tour; " + m_market.loginCookie());
            expect(static_cast<QLineEdit*>(controlNamed("编辑框Cookie"))->echoMode() == QLineEdit::Password,
                   "the cookie is shown masked");
        });
        step("18-resumed", [&] {
            m_responder.setShowBoxes(false);
            if (pauseBox) pauseBox->button(QMessageBox::Ok)->click();
            awaitBox("数据采集完毕!", 60000);
            clickTab(0);
            expect(ui.ListRowCount(Ctl::超级列表框1) == 136 &&
                       !ui.ListGetCell(Ctl::超级列表框1, 135, kItemIdColumn).empty(),
                   "the collection went on from page 3 to its end");
            expect(ui.StatusGetText(Ctl::状态条1, kPagesPart) == Gbk("前3页已采集！"),
                   "all three pages collected");
            m_market.setPushBack({});
        });
        step("19-waiting", [&] {
            // The marketplace is down: every search answers 503. The collection waits within its
            // bounds, counting down, and the seller can stop it meanwhile.
            m_market.setPushBack({.refuseWith = 503});
            QTest::mouseClick(controlNamed("按钮清空"), Qt::LeftButton);
            QTest::mouseClick(collectButton(), Qt::LeftButton);
            const bool counting = ServeEventsUntil(
                [&] {
                    return ui.StatusGetText(Ctl::状态条1, kPagesPart)
                        .starts_with(Gbk("服务器暂时不可用，2秒后"));
                },
                30000);
            expect(counting, "the status bar counts down the wait for a server that is down");
            expect(collectButton()->text() == QStringLiteral("停止"), "the collect button reads 停止");
        });
        step("20-stopped", [&] {
            QTest::mouseClick(collectButton(), Qt::LeftButton);
            awaitBox("数据采集完毕!", 5000);
            expect(ui.StatusGetText(Ctl::状态条1, kPagesPart) == Gbk("已停止，第1至3页没有采集"),
                   "the status bar names the pages not collected");
            expect(collectButton()->text() == QStringLiteral("采集"), "a new collection can start");
            m_market.setPushBack({});
        });
        step("20a-qr-login", [&] {
            // Today's search answers only a seller who is logged in: he logs in by scanning the
            // code with the marketplace's phone app, which confirms it after a few polls.
            m_market.setLogin({.scanAfterPolls = 2, .confirmAfterPolls = 5, .todayNeedsLogin = true});
            clickTab(3);
            QTest::mouseClick(controlNamed("按钮扫码登录"), Qt::LeftButton);
            expect(
                ServeEventsUntil(
                    [&] { return ui.ReadText(Ctl::标签扫码状态) == Gbk("已扫码，请在手机上确认"); }, 30000),
                "the QR window tells the scan");
            saveShot(controlNamed("窗口扫码登录"), "20a-qr-window");
            expect(ServeEventsUntil(
                       [&] { return ui.ReadText(Ctl::标签登录状态).starts_with(Gbk("已登录：")); }, 60000),
                   "tab 4 names the seller logged in");
        });
        step("21-today", [&] {
            // Today's marketplace: the search page is an application shell, the items come from
            // the signed API, and no delisting time is told.
            m_market.setToday({.on = true});
            clickTab(0);
            QTest::mouseClick(controlNamed("按钮清空"), Qt::LeftButton);
            QTest::mouseClick(collectButton(), Qt::LeftButton);
            awaitBox("数据采集完毕!", 60000);
            expect(ui.StatusGetText(Ctl::状态条1, kPagesPart) == Gbk("前3页已采集！"),
                   "all three pages collected");
            expect(ui.StatusGetText(Ctl::状态条1, kProgressPart) == Gbk("新版搜索：下架时间未公开"),
                   "the lookups' part names today's search, which tells no time");
            expect(ui.ListGetCell(Ctl::超级列表框1, 0, kDelistingColumn) == Gbk("未公开") &&
                       !ui.ListGetCell(Ctl::超级列表框1, 0, kSalesColumn).empty(),
                   "the rows hold prices and sales, and 未公开 for their times");
        });
        step("22-today-pricing", [&] {
            clickTab(2);
            ServeEventsUntil([&] { return m_app.shell().priceBandRuns.load() == 0; }, 30000);
            expect(ui.ReadText(Ctl::编辑框数据展示).find(Gbk("推荐价格区间：")) != std::string::npos,
                   "the price bands of today's rows name the recommended band");
        });
        step("23-today-listing-time-refused", [&] {
            clickTab(1);
            awaitBox("新版搜索不提供下架时间", 30000);
            m_market.setToday({});
        });
        step("24-watch-added", [&] {
            // The seller names a keyword to watch, at this hour of Beijing time each day.
            clickTab(kWatchPage);
            typeChinese(controlNamed("编辑框监控关键词"), QStringLiteral("连衣裙"));
            ui.WriteText(Ctl::调节器监控页数, "2");
            ui.WriteText(Ctl::调节器监控时, NumberToText(CurrentDateTime().hour));
            QTest::mouseClick(controlNamed("按钮监控添加"), Qt::LeftButton);
            expect(ui.ListRowCount(Ctl::超级列表框6) == 1 &&
                       ui.ListGetCell(Ctl::超级列表框6, 0, kWatchSchedule) ==
                           Gbk("每天") + NumberToText(CurrentDateTime().hour) + Gbk("点"),
                   "the watch is listed with its hour");
        });
        step("25-followed", [&] {
            // An item of the comparison followed from its menu.
            clickTab(kHistoryPage);
            QTableView* comparison = w.listView(Ctl::超级列表框5);
            comparison->selectRow(0);
            m_responder.queueMenuChoice(0);
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 10),
                                    comparison->viewport()->mapToGlobal(QPoint(20, 10)));
            QApplication::sendEvent(comparison->viewport(), &click);
            expect(
                ui.ListRowCount(Ctl::超级列表框7) == 1 && ui.ListGetCell(Ctl::超级列表框7, 0, kFollowedId) ==
                                                              ui.ListGetCell(Ctl::超级列表框5, 0, kCompareId),
                "the item is followed");
        });
        step("26-three-days-watched", [&] {
            // Three days pass on the program's clock: the keyword is collected each day by itself.
            // On the second the marketplace cannot be reached: that run is told as failed, and the
            // third is compared with the first.
            clickTab(kWatchPage);
            Watcher& watcher = *m_app.shell().watcher;
            const CollectorTuning usual = m_app.shell().tuning;
            for (int day = 1; day <= 3; ++day) {
                const qsizetype told = w.notifications().size();
                if (day == 2) {
                    m_market.setFaults(sim::Endpoint::Search, {.reset = 1});
                    m_app.shell().tuning.firstRetryPauseMs = 20;  // the tour does not wait out minutes
                    m_app.shell().tuning.maxRetryPauseMs = 80;
                }
                g_clockShift += kDaySeconds;
                ServeEventsUntil([&] { return w.notifications().size() > told && !watcher.Running(); },
                                 120000);
                if (day == 2) {
                    expect(
                        w.notifications().back().endsWith(QStringLiteral("采集失败：第1、2页多次采集失败")),
                        "the run that reached nothing is told as failed");
                    m_market.setFaults(sim::Endpoint::Search, {.latencyMs = 300});
                    m_app.shell().tuning = usual;
                }
            }
            expect(w.notifications().size() >= 3, "each watched run is told");
            w.listView(Ctl::超级列表框6)->selectRow(0);
            QTest::mouseClick(w.listView(Ctl::超级列表框6)->viewport(), Qt::LeftButton, {},
                              w.listView(Ctl::超级列表框6)
                                  ->visualRect(w.listModel(Ctl::超级列表框6)->index(0, 1))
                                  .center());
            const std::string summary = ui.ReadText(Ctl::编辑框监控摘要);
            std::printf("tour: last watched run: %s\n", GbkToUtf8(summary).c_str());
            expect(summary.find(Gbk("新增")) != std::string::npos, "the summary says what changed");
            expect(summary.find(Gbk("采集失败：")) != std::string::npos,
                   "the runs' list shows the failed day");
            expect(w.notifications().back().startsWith(QStringLiteral("监控关键词“连衣裙”（全网/人气）：")),
                   "the notification names the keyword");
        });
        step("27-followed-trend", [&] {
            static_cast<QAbstractButton*>(controlNamed("单选框关注付款"))->click();
            QTableView* followed = w.listView(Ctl::超级列表框7);
            QTest::mouseClick(followed->viewport(), Qt::LeftButton, {},
                              followed->visualRect(w.listModel(Ctl::超级列表框7)->index(0, 0)).center());
            expect(w.chart(Ctl::柱状图控件3)->barCount() >= 3,
                   "the followed item's paid count over its sightings");
        });
        step("28-watch-comparison", [&] {
            QTest::mouseClick(controlNamed("按钮监控对比"), Qt::LeftButton);
            expect(w.tabs()->currentIndex() == kHistoryPage && ui.ListRowCount(Ctl::超级列表框5) > 0,
                   "the last watched run's comparison opens in the history tab");
        });
        step("28a-login-lapsed", [&] {
            // The login's session ends while the seller is away: the next watched run finds it
            // lapsed with one check and says so, and the QR window is there when he is back.
            m_market.expireSession();
            m_market.setLogin({.scanAfterPolls = 1, .confirmAfterPolls = 3, .todayNeedsLogin = true});
            clickTab(kWatchPage);
            const qsizetype told = w.notifications().size();
            g_clockShift += kDaySeconds;
            ServeEventsUntil(
                [&] { return w.notifications().size() > told && !m_app.shell().watcher->Running(); }, 60000);
            expect(w.notifications().size() > told &&
                       w.notifications().back().endsWith(QStringLiteral("登录已过期，请扫码登录")),
                   "the watch tells the lapsed login");
            expect(ServeEventsUntil([&] { return controlNamed("窗口扫码登录")->isVisible(); }, 10000),
                   "the QR window is offered to the seller");
            saveShot(controlNamed("窗口扫码登录"), "28a-qr-again");
            expect(ServeEventsUntil(
                       [&] { return ui.ReadText(Ctl::标签登录状态).starts_with(Gbk("已登录：")); }, 60000),
                   "scanned again, the seller is logged in");
        });
        step("29-tray", [&] {
            clickTab(kWatchPage);
            auto* choice = static_cast<QCheckBox*>(controlNamed("选择框托盘"));
            if (!w.tray()) {
                expect(!choice->isEnabled(), "without a tray there is no tray to choose");
                return;
            }
            // Closed into the tray, the window hides and the watch goes on: a day later the
            // keyword is collected and told in the tray's message; the tray's "打开" brings it back.
            choice->click();
            ServeEventsUntil([&] { return w.tray()->isVisible(); }, 5000);
            w.close();
            expect(!w.isVisible() && w.tray()->isVisible() &&
                       w.notifications().back().startsWith(QStringLiteral("Shopvane 在系统托盘中继续监控")),
                   "the window went into the tray, and says so");
            const qsizetype told = w.notifications().size();
            g_clockShift += kDaySeconds;
            ServeEventsUntil(
                [&] { return w.notifications().size() > told && !m_app.shell().watcher->Running(); }, 120000);
            expect(w.notifications().size() > told, "the hidden window's watch went on and told");
            QTest::qWait(500);  // the tray's message on the screen
            saveScreen("29-tray-message");
            w.tray()->contextMenu()->actions().constFirst()->trigger();  // 打开
            ServeEventsUntil([&] { return w.isVisible(); }, 5000);
            expect(w.isVisible(), "the tray's 打开 shows the window again");
            choice->click();
        });
        std::printf("tour: %d steps, %d problems, screenshots in %s\n", m_steps, m_problems,
                    qPrintable(QDir(m_dir).absolutePath()));
        return m_problems == 0 ? 0 : 1;
    }

private:
    // The marketplace's user API wants a login to name the seller.
    bool wantsLogin() {
        std::string none;
        return CheckLogin(m_app.shell().endpoints, none).verdict == LoginCheck::Lapsed;
    }

    // Logs in by scanning from tab 4: the QR window tells the scan (its screenshot saved as shot),
    // and tab 4 names the seller.
    void scanLogin(const char* shot) {
        Controls& ui = m_app.controls();
        clickTab(3);
        QTest::mouseClick(controlNamed("按钮扫码登录"), Qt::LeftButton);
        expect(ServeEventsUntil(
                   [&] { return ui.ReadText(Ctl::标签扫码状态) == Gbk("已扫码，请在手机上确认"); }, 60000),
               "the QR window tells the scan");
        saveShot(controlNamed("窗口扫码登录"), shot);
        expect(ServeEventsUntil([&] { return ui.ReadText(Ctl::标签登录状态).starts_with(Gbk("已登录：")); },
                                120000),
               "tab 4 names the seller logged in");
    }

    // Looks a control up by its object name and gives null when there is none. The callers use the
    // result without a check, so the names here must match the ones the window sets.
    QWidget* controlNamed(const char* name) const {
        return m_app.window().findChild<QWidget*>(QString::fromUtf8(name));
    }
    QAbstractButton* collectButton() const { return static_cast<QAbstractButton*>(controlNamed("按钮采集")); }

    // Chinese arrives through the input method, as when a person types it.
    static void typeChinese(QWidget* widget, const QString& text) {
        widget->setFocus();
        // One commit event delivers the whole text at once, without key presses, for which these
        // characters have no keys.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(widget, &event);
    }

    QPoint headerPoint(int column) const {
        QHeaderView* header = m_app.window().listView(Ctl::超级列表框1)->horizontalHeader();
        // The middle of the heading, away from its edges, where a press would resize the column. A
        // section at 200 that is 80 wide gives x = 240. The viewport position already allows for
        // scrolling.
        return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2};
    }

    void clickTab(int index) {
        HeaderTabBar* bar = m_app.window().tabs()->bar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // The message box a background thread has open, if any.
    static QMessageBox* shownBox() {
        // The box is a window of its own, so it is among the top-level widgets. Hidden boxes are
        // passed over, and the first visible one is taken.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }

    static bool onRealDisplay() { return QGuiApplication::platformName() != QStringLiteral("offscreen"); }

    // As a user sees it on a display: the window manager's frame around the fixed size, the
    // window in the middle of the screen.
    void expectFramedAndCentred() {
        MainWindow& w = m_app.window();
        // The frame is added by the window manager some time after the window is shown; until then
        // both rectangles are the same. If it never comes, the height check below reports it.
        ServeEventsUntil([&] { return w.frameGeometry() != w.geometry(); }, 5000);
        expect(w.size() == QSize(MainWindow::kClientWidth, MainWindow::kClientHeight),
               "the window has its fixed size");
        expect(w.frameGeometry().height() > w.height(), "the window manager framed the window");
        const QPoint off = w.geometry().center() - w.screen()->availableGeometry().center();
        // manhattanLength adds the two distances: 12 across and 20 down make 32 and pass, 30 and
        // 15 make 45 and do not. The slack leaves room for the frame and for panels on the screen.
        expect(off.manhattanLength() <= 40, "the window is centred on the screen");
        std::printf("tour: window %dx%d framed %dx%d at %d,%d on a %dx%d screen\n", w.width(), w.height(),
                    w.frameGeometry().width(), w.frameGeometry().height(), w.frameGeometry().x(),
                    w.frameGeometry().y(), w.screen()->size().width(), w.screen()->size().height());
    }

    static bool startsWith(const QString& path, const char* start) {
        QFile file(path);
        // Eight bytes are enough for the markers used here, the longest of which has three. A file
        // that cannot be opened gives false.
        return file.open(QIODevice::ReadOnly) && file.read(8).startsWith(start);
    }

    // The lines of a file, 0 when there is none.
    static int lineCount(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        // Counts line ends, so a last line without one is not counted, and a line break inside a
        // quoted cell would count as a line.
        return static_cast<int>(file.readAll().count('\n'));
    }

    void saveShot(QWidget* widget, const char* name) {
        // Serves events for a moment, so that changes the step has just made are laid out and
        // painted before the picture is taken.
        QTest::qWait(50);
        const QString file = QDir(m_dir).filePath(QString::fromUtf8(name) + ".png");
        // grab renders the widget itself, so it works offscreen as well. A picture that cannot be
        // saved counts as a problem of the tour.
        if (!widget->grab().save(file)) expect(false, "screenshot saved");
    }

    void step(const char* name, const std::function<void()>& action) {
        // Runs the action before returning, which is why the steps may capture run's locals by
        // reference. The picture is taken even when an expectation failed, and shows the state
        // that failed it.
        action();
        saveShot(&m_app.window(), name);
        // On a display, the whole screen too: the frame, its icon and title, as a user sees them.
        if (onRealDisplay()) {
            QTest::qWait(150);
            saveScreen((std::string(name) + "-screen").c_str());
        }
        ++m_steps;
    }

    void saveScreen(const char* name) {
        // Checked here too, since step 29 calls this directly and not through step.
        if (!onRealDisplay()) return;
        const QString screen = QDir(m_dir).filePath(QString::fromUtf8(name) + ".png");
        if (!m_app.window().screen()->grabWindow(0).save(screen)) expect(false, "screen shot saved");
    }

    // Serves the window until the box with this text has been asked for since the last look.
    void awaitBox(const char* text, int timeoutMs) {
        ServeEventsUntil(
            [&] {
                // The list is fetched anew at each look, as boxes are added while events are
                // served. Those before m_boxesSeen belong to earlier steps: the same closing
                // message comes after several collections, and an old one must not end the wait.
                const auto boxes = m_responder.boxes();
                for (std::size_t i = m_boxesSeen; i < boxes.size(); ++i)
                    if (boxes[i].text == text) return true;
                return false;
            },
            timeoutMs);
        // Reports the box as missing when the time ran out, and marks what has been asked so far
        // as seen.
        expectBox(text);
    }

    // The box with this text was shown since the last look.
    void expectBox(const char* text) {
        const auto boxes = m_responder.boxes();
        bool shown = false;
        for (std::size_t i = m_boxesSeen; i < boxes.size(); ++i) shown |= boxes[i].text == text;
        expect(shown, (std::string("the message ") + text).c_str());
        // Moves past all boxes asked so far, not just the one that matched. With 2 seen and 4
        // asked, boxes 2 and 3 are looked at and then both are done with, so of two messages that
        // arrive together only one can be expected.
        m_boxesSeen = boxes.size();
    }

    // Does not stop the tour: the problem goes to stderr and into the count that decides the exit
    // code.
    void expect(bool ok, const char* what) {
        if (ok) return;
        ++m_problems;
        std::fprintf(stderr, "tour: expected: %s\n", what);
    }

    Application& m_app;
    ScriptedResponder& m_responder;
    sim::MarketSim& m_market;
    QString m_dir;
    const bool m_external;
    int m_steps = 0, m_problems = 0;
    // The index in the responder's list of the first box not yet looked at; it only grows.
    std::size_t m_boxesSeen = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tour" && i + 1 < argc) {
            options.tour = true;
            options.tourDir = argv[++i];
        } else if (arg == "--market" && i + 1 < argc) {
            options.market = argv[++i];
        } else if (arg == "--box-buttons") {
            options.boxButtons = true;
        } else if (arg == "--secret-store") {
            options.secretStore = true;
        } else {
            std::fprintf(
                stderr,
                "usage: shopvane-demo [--tour DIR] [--market URL] [--box-buttons] [--secret-store]\n");
            return 2;
        }
    }
    if (options.boxButtons) {
        if (!hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication qapp(argc, argv);
        PrepareApplication(qapp);
        Application app(Endpoints::OnHost("http://127.0.0.1:9"), true, "");
        return printBoxButtons(app);
    }
    if (options.secretStore) {
        if (!hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication qapp(argc, argv);
        PrepareApplication(qapp);
        const QString folder = QDir::temp().filePath(QStringLiteral("shopvane-secret-check"));
        Application app(Endpoints::OnHost("http://127.0.0.1:9"), true, folder.toStdString());
        const int status = checkSecretStore(app);
        QDir(folder).removeRecursively();
        return status;
    }
    if (!hasDisplay()) {
        options.tour = true;
        if (options.tourDir.empty()) options.tourDir = kDefaultTourDir;
        std::printf("demo: no display, so the tour runs offscreen into %s\n", options.tourDir.c_str());
    }
    // With a display the tour runs on it, window manager and all; without one, offscreen.
    if (options.tour && !hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");

    sim::MarketSim market(1);
    // A seller who collects a keyword again sees the market move: the history has something to compare.
    sim::PageQuirks quirks;
    quirks.movingMarket = true;
    market.setPageQuirks(quirks);
    if (options.tour) {
        // Both time services fail for every fourth item of the first page, so some delisting times
        // come from the item pages' own milliseconds, converted by the program.
        const auto items = market.searchItems(Utf8ToGbk("连衣裙"), false, false, 0);
        for (std::size_t j = 0; j < items.size(); j += 4) {
            market.planFaults(sim::Endpoint::TimeService1, items[j].nid,
                              {sim::Fault::Empty, sim::Fault::Empty});
            market.planFaults(sim::Endpoint::TimeService2, items[j].nid,
                              {sim::Fault::Status500, sim::Fault::Empty});
        }
    } else {
        // A person watching should see the pages and the lookups arrive, as on the real marketplace.
        for (std::size_t e = 0; e < sim::kEndpointCount; ++e) {
            const auto endpoint = static_cast<sim::Endpoint>(e);
            market.setFaults(endpoint, {.latencyMs = endpoint == sim::Endpoint::Search ? 300 : 60});
        }
    }
    Endpoints endpoints;
    if (options.market.empty()) {
        if (!market.start()) {
            std::fprintf(stderr, "demo: the market simulator could not start\n");
            return 1;
        }
        endpoints = market.endpoints();
        std::printf("demo: market simulator at %s\n", market.baseUrl().c_str());
    } else {
        endpoints = Endpoints::OnHost(options.market);
    }

    QApplication qapp(argc, argv);
    PrepareApplication(qapp);
    // Never the seller's own history: the tour's inside its folder, started anew each time; the
    // demo's in a folder of its own.
    QString historyFolder;
    if (options.tour) {
        historyFolder = QDir(QString::fromStdString(options.tourDir)).filePath(QStringLiteral("history"));
        QDir(historyFolder).removeRecursively();
    } else {
        historyFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                        QStringLiteral("/shopvane-demo");
    }
    Application app(endpoints, true, historyFolder.toStdString());
    ScriptedResponder responder;
    if (options.tour) {
        app.controls().setResponder(&responder);
        responder.queueAnswer(kResultCancel);  // the update offer comes first
        market.setVersion("1.1");
    }
    app.show();
    if (!options.tour) return qapp.exec();

    QDir().mkpath(QString::fromStdString(options.tourDir));
    if (!QTest::qWaitForWindowExposed(&app.window()))
        std::fprintf(stderr, "demo: the window was not exposed\n");
    return Tour(app, responder, market, QString::fromStdString(options.tourDir), !options.market.empty())
        .run();
}
