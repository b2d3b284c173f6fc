/*
 * Builds the program's fixed-size main window at absolute pixel positions and connects its widgets
 * to the functions that do the work. Widgets are made through add(), which files each in
 * m_controls under a Ctl name; control() and listView() find them again by that name, and the
 * casts rely on the type given at creation. The constructor lays out six tab pages, two dialogs
 * and then the tray, whose set-up reads check boxes of the sixth page. The handlers that need a
 * Shell are connected by wire(), to be called after construction, and most of them run inside a
 * guard that catches exceptions. Closing ends in closeEvent(), which either hides the window to
 * the tray or runs the close hook and accepts.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>

#include "analysis/listing_time.h"
#include "analysis/price_bands.h"
#include "app/application.h"
#include "app/bar_chart.h"
#include "app/list_model.h"
#include "collect/collector.h"
#include "collect/list_operations.h"
#include "collect/seller_collection.h"
#include "history/history_tab.h"
#include "history/watch.h"
#include "login/login_tab.h"
#include "platform/platform.h"
#include "text/datetime.h"
#include "text/text.h"
#include "tools/item_time_query.h"
#include "ui/controls.h"
#include "ui/shell.h"

namespace shopvane {
namespace {

// The fonts the window was drawn with, or their nearest equivalents: Noto CJK where it is
// installed (Linux), Windows' own Chinese fonts on Windows.
QFont songFont(int pixels) {
    // Qt tries the families in this order and takes the first one installed, so a preferred font
    // belongs further left. The size is in pixels, not points, because the texts must fit boxes
    // whose sizes are pixels too.
    QFont f;
    f.setFamilies({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("Microsoft YaHei UI")});
    f.setPixelSize(pixels);
    return f;
}

QFont heiFont(int pixels) {  // SimHei, Microsoft YaHei
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei UI")});
    f.setPixelSize(pixels);
    return f;
}

// The tab header covers this many pixels at the top of every page, so the controls on the pages
// start at y = 26 or lower.
constexpr int kTabHeaderHeight = 24;
constexpr int kSummaryFontPixels = 10;

// Passes a right click's context menu on and swallows the keyboard's: the menu key would open the
// menu at the mouse pointer, wherever that is.
class RightClickOnly : public QObject {
public:
    // The parent only owns the filter. It watches nothing until the caller installs it, and one
    // filter may be installed on several widgets, as wire() does with a list and its viewport.
    RightClickOnly(QObject* parent, std::function<void()> onRightClick)
        : QObject(parent), m_onRightClick(std::move(onRightClick)) {}

protected:
    // Returning true ends the event here, for the mouse as well as the keyboard, so the watched
    // widget's own context menu handling does not run. Other events return false and go on as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu) return false;
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) m_onRightClick();
        return true;
    }

private:
    std::function<void()> m_onRightClick;
};

// Answers a left click on the widget it watches.
class ClickFilter : public QObject {
public:
    // As with RightClickOnly, the parent owns the filter and the caller still has to install it.
    ClickFilter(QObject* parent, std::function<void()> onClick)
        : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    // Reacts to the release, not the press. The type is tested first because the cast to
    // QMouseEvent holds only for mouse events. A double click contains two releases and therefore
    // calls the handler twice.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        m_onClick();
        return true;
    }

private:
    std::function<void()> m_onClick;
};

// Draws a cell's mark (a rank) in a small badge at the cell's left, beside its centred text.
class MarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cell is painted in the ordinary way first, background and selection included; drawn
        // the other way round, the badge would be painted over.
        QStyledItemDelegate::paint(painter, option, index);
        const QString mark = index.data(ListModel::kMarkRole).toString();
        // A cell without a mark yields an empty string, also when the model returns an invalid
        // QVariant, and stays an ordinary cell.
        if (mark.isEmpty()) return;
        // The view uses the same painter for the cells that follow, so the font, pen, brush and
        // render hint set below have to be undone by restore().
        painter->save();
        QFont font = option.font;
        // The badge follows the row height: a cell 16 pixels high gets an 11-pixel font and a
        // badge 14 pixels high. The floor of 8 pixels keeps the size valid and legible in very low
        // rows.
        font.setPixelSize(std::max(8, option.rect.height() - 5));
        font.setBold(true);
        painter->setFont(font);
        // The 8 extra pixels leave 4 on each side of the centred text, which matches the corner
        // radius of 4.
        const int width = QFontMetrics(font).horizontalAdvance(mark) + 8;
        const QRect badge(option.rect.left() + 2, option.rect.top() + 1, width, option.rect.height() - 2);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x1F, 0x5F, 0xBF));
        painter->drawRoundedRect(badge, 4, 4);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, mark);
        painter->restore();
    }
};

// The box reaches past the window's right edge: its text must fit the part inside (103 pixels).
// The link goes to the program's own page, handed over by wire().
const char* const kCreditPage =
    "<html><body style='margin:0;font-size:11px'><a href='%1'>Shopvane</a> 官网</body></html>";

}  // namespace

// headerPressed goes out before QTabBar sees the press, so its receiver still finds the old page
// current. It is also sent for the tab already shown, where currentChanged would stay silent.
void HeaderTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // tabAt() gives -1 beside the tabs, hence the test before the signal.
        const int index = tabAt(event->position().toPoint());
        if (index >= 0) emit headerPressed(index);  // may show a modal box; the switch comes after
    }
    QTabBar::mousePressEvent(event);
}

// The bar leads and the stack follows: the connection below shows the page whose index equals the
// current tab's. Pages and tabs must therefore be added in pairs and in the same order, which
// addPage() sees to.
TabControl::TabControl(QWidget* parent)
    : QWidget(parent), m_bar(new HeaderTabBar(this)), m_pages(new QStackedWidget(this)) {
    m_bar->setDrawBase(false);
    // Tabs keep the width of their captions instead of stretching over the whole bar.
    m_bar->setExpanding(false);
    m_pages->setFrameShape(QFrame::StyledPanel);
    connect(m_bar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // The stack was created after the bar and would lie above it, hiding the header where the two
    // overlap.
    m_bar->raise();
}

// The new page is returned empty for the caller to fill. It starts without a parent; addWidget()
// hands it to the stack, which then owns it.
QWidget* TabControl::addPage(const QString& caption) {
    auto* page = new QWidget;
    // The page goes in before its tab because adding the first tab makes it current and emits
    // currentChanged(0); the stack must already have a page 0 by then.
    m_pages->addWidget(page);
    m_bar->addTab(caption);
    return page;
}

// Null for an index without a page.
QWidget* TabControl::page(int index) const { return m_pages->widget(index); }
int TabControl::currentIndex() const { return m_bar->currentIndex(); }
// Goes through the bar so that tab and page change together. It does not emit headerPressed, so
// switching by code does not start what a click on the header starts.
void TabControl::setCurrentIndex(int index) { m_bar->setCurrentIndex(index); }

// No layout manages the two children, so each resize places them by hand. The bar is inset by 2
// pixels on either side.
void TabControl::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(2, 0, width() - 4, kTabHeaderHeight);
    // The pages take the whole control; the header is drawn over their top edge.
    m_pages->setGeometry(0, 0, width(), height());
    m_bar->raise();
}

// The k...Part constants are used as indexes into m_parts, so the widget must have exactly as many
// labels as there are parts. A part added on one side alone stops the build here.
static_assert(StatusBar::kParts == kStatusPartCount);

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    // The pages' part ends where the lookups' progress begins, at the window's right edge.
    static constexpr int kWidths[kParts] = {65, 80, 65, 100, 415, 235};
    // The running left edge of the next part. The six widths put the parts at 0, 65, 145, 210, 310
    // and 725, and the last one ends at 960.
    int x = 0;
    for (int i = 0; i < kParts; ++i) {
        auto* part = new QLabel(this);
        part->setGeometry(x, 0, kWidths[i], 20);
        part->setFrameShape(QFrame::Panel);
        part->setFrameShadow(QFrame::Sunken);
        // A QLabel otherwise guesses the format; with plain text, a message that contains angle
        // brackets is shown as written.
        part->setTextFormat(Qt::PlainText);
        m_parts[static_cast<std::size_t>(i)] = part;
        x += kWidths[i];
    }
    m_parts[kOwnVersionTitlePart]->setText(QStringLiteral("当前版本："));
    m_parts[kOwnVersionPart]->setText(QStringLiteral("1.0"));
    m_parts[kLatestVersionTitlePart]->setText(QStringLiteral("最新版本："));
    m_parts[kPagesPart]->setText(QStringLiteral("Shopvane 卖家助手 · 采集、上下架时间与定价分析"));
}

QString StatusBar::text(int part) const {
    // An unknown part reads as empty, just as setText() ignores one, so callers need no range
    // check of their own.
    return part >= 0 && part < kParts ? m_parts[static_cast<std::size_t>(part)]->text() : QString();
}

void StatusBar::setText(int part, const QString& text) {
    if (part < 0 || part >= kParts) return;
    QLabel* label = m_parts[static_cast<std::size_t>(part)];
    label->setText(text);
    // A summary with a note beside it (pages given up, then the history's) may run past its part:
    // the pointer shows it whole.
    label->setToolTip(text);
}

// Makes a control, places it and registers it. Coordinates are relative to the parent, which owns
// the widget, so something inside a group box is measured from that box. The Ctl name becomes both
// the object name and the key in m_controls; using a name twice would leave the map pointing to
// the later widget alone.
template <typename W>
W* MainWindow::add(Ctl name, QWidget* parent, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromUtf8(ControlName(name)));
    widget->setGeometry(x, y, w, h);
    m_controls[name] = widget;
    return widget;
}

// The order of the steps matters. Siblings made later lie above earlier ones, and buildTray()
// looks up controls that buildTab6() has registered. The window can be shown after this, but its
// buttons get their handlers from wire().
MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QStringLiteral("ShopvaneV1.0          淘宝天猫卖家的选款、上下架与定价助手"));
    // Children are placed at fixed pixels with no layouts, so the window must not change size. The
    // flags below accordingly leave out a maximise button.
    setFixedSize(kClientWidth, kClientHeight);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);

    // The control begins 6 pixels left of the window, so its left frame edge lies outside the
    // visible part.
    m_tabs = add<TabControl>(Ctl::高级选择夹1, this, -6, 3, 967, 512);
    m_tabs->bar()->setFont(songFont(12));
    // The order of these calls fixes the tab indexes: wire() starts the listing time analysis for
    // index 1 and the price analysis for index 2, so a tab inserted earlier would shift both.
    buildTab1(m_tabs->addPage(QStringLiteral("  【1】数据采集  ")));
    buildTab2(m_tabs->addPage(QStringLiteral("  【2】上下架时间分析  ")));
    buildTab3(m_tabs->addPage(QStringLiteral("  【3】市场定价  ")));
    buildTab4(m_tabs->addPage(QStringLiteral("  【4】小工具合集  ")));
    buildTab5(m_tabs->addPage(QStringLiteral("  【5】历史记录  ")));
    buildTab6(m_tabs->addPage(QStringLiteral("  【6】监控  ")));
    m_tabs->setCurrentIndex(0);
    buildBestSlots();
    buildQrLogin();

    // The tab control reaches down to y = 515 and this bar starts at 503. Being made later, the
    // bar covers the lowest 12 pixels of the tabs.
    m_status = add<StatusBar>(Ctl::状态条1, this, 0, 503, kClientWidth, 20);
    auto* browser = add<QTextBrowser>(Ctl::超文本浏览框1, this, 857, -2, 130, 26);
    browser->document()->setDocumentMargin(2);
    // With its own link handling off, the browser merely reports a click through anchorClicked,
    // and wire() passes the address to the user interface's OpenUrl. Otherwise the small box would
    // try to load the page itself.
    browser->setOpenLinks(false);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setFrameShape(QFrame::NoFrame);
    auto* state = add<QLabel>(Ctl::标签是否结束, this, 752, -5, 56, 24);
    state->setText(QStringLiteral("还没开始"));
    state->hide();

    // wire() finds these actions by position: the first copies the address, the second follows the
    // item. An action put in front of them would receive the wrong handler.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QString::fromUtf8(ControlName(Ctl::菜单)));
    m_menu->addAction(QStringLiteral("复制链接"))->setObjectName(QStringLiteral("复制链接"));
    m_menu->addAction(QStringLiteral("关注该宝贝"))->setObjectName(QStringLiteral("关注该宝贝"));
    m_controls[Ctl::菜单] = m_menu;
    // A menu of its own for the comparison list, with following as its sole action; wire() takes
    // it as the first.
    m_compareMenu = new QMenu(this);
    m_compareMenu->setObjectName(QString::fromUtf8(ControlName(Ctl::菜单对比)));
    m_compareMenu->addAction(QStringLiteral("关注该宝贝"))->setObjectName(QStringLiteral("关注该宝贝"));
    m_controls[Ctl::菜单对比] = m_compareMenu;
    // Has to come after the tabs: it fetches two check boxes of the sixth page through control(),
    // which would return null before they exist.
    buildTray();

    // Escape takes the same way as the window's close button, so closeEvent() decides whether the
    // program hides in the tray or ends.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// The collection page: a row of option boxes above the result list. Radio buttons exclude each
// other among the children of one parent, which is why each either-or choice here sits in a group
// box of its own.
void MainWindow::buildTab1(QWidget* page) {
    auto* g4 = add<QGroupBox>(Ctl::分组框4, page, 15, 32, 424, 55);
    g4->setTitle(QStringLiteral("数据采集"));
    add<QLabel>(Ctl::透明标签1, g4, 8, 21, 48, 24)->setText(QStringLiteral("关键词："));
    add<QLineEdit>(Ctl::编辑框1, g4, 59, 21, 149, 24);
    add<QPushButton>(Ctl::按钮采集, g4, 217, 21, 64, 24)->setText(QStringLiteral("采集"));
    add<QPushButton>(Ctl::按钮清空, g4, 288, 22, 64, 24)->setText(QStringLiteral("清空"));
    add<QPushButton>(Ctl::按钮导出, g4, 359, 21, 56, 24)->setText(QStringLiteral("导出"));
    // The save dialog is made when it is shown; this placeholder only holds its name.
    add<QWidget>(Ctl::通用对话框1, g4, 0, -2, 56, 24)->hide();

    auto* g2 = add<QGroupBox>(Ctl::分组框2, page, 443, 32, 129, 55);
    g2->setTitle(QStringLiteral("数据来源"));
    add<QRadioButton>(Ctl::单选框全网, g2, 10, 18, 50, 24)->setText(QStringLiteral("全网"));
    add<QRadioButton>(Ctl::单选框天猫, g2, 69, 18, 50, 24)->setText(QStringLiteral("天猫"));
    // One button is set from the start; from then on the group keeps exactly one chosen, because a
    // click cannot switch the chosen one off. The groups below rely on the same.
    static_cast<QRadioButton*>(control(Ctl::单选框全网))->setChecked(true);

    auto* g3 = add<QGroupBox>(Ctl::分组框3, page, 577, 32, 127, 55);
    g3->setTitle(QStringLiteral("数据筛选"));
    add<QRadioButton>(Ctl::单选框人气, g3, 9, 19, 50, 24)->setText(QStringLiteral("人气"));
    add<QRadioButton>(Ctl::单选框销量, g3, 68, 22, 50, 16)->setText(QStringLiteral("销量"));
    static_cast<QRadioButton*>(control(Ctl::单选框人气))->setChecked(true);

    auto* g1 = add<QGroupBox>(Ctl::分组框1, page, 710, 32, 110, 55);
    g1->setTitle(QStringLiteral("数据个数"));
    // This text and the slider's starting value of 3 must agree by hand: the slider gets its
    // handler in wire(), so setting the value below does not update the label.
    add<QLabel>(Ctl::透明标签_显示数, g1, 32, 14, 40, 16)->setText(QStringLiteral("前3页"));
    // A child of the page, not of the group box it appears in, so its position counts from the
    // page: x = 712 lies just inside the box that starts at 710.
    auto* slider = add<QSlider>(Ctl::滑块条1, page, 712, 61, 101, 24);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(1, 10);
    slider->setValue(3);
    slider->setSingleStep(1);
    // A click beside the handle moves one page. The default step of 10 would jump from one end of
    // the range 1 to 10 to the other.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->raise();  // it lies over its group box

    auto* g5 = add<QGroupBox>(Ctl::分组框5, page, 825, 32, 136, 55);
    g5->setTitle(QStringLiteral("下架时间"));
    add<QRadioButton>(Ctl::单选框采集, g5, 12, 25, 50, 15)->setText(QStringLiteral("采集"));
    add<QRadioButton>(Ctl::单选框不采集, g5, 66, 24, 60, 16)->setText(QStringLiteral("不采集"));
    static_cast<QRadioButton*>(control(Ctl::单选框不采集))->setChecked(true);

    QStringList titles;
    for (int column = 0; column < kResultColumnCount; ++column)
        titles << QString::fromUtf8(ResultColumnTitle(column));
    // The window owns the model, as it does the other models; setModel() does not pass ownership
    // to a view.
    m_results = new ListModel(titles, std::vector<Qt::Alignment>(kResultColumnCount, Qt::AlignLeft), this);
    // Editing needs both this and the edit triggers below: the model names the column that may
    // change, the view says which action opens the editor.
    m_results->setEditableColumns({kNumberColumn});
    auto* list = add<QTableView>(Ctl::超级列表框1, page, 5, 93, 962, 413);
    list->setModel(m_results);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setShowGrid(true);
    // A click in a row that is already selected, or the edit key, opens the editor; a first click
    // only selects.
    list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(20);
    // Columns can be dragged, yet a header click reports the logical column, so the handler
    // connected in wire() receives the model's column wherever it is displayed.
    list->horizontalHeader()->setSectionsMovable(true);
    list->horizontalHeader()->setSectionsClickable(true);
    list->horizontalHeader()->setHighlightSections(false);
    // Ten widths, read by column index up to kResultColumnCount. A new result column needs a width
    // here as well, or the loop would read past the array.
    const int widths[] = {40, 40, 120, 80, 80, 120, 150, 300, 160, 80};
    for (int c = 0; c < kResultColumnCount; ++c) list->setColumnWidth(c, widths[c]);
}

// The page with the time table: one row per hour, one column per weekday, prepared here with its
// row titles and otherwise empty.
void MainWindow::buildTab2(QWidget* page) {
    auto* label = add<QLabel>(Ctl::标签2, page, 6, 26, 895, 25);
    label->setFont(heiFont(13));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // the text ends in a line break
    label->setText(QStringLiteral(
        "表格内的数据是你分析的这个/些关键词在特定时间段内，所有商家宝贝的付款数/收货数的总和。"
        "一句话：找到竞争程度低的的热卖时间段下架\r\n"));

    // Column 0 holds the hours and is left-aligned; the seven weekday columns are centred, which
    // leaves room at the left of a cell for the badge MarkDelegate draws.
    std::vector<Qt::Alignment> alignments(8, Qt::AlignHCenter);
    alignments[0] = Qt::AlignLeft;
    m_timeTable = new ListModel(
        {QStringLiteral("时间"), QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
         QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日")},
        alignments, this);
    // Row 0 is the title row within the table itself, since the view's own header is hidden. Cells
    // hold GBK, so the Chinese text is converted.
    m_timeTable->setCell(m_timeTable->insertRow(), 0, Gbk("时间段"));
    // Hour h stands in row h + 1: "0-1" in row 1, "23-24" in row 24. The digits and the hyphen are
    // the same bytes in GBK and need no conversion.
    for (int h = 0; h < 24; ++h)
        m_timeTable->setCell(m_timeTable->insertRow(), 0, std::to_string(h) + "-" + std::to_string(h + 1));
    auto* table = add<QTableView>(Ctl::超级列表框2, page, 8, 56, 894, 432);
    table->setModel(m_timeTable);
    // The day row and all 24 hours at once: 25 rows of 17 pixels in the 432-pixel box.
    table->setFont(heiFont(14));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Lowered before the row height is set, so that a style with a larger minimum does not stand
    // in the way of 17-pixel rows.
    table->verticalHeader()->setMinimumSectionSize(16);
    table->verticalHeader()->setDefaultSectionSize(17);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(true);
    // One column of 80 and seven of 115 make 885 pixels, which fits the 894-pixel box without
    // sideways scrolling.
    table->setColumnWidth(0, 80);
    for (int c = 1; c < 8; ++c) table->setColumnWidth(c, 115);
    // The table is given as parent because a view does not take ownership of its delegate.
    table->setItemDelegate(new MarkDelegate(table));

    // In the label's row, after its text.
    add<QPushButton>(Ctl::按钮最佳时段, page, 830, 28, 72, 22)->setText(QStringLiteral("最佳时段"));
}

// Makes a dialog that belongs to the main window: it is deleted with it and stays hidden until
// shown. It is registered like a control, so control() finds it too, but as a QWidget.
QDialog* MainWindow::addWindow(Ctl name, const QString& title, QSize size) {
    auto* window = new QDialog(this);
    window->setObjectName(QString::fromUtf8(ControlName(name)));
    window->setWindowTitle(title);
    window->setFixedSize(size);
    m_controls[name] = window;
    return window;
}

// The dialog with the ranked time slots. It is built once, and the button on the second page
// merely shows it, so its contents outlast closing it.
void MainWindow::buildBestSlots() {
    m_bestSlotsWindow = addWindow(Ctl::窗口最佳时段, QStringLiteral("最佳下架时段"), {600, 340});
    auto* note = add<QLabel>(Ctl::标签最佳时段, m_bestSlotsWindow, 10, 6, 580, 48);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    note->setText(QStringLiteral("还没有分析：点击【2】上下架时间分析。"));

    QStringList titles = {QStringLiteral("名次"),     QStringLiteral("星期"),   QStringLiteral("时段"),
                          QStringLiteral("下次日期"), QStringLiteral("宝贝数"), QStringLiteral("付款数合计"),
                          QStringLiteral("平均每件"), QStringLiteral("得分")};
    std::vector<Qt::Alignment> alignments(static_cast<std::size_t>(titles.size()), Qt::AlignRight);
    // Weekday, slot and date read as text and stand left; the other columns are numbers and keep
    // the right alignment given to all of them above.
    alignments[1] = alignments[2] = alignments[3] = Qt::AlignLeft;
    m_bestSlots = new ListModel(titles, alignments, this);
    // Its header and ten rows at once.
    auto* list = add<QTableView>(Ctl::超级列表框3, m_bestSlotsWindow, 10, 58, 580, 246);
    list->setModel(m_bestSlots);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(20);
    // With 22 pixels for the header and ten rows of 20, the list needs 222 of its 246 pixels.
    list->horizontalHeader()->setFixedHeight(22);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One width for each of the eight titles, 552 pixels together in a list 580 wide. Titles and
    // widths have to grow together.
    const int widths[] = {40, 56, 50, 130, 56, 80, 70, 70};
    for (int c = 0; c < titles.size(); ++c) list->setColumnWidth(c, widths[c]);
    add<QPushButton>(Ctl::按钮时段导出, m_bestSlotsWindow, 510, 310, 80, 24)->setText(QStringLiteral("导出"));
}

// The pricing page: filter and band choices above the chart, with a small text box lying over the
// chart.
void MainWindow::buildTab3(QWidget* page) {
    auto* g6 = add<QGroupBox>(Ctl::分组框6, page, 87, 27, 525, 48);
    g6->setTitle(QStringLiteral("数据筛选"));
    add<QRadioButton>(Ctl::单选框默认筛选, g6, 30, 22, 72, 16)->setText(QStringLiteral("默认筛选"));
    add<QRadioButton>(Ctl::单选框自定义筛选, g6, 114, 22, 86, 16)->setText(QStringLiteral("自定义筛选"));
    static_cast<QRadioButton*>(control(Ctl::单选框默认筛选))->setChecked(true);
    add<QLabel>(Ctl::透明标签2, g6, 213, 16, 36, 24)->setText(QStringLiteral("最低："));
    add<QLineEdit>(Ctl::编辑框最低, g6, 261, 16, 70, 24);
    add<QLabel>(Ctl::透明标签3, g6, 362, 16, 35, 24)->setText(QStringLiteral("最高："));
    add<QLineEdit>(Ctl::编辑框最高, g6, 410, 16, 70, 24);

    auto* g7 = add<QGroupBox>(Ctl::分组框7, page, 622, 28, 283, 48);
    g7->setTitle(QStringLiteral("数据分析"));
    add<QRadioButton>(Ctl::单选框五等分, g7, 15, 16, 56, 25)->setText(QStringLiteral("5等分"));
    add<QRadioButton>(Ctl::单选框十等分, g7, 80, 16, 56, 25)->setText(QStringLiteral("10等分"));
    static_cast<QRadioButton*>(control(Ctl::单选框五等分))->setChecked(true);
    add<QPushButton>(Ctl::按钮定价分析, g7, 171, 15, 67, 24)->setText(QStringLiteral("分析"));

    m_chart = add<BarChart>(Ctl::柱状图控件1, page, 16, 81, 942, 412);
    m_chart->setFont(songFont(12));
    // Shares the page with the chart and lies within the chart's rectangle, hence the raise() and
    // the keepClearOf() below.
    auto* summary = add<QPlainTextEdit>(Ctl::编辑框数据展示, page, 706, 106, 200, 80);
    summary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long line is cut at the edge instead of wrapping, so the number of lines, and with it the
    // height needed, does not depend on the contents.
    summary->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Five lines in 80 pixels and ten in 160, all at once: a font whose lines are 14 pixels apart.
    summary->setFont(heiFont(kSummaryFontPixels));
    summary->document()->setDocumentMargin(1);
    summary->raise();
    m_chart->keepClearOf(summary);

    add<QPushButton>(Ctl::按钮区间导出, page, 911, 44, 46, 24)->setText(QStringLiteral("导出"));
}

// The tools page: a query for one item's listing time, the collection settings and the login.
void MainWindow::buildTab4(QWidget* page) {
    auto* g8 = add<QGroupBox>(Ctl::分组框8, page, 9, 29, 955, 145);
    g8->setTitle(QStringLiteral("上下架时间查询"));
    auto* label4 = add<QLabel>(Ctl::透明标签4, g8, 13, 25, 110, 36);
    label4->setFont(heiFont(19));
    label4->setText(QStringLiteral("商品  网址："));
    add<QLineEdit>(Ctl::编辑框商品网址, g8, 131, 29, 690, 32)->setFont(songFont(16));
    auto* query = add<QPushButton>(Ctl::按钮时间查询, g8, 838, 29, 100, 32);
    query->setFont(heiFont(19));
    query->setText(QStringLiteral("点击查询"));
    auto* label5 = add<QLabel>(Ctl::透明标签5, g8, 16, 86, 110, 24);
    label5->setFont(heiFont(19));
    label5->setText(QStringLiteral("上下架时间："));
    // A line edit rather than a label, so that the result can be selected and copied.
    auto* result = add<QLineEdit>(Ctl::编辑框上下架时间, g8, 133, 78, 690, 32);
    result->setFont(heiFont(19));
    result->setAlignment(Qt::AlignCenter);
    auto* clear = add<QPushButton>(Ctl::按钮时间清空, g8, 839, 78, 100, 32);
    clear->setFont(heiFont(19));
    clear->setText(QStringLiteral("清空数据"));

    // What the marketplace asks of a collection: the seller's cookie (a login or a verification
    // done in a browser) and a pause between search pages. Kept only while the program runs.
    auto* g9 = add<QGroupBox>(Ctl::分组框9, page, 9, 182, 955, 70);
    g9->setTitle(QStringLiteral("采集设置"));
    auto* label6 = add<QLabel>(Ctl::透明标签6, g9, 13, 28, 110, 24);
    label6->setFont(heiFont(16));
    label6->setText(QStringLiteral("淘宝Cookie："));
    auto* cookie = add<QLineEdit>(Ctl::编辑框Cookie, g9, 131, 25, 560, 30);
    // Password mode hides the text on the screen and also keeps the field from copying it to the
    // clipboard.
    cookie->setEchoMode(QLineEdit::Password);  // it opens the seller's account
    cookie->setPlaceholderText(QStringLiteral("需要登录或验证时，从浏览器复制淘宝的Cookie粘贴到这里"));
    add<QPushButton>(Ctl::按钮Cookie清空, g9, 699, 25, 60, 30)->setText(QStringLiteral("清空"));
    auto* label7 = add<QLabel>(Ctl::透明标签7, g9, 772, 28, 104, 24);
    label7->setFont(heiFont(16));
    label7->setText(QStringLiteral("翻页间隔秒："));
    auto* gap = add<QSpinBox>(Ctl::调节器翻页间隔, g9, 880, 25, 60, 30);
    // Whole seconds; 0, the starting value, stands for no pause.
    gap->setRange(0, 60);
    gap->setValue(0);

    // The seller's login by scanning a QR code with the marketplace's phone app, the easier way in.
    auto* login = add<QGroupBox>(Ctl::分组框登录, page, 9, 260, 955, 70);
    login->setTitle(QStringLiteral("淘宝登录"));
    auto* loginState = add<QLabel>(Ctl::标签登录状态, login, 13, 28, 560, 24);
    loginState->setFont(heiFont(16));
    // The wording before any login is known; the label is registered so that it can be changed
    // later.
    loginState->setText(QStringLiteral("未登录"));
    auto* remember = add<QCheckBox>(Ctl::选择框记住登录, login, 585, 28, 104, 24);
    remember->setText(QStringLiteral("记住登录"));
    remember->setToolTip(
        QStringLiteral("把粘贴的Cookie也保存在系统的密码保管中，下次启动仍然有效（扫码登录总是保存）"));
    auto* scan = add<QPushButton>(Ctl::按钮扫码登录, login, 699, 25, 110, 30);
    scan->setFont(heiFont(16));
    scan->setText(QStringLiteral("扫码登录"));
    add<QPushButton>(Ctl::按钮退出登录, login, 830, 25, 110, 30)->setText(QStringLiteral("退出登录"));
}

// Builds the login dialog empty: a square for the code and a line for its state. The label's click
// is handled by a filter that wire() installs, as a QLabel has no click signal.
void MainWindow::buildQrLogin() {
    m_qrWindow = addWindow(Ctl::窗口扫码登录, QStringLiteral("扫码登录淘宝"), {320, 372});
    // Big enough to scan from a screen: 280 pixels with its quiet zone.
    auto* code = add<QLabel>(Ctl::图片二维码, m_qrWindow, 20, 14, 280, 280);
    code->setAlignment(Qt::AlignCenter);
    code->setCursor(Qt::PointingHandCursor);
    // A fixed white ground keeps the code's light parts light under a dark desktop theme as well;
    // scanners depend on that contrast.
    code->setStyleSheet(QStringLiteral("background: white;"));
    auto* state = add<QLabel>(Ctl::标签扫码状态, m_qrWindow, 10, 302, 300, 60);
    state->setWordWrap(true);
    state->setAlignment(Qt::AlignCenter);
    state->setFont(heiFont(16));
}

// Shared set-up for the read-only lists of the history and watch pages: whole rows are selected
// and cells cannot be edited. Widths go by column index; columns beyond the end of the list keep
// the view's default width.
QTableView* MainWindow::addTable(Ctl name, QWidget* parent, ListModel* model, QRect where,
                                 const std::vector<int>& widths, QAbstractItemView::SelectionMode selection) {
    auto* view = add<QTableView>(name, parent, where.x(), where.y(), where.width(), where.height());
    // Comes before the widths because the header has no columns to size until there is a model.
    view->setModel(model);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setHighlightSections(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(selection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (std::size_t c = 0; c < widths.size(); ++c) view->setColumnWidth(static_cast<int>(c), widths[c]);
    return view;
}

// The history page: kept collections on the left, a comparison of two of them at the upper right
// and the trend chart below it.
void MainWindow::buildTab5(QWidget* page) {
    add<QPushButton>(Ctl::按钮历史打开, page, 8, 28, 56, 24)->setText(QStringLiteral("打开"));
    add<QPushButton>(Ctl::按钮历史对比, page, 68, 28, 56, 24)->setText(QStringLiteral("对比"));
    add<QPushButton>(Ctl::按钮历史删除, page, 128, 28, 56, 24)->setText(QStringLiteral("删除"));
    add<QPushButton>(Ctl::按钮历史全部删除, page, 188, 28, 72, 24)->setText(QStringLiteral("全部删除"));
    auto* size = add<QLabel>(Ctl::标签历史大小, page, 268, 28, 212, 24);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const QStringList keptTitles = {
        QStringLiteral("编号"), QStringLiteral("关键词"), QStringLiteral("采集时间"), QStringLiteral("行数"),
        QStringLiteral("来源"), QStringLiteral("排序"),   QStringLiteral("状态")};
    std::vector<Qt::Alignment> keptAlignments(static_cast<std::size_t>(keptTitles.size()), Qt::AlignLeft);
    // The id and the row count are numbers and stand right.
    keptAlignments[0] = keptAlignments[3] = Qt::AlignRight;
    m_kept = new ListModel(keptTitles, keptAlignments, this);
    // Two chosen with Ctrl or Shift are compared with each other.
    addTable(Ctl::超级列表框4, page, m_kept, {8, 56, 472, 440}, {40, 104, 130, 44, 38, 38, 54},
             QAbstractItemView::ExtendedSelection);

    auto* note = add<QLabel>(Ctl::标签对比, page, 488, 28, 414, 24);
    note->setText(QStringLiteral("选中同一关键词的两次采集（或一次，与它的上一次）点击“对比”"));
    add<QPushButton>(Ctl::按钮对比导出, page, 906, 28, 52, 24)->setText(QStringLiteral("导出"));
    const QStringList compareTitles = {QStringLiteral("商品ID"),   QStringLiteral("变化"),
                                       QStringLiteral("原促销价"), QStringLiteral("新促销价"),
                                       QStringLiteral("原付款数"), QStringLiteral("新付款数"),
                                       QStringLiteral("每天增长"), QStringLiteral("商品网址")};
    std::vector<Qt::Alignment> compareAlignments(static_cast<std::size_t>(compareTitles.size()),
                                                 Qt::AlignRight);
    // Item id, kind of change and address are text; the five columns between them are prices,
    // counts and growth.
    compareAlignments[0] = compareAlignments[1] = compareAlignments[7] = Qt::AlignLeft;
    m_comparison = new ListModel(compareTitles, compareAlignments, this);
    // The columns add up to 764 pixels in a view 470 wide, so the address at the end is reached by
    // scrolling.
    auto* comparison = addTable(Ctl::超级列表框5, page, m_comparison, {488, 56, 470, 182},
                                {98, 36, 62, 62, 62, 62, 62, 320}, QAbstractItemView::SingleSelection);
    comparison->horizontalHeader()->setSectionsClickable(true);

    add<QPushButton>(Ctl::按钮历史趋势, page, 488, 244, 56, 24)->setText(QStringLiteral("趋势"));
    // These three are the radio buttons placed directly on this page, so they exclude each other
    // without a group box. Another one with the page as parent would join their group.
    add<QRadioButton>(Ctl::单选框趋势宝贝数, page, 556, 247, 70, 18)->setText(QStringLiteral("宝贝数"));
    add<QRadioButton>(Ctl::单选框趋势价格, page, 632, 247, 104, 18)->setText(QStringLiteral("促销价中位数"));
    add<QRadioButton>(Ctl::单选框趋势付款, page, 742, 247, 90, 18)->setText(QStringLiteral("付款数合计"));
    // Set before wire() connects the toggled signal, so this first choice does not call the trend
    // handler.
    static_cast<QRadioButton*>(control(Ctl::单选框趋势宝贝数))->setChecked(true);
    m_trend = add<BarChart>(Ctl::柱状图控件2, page, 488, 272, 470, 224);
    m_trend->setFont(songFont(11));
    m_trend->makeCompact();
    // Its own titles from the start, not the price bands' (the chart's default).
    m_trend->setXTitle(QStringLiteral("采集时间"));
    // Matches the measure chosen above; the two must be changed together.
    m_trend->setYTitle(QStringLiteral("宝贝数"));
}

// The watch page: a row of fields that describe a watch, the list of watches, a summary of the
// chosen one, and below them the followed items with their chart.
void MainWindow::buildTab6(QWidget* page) {
    add<QLabel>(Ctl::透明标签监控关键词, page, 8, 33, 50, 18)->setText(QStringLiteral("关键词："));
    add<QLineEdit>(Ctl::编辑框监控关键词, page, 58, 30, 132, 24);
    add<QCheckBox>(Ctl::选择框监控天猫, page, 196, 33, 76, 18)->setText(QStringLiteral("只看天猫"));
    add<QCheckBox>(Ctl::选择框监控销量, page, 274, 33, 88, 18)->setText(QStringLiteral("按销量排序"));
    // Makes a number field on this page. The range is set before the value, since a spin box
    // forces its value into the range it has at that moment.
    auto spin = [this, page](Ctl name, QRect where, int low, int high, int value, const QString& suffix) {
        auto* box = add<QSpinBox>(name, page, where.x(), where.y(), where.width(), where.height());
        box->setRange(low, high);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    add<QLabel>(Ctl::透明标签监控页数, page, 366, 33, 30, 18)->setText(QStringLiteral("采集"));
    // The same limits and start as the slider on the first page: 1 to 10 pages, beginning with 3.
    spin(Ctl::调节器监控页数, {396, 30, 56, 24}, 1, 10, 3, QStringLiteral("页"));
    add<QLabel>(Ctl::透明标签监控时间, page, 458, 33, 60, 18)->setText(QStringLiteral("北京时间"));
    spin(Ctl::调节器监控时, {518, 30, 56, 24}, 0, 23, 9, QStringLiteral("点"));
    add<QLabel>(Ctl::透明标签监控间隔, page, 578, 33, 16, 18)->setText(QStringLiteral("每"));
    // Repeats every 1 to 24 hours; the starting value of 24 amounts to once a day at the chosen
    // hour.
    spin(Ctl::调节器监控间隔, {594, 30, 68, 24}, 1, 24, 24, QStringLiteral("小时"));
    add<QPushButton>(Ctl::按钮监控添加, page, 668, 30, 52, 24)->setText(QStringLiteral("添加"));
    add<QPushButton>(Ctl::按钮监控修改, page, 724, 30, 52, 24)->setText(QStringLiteral("修改"));
    add<QPushButton>(Ctl::按钮监控删除, page, 780, 30, 52, 24)->setText(QStringLiteral("删除"));
    add<QPushButton>(Ctl::按钮监控开关, page, 836, 30, 60, 24)->setText(QStringLiteral("开/关"));

    // The order must match the column constants such as kWatchId and kWatchPages, which index the
    // alignments below.
    const QStringList watchTitles = {
        QStringLiteral("编号"), QStringLiteral("关键词"),   QStringLiteral("来源"),
        QStringLiteral("排序"), QStringLiteral("页数"),     QStringLiteral("时间"),
        QStringLiteral("开关"), QStringLiteral("上次采集"), QStringLiteral("上次结果")};
    std::vector<Qt::Alignment> watchAlignments(static_cast<std::size_t>(watchTitles.size()), Qt::AlignLeft);
    watchAlignments[kWatchId] = watchAlignments[kWatchPages] = Qt::AlignRight;
    m_watches = new ListModel(watchTitles, watchAlignments, this);
    // The last column is 1000 pixels wide, more than the whole view, so that a long result can be
    // read by scrolling.
    addTable(Ctl::超级列表框6, page, m_watches, {8, 60, 950, 148}, {40, 110, 40, 40, 40, 104, 40, 84, 1000},
             QAbstractItemView::SingleSelection);

    auto* summary = add<QPlainTextEdit>(Ctl::编辑框监控摘要, page, 8, 214, 560, 58);
    summary->setReadOnly(true);
    summary->setPlaceholderText(QStringLiteral("选中一个关键词，这里列出它近一个月的每次采集和变化"));
    add<QPushButton>(Ctl::按钮监控对比, page, 576, 214, 88, 24)->setText(QStringLiteral("打开对比"));
    add<QLabel>(Ctl::透明标签降价, page, 676, 217, 150, 18)
        ->setText(QStringLiteral("降价超过此幅度的先列出："));
    // A whole percentage from 1 to 90. The cast drops any fraction of the default, as the field
    // holds integers.
    spin(Ctl::调节器降价阈值, {828, 214, 68, 24}, 1, 90, static_cast<int>(kDefaultCutPercent),
         QStringLiteral("%"));
    add<QCheckBox>(Ctl::选择框托盘, page, 576, 248, 207, 20)
        ->setText(QStringLiteral("关闭窗口后在系统托盘中继续监控"));
    add<QCheckBox>(Ctl::选择框开机启动, page, 786, 248, 172, 20)
        ->setText(QStringLiteral("开机时启动并在托盘中监控"));
    auto* news = add<QLabel>(Ctl::标签监控通知, page, 8, 276, 950, 20);
    news->setText(QStringLiteral("最近通知：无"));

    add<QLabel>(Ctl::标签关注, page, 8, 302, 470, 20)
        ->setText(QStringLiteral("关注的宝贝（结果列表或对比列表中右键“关注该宝贝”）"));
    add<QPushButton>(Ctl::按钮取消关注, page, 492, 300, 76, 24)->setText(QStringLiteral("取消关注"));
    const QStringList followedTitles = {QStringLiteral("商品ID"),   QStringLiteral("促销价"),
                                        QStringLiteral("付款数"),   QStringLiteral("记录"),
                                        QStringLiteral("最后看到"), QStringLiteral("最近改价")};
    std::vector<Qt::Alignment> followedAlignments(static_cast<std::size_t>(followedTitles.size()),
                                                  Qt::AlignRight);
    followedAlignments[kFollowedId] = followedAlignments[kFollowedLastSeen] =
        followedAlignments[kFollowedChange] = Qt::AlignLeft;
    m_followed = new ListModel(followedTitles, followedAlignments, this);
    // The six widths total 554 pixels in a 560-pixel view.
    addTable(Ctl::超级列表框7, page, m_followed, {8, 328, 560, 168}, {92, 64, 56, 36, 74, 232},
             QAbstractItemView::SingleSelection);

    // Placed directly on the page like the trend choices of the history page, and exclusive for
    // the same reason.
    add<QRadioButton>(Ctl::单选框关注价格, page, 576, 303, 70, 18)->setText(QStringLiteral("促销价"));
    add<QRadioButton>(Ctl::单选框关注付款, page, 650, 303, 70, 18)->setText(QStringLiteral("付款数"));
    static_cast<QRadioButton*>(control(Ctl::单选框关注价格))->setChecked(true);
    m_followedTrend = add<BarChart>(Ctl::柱状图控件3, page, 576, 328, 382, 168);
    m_followedTrend->setFont(songFont(11));
    m_followedTrend->makeCompact();
    m_followedTrend->setXTitle(QStringLiteral("采集时间"));
    m_followedTrend->setYTitle(QStringLiteral("促销价"));
}

// Sets up the start-with-session box and, where the desktop has a tray, the icon and its menu. The
// icon is not shown here: ticking the tray box or a call to notify() does that.
void MainWindow::buildTray() {
    auto* autostart = static_cast<QCheckBox*>(control(Ctl::选择框开机启动));
    // The box takes the system's present setting, not a stored one. This happens before the
    // connection below, so reading the setting does not write it back.
    autostart->setChecked(platform::StartsWithSession());
    connect(autostart, &QCheckBox::toggled, this, [this, autostart](bool on) {
        if (platform::SetStartsWithSession(on, QCoreApplication::applicationFilePath().toStdString(),
                                           std::string(kStartInTrayArgument)))
            return;
        // The system kept its old setting, so the box goes back to it. Without the blocker, that
        // change would emit toggled and run this handler again with the opposite value.
        const QSignalBlocker quiet(autostart);
        autostart->setChecked(!on);
        notify(QStringLiteral("没能设置开机启动：系统拒绝了"));
    });
    // Leaving here means no icon is created: closesToTray() then answers false and notify() does
    // without a desktop message. The start-with-session box stays usable.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        auto* choice = static_cast<QCheckBox*>(control(Ctl::选择框托盘));
        choice->setEnabled(false);
        choice->setToolTip(QStringLiteral("这个桌面没有系统托盘：关闭窗口即退出程序"));
        autostart->setToolTip(QStringLiteral("这个桌面没有系统托盘：开机时启动后显示窗口"));
        return;
    }
    m_tray = new QSystemTrayIcon(windowIcon().isNull() ? QApplication::windowIcon() : windowIcon(), this);
    m_tray->setToolTip(QStringLiteral("Shopvane：监控中"));
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("打开")), &QAction::triggered, this, &MainWindow::comeForward);
    connect(menu->addAction(QStringLiteral("退出")), &QAction::triggered, this, [this] {
        // Must be set before close(): closeEvent() asks closesToTray(), and with the tray box
        // ticked the window would otherwise hide again instead of ending.
        m_quitting = true;
        close();
    });
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // Single and double clicks open the window. A right click arrives as another reason and is
        // left to the context menu.
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) comeForward();
    });
    connect(static_cast<QCheckBox*>(control(Ctl::选择框托盘)), &QCheckBox::toggled, m_tray,
            &QSystemTrayIcon::setVisible);
}

// showNormal() brings back a hidden window as well as a minimised one; the two calls after it put
// it in front and give it the keyboard.
void MainWindow::comeForward() {
    showNormal();
    raise();
    activateWindow();
}

// True when three things hold: the seller did not choose to quit from the tray menu, there is an
// icon to come back through, and its box is ticked. Hiding without an icon would leave no way
// back.
bool MainWindow::closesToTray() const {
    return !m_quitting && m_tray && static_cast<QCheckBox*>(control(Ctl::选择框托盘))->isChecked();
}

// Reports a message in several places: the list of notifications, the line on the watch page, the
// tray if there is one, and an alert when the window is not in front.
void MainWindow::notify(const QString& text) {
    m_notifications.append(text);
    // Keeps 11 characters from index 5 on. In a text laid out as year-month-day
    // hour:minute:second, that leaves month, day, hour and minute.
    const QString at = QString::fromStdString(DateTimeText(CurrentDateTime())).mid(5, 11);
    // One line: a long summary is cut short there, and stands whole in the line's hint.
    auto* line = static_cast<QLabel*>(control(Ctl::标签监控通知));
    // Both values go in with one call, so a message that itself contains %1 or %2 is not filled in
    // a second time.
    const QString full = QStringLiteral("最近通知（%1）：%2").arg(at, text);
    // Shortened to the label's present width with dots at the end, measured in the label's own
    // font.
    line->setText(line->fontMetrics().elidedText(full, Qt::ElideRight, line->contentsRect().width()));
    line->setToolTip(full);
    ++m_desktopAlerts;
    if (m_tray) {
        // Shown for the message when the seller keeps no icon there; it stays until he is back.
        m_tray->show();
        m_tray->showMessage(QStringLiteral("Shopvane 监控"), text);
    }
    if (!isActiveWindow()) QApplication::alert(this);
}

void MainWindow::changeEvent(QEvent* event) {
    // Back at the window: an icon shown only for a message goes again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_tray &&
        !static_cast<QCheckBox*>(control(Ctl::选择框托盘))->isChecked())
        m_tray->hide();
    QWidget::changeEvent(event);
}

// Every name other than the comparison menu's gives the result list's menu.
QMenu* MainWindow::menu(Ctl which) const { return which == Ctl::菜单对比 ? m_compareMenu : m_menu; }

// Null for a name that was not registered. Many callers cast the result without testing it, so a
// control must be made before it is looked up, and cast to the type it was made with.
QWidget* MainWindow::control(Ctl name) const {
    auto it = m_controls.find(name);
    return it == m_controls.end() ? nullptr : it->second;
}

// Ties each list's name to its model; a new list needs a case here, or listView() will not find it
// either.
ListModel* MainWindow::listModel(Ctl list) const {
    switch (list) {
        case Ctl::超级列表框1:
            return m_results;
        case Ctl::超级列表框2:
            return m_timeTable;
        case Ctl::超级列表框3:
            return m_bestSlots;
        case Ctl::超级列表框4:
            return m_kept;
        case Ctl::超级列表框5:
            return m_comparison;
        case Ctl::超级列表框6:
            return m_watches;
        case Ctl::超级列表框7:
            return m_followed;
        default:
            return nullptr;
    }
}

// Names other than the two trend charts' fall through to the price chart, so the result is not a
// test of whether a name is a chart.
BarChart* MainWindow::chart(Ctl chart) const {
    return chart == Ctl::柱状图控件2 ? m_trend : chart == Ctl::柱状图控件3 ? m_followedTrend : m_chart;
}

QTableView* MainWindow::listView(Ctl list) const {
    // Asking for the model first proves that the name belongs to a list, which makes the cast to
    // QTableView correct; other controls give null.
    return listModel(list) ? static_cast<QTableView*>(control(list)) : nullptr;
}

// Connects the controls to the program's functions. Call it once: a second call would connect
// everything twice. The lambdas keep a pointer to the shell, which must therefore live as long as
// the window can send signals.
void MainWindow::wire(Shell& shell) {
    Shell* s = &shell;
    // A handler's exception ends the handler with a box, never the program: Qt's event loop
    // cannot carry one.
    auto guard = [s](const std::function<void()>& handler) {
        RunGuarded(s->ui, handler, Gbk("操作没有完成："));
    };
    auto* browser = static_cast<QTextBrowser*>(control(Ctl::超文本浏览框1));
    // The address is escaped because it ends up inside an HTML attribute, where a quote would end
    // it and an ampersand would be read as an entity.
    browser->setHtml(QString::fromUtf8(kCreditPage)
                         .arg(QString::fromStdString(shell.endpoints.releasePage).toHtmlEscaped()));
    connect(browser, &QTextBrowser::anchorClicked, this,
            [s](const QUrl& url) { s->ui.OpenUrl(url.toString().toStdString()); });
    // Runs before the tab changes, as HeaderTabBar sends the signal ahead of the press. The
    // indexes follow the order of the addPage() calls; a tab not listed here simply switches.
    connect(m_tabs->bar(), &HeaderTabBar::headerPressed, this, [s, guard](int index) {
        // The analysis tabs answer a click on their header, also when already shown.
        guard([s, index] {
            if (index == 1) StartListingTimeAnalysis(*s);
            if (index == 2) StartPriceBandAnalysis(*s);
            if (index == kHistoryPage) ShowHistory(*s);
            if (index == kWatchPage) ShowWatches(*s);
        });
    });
    // For buttons whose handler takes nothing but the shell. The lambdas copy guard and the
    // pointer, so they stay valid after wire() has returned.
    auto clicked = [this, s, guard](Ctl button, void (*handler)(Shell&)) {
        connect(static_cast<QPushButton*>(control(button)), &QPushButton::clicked, this,
                [s, guard, handler] { guard([s, handler] { handler(*s); }); });
    };
    clicked(Ctl::按钮采集, &OnCollectClicked);
    clicked(Ctl::按钮清空, &ClearResults);
    clicked(Ctl::按钮导出, &ExportResultList);
    clicked(Ctl::按钮定价分析, &OnAnalyseClicked);
    clicked(Ctl::按钮时段导出, &ExportSlotTable);
    clicked(Ctl::按钮区间导出, &ExportBandTable);
    // Needs neither shell nor guard: the dialog already exists and is only brought forward. show()
    // does not block, so the main window stays usable beside it.
    connect(static_cast<QPushButton*>(control(Ctl::按钮最佳时段)), &QPushButton::clicked, this, [this] {
        m_bestSlotsWindow->show();
        m_bestSlotsWindow->raise();
        m_bestSlotsWindow->activateWindow();
    });
    clicked(Ctl::按钮时间查询, &OnQueryTimeClicked);
    clicked(Ctl::按钮扫码登录, &OnScanLoginClicked);
    clicked(Ctl::按钮退出登录, &OnLogoutClicked);
    connect(static_cast<QCheckBox*>(control(Ctl::选择框记住登录)), &QCheckBox::toggled, this,
            [s, guard] { guard([s] { OnRememberLoginChanged(*s); }); });
    // finished is sent however the dialog is dismissed, by code or by the user, so this is the one
    // place that hears of its end.
    connect(m_qrWindow, &QDialog::finished, this, [s, guard] { guard([s] { OnQrWindowClosed(*s); }); });
    // Found by the object name add() gave it. The dialog owns the filter, so both go together.
    m_qrWindow->findChild<QLabel*>(QString::fromUtf8(ControlName(Ctl::图片二维码)))
        ->installEventFilter(
            new ClickFilter(m_qrWindow, [s, guard] { guard([s] { OnQrCodeClicked(*s); }); }));
    clicked(Ctl::按钮历史打开, &OpenKeptCollection);
    clicked(Ctl::按钮历史对比, &CompareKeptCollections);
    clicked(Ctl::按钮历史删除, &DeleteKeptCollections);
    clicked(Ctl::按钮历史全部删除, &DeleteAllKeptCollections);
    clicked(Ctl::按钮对比导出, &ExportComparison);
    clicked(Ctl::按钮历史趋势, &ShowTrend);
    // A change of choice toggles two buttons, one off and one on. Reacting to the one switched on
    // gives a single call per change.
    for (Ctl measure : {Ctl::单选框趋势宝贝数, Ctl::单选框趋势价格, Ctl::单选框趋势付款})
        connect(static_cast<QRadioButton*>(control(measure)), &QRadioButton::toggled, this,
                [s, guard](bool on) {
                    if (on) guard([s] { OnTrendMeasureChanged(*s); });
                });
    connect(listView(Ctl::超级列表框5)->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [s, guard](int logical) { guard([s, logical] { OnComparisonHeaderClicked(*s, logical); }); });
    clicked(Ctl::按钮时间清空, &OnClearTimeClicked);
    auto* cookie = static_cast<QLineEdit*>(control(Ctl::编辑框Cookie));
    connect(static_cast<QPushButton*>(control(Ctl::按钮Cookie清空)), &QPushButton::clicked, this,
            [cookie, s, guard] {
                // clear() does not emit editingFinished, so the change has to be announced by
                // hand.
                cookie->clear();
                guard([s] { OnPastedCookieChanged(*s); });
            });
    // Fires on Enter or when the field loses focus, so a cookie is taken as a whole and not
    // character by character.
    connect(cookie, &QLineEdit::editingFinished, this,
            [s, guard] { guard([s] { OnPastedCookieChanged(*s); }); });
    // Also fires while the handle is being dragged, not just when it is let go.
    connect(static_cast<QSlider*>(control(Ctl::滑块条1)), &QSlider::valueChanged, this,
            [s] { OnPageCountChanged(*s); });
    QTableView* results = listView(Ctl::超级列表框1);
    connect(results->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [s, guard](int logical) { guard([s, logical] { OnResultHeaderClicked(*s, logical); }); });
    // One filter serves two widgets: a right click arrives at the viewport, the menu key at the
    // list that has the focus. Watching just one would let the other through.
    auto* rightClicks = new RightClickOnly(results, [s, guard] { guard([s] { OnResultRightClicked(*s); }); });
    results->installEventFilter(rightClicks);
    results->viewport()->installEventFilter(rightClicks);
    // Relies on the order in which the constructor added the actions.
    connect(m_menu->actions().constFirst(), &QAction::triggered, this,
            [s, guard] { guard([s] { CopyItemAddress(*s); }); });
    connect(m_menu->actions().at(1), &QAction::triggered, this,
            [s, guard] { guard([s] { FollowResultItem(*s); }); });
    connect(m_compareMenu->actions().constFirst(), &QAction::triggered, this,
            [s, guard] { guard([s] { FollowComparedItem(*s); }); });
    QTableView* comparison = listView(Ctl::超级列表框5);
    // Opens the comparison list's menu; its single action was connected above.
    auto* compareClicks = new RightClickOnly(comparison, [s] { s->ui.PopupMenu(Ctl::菜单对比); });
    comparison->installEventFilter(compareClicks);
    comparison->viewport()->installEventFilter(compareClicks);

    clicked(Ctl::按钮监控添加, &AddWatchClicked);
    clicked(Ctl::按钮监控修改, &ChangeWatchClicked);
    clicked(Ctl::按钮监控删除, &RemoveWatchClicked);
    clicked(Ctl::按钮监控开关, &ToggleWatchClicked);
    clicked(Ctl::按钮监控对比, &OpenWatchComparison);
    clicked(Ctl::按钮取消关注, &UnfollowItem);
    connect(listView(Ctl::超级列表框6), &QTableView::clicked, this,
            [s, guard] { guard([s] { OnWatchChosen(*s); }); });
    // A double click begins with a plain click, so OnWatchChosen() has already run for the row
    // when the comparison opens.
    connect(listView(Ctl::超级列表框6), &QTableView::doubleClicked, this,
            [s, guard] { guard([s] { OpenWatchComparison(*s); }); });
    connect(listView(Ctl::超级列表框7), &QTableView::clicked, this,
            [s, guard] { guard([s] { ShowFollowedTrend(*s); }); });
    // One of two exclusive buttons is enough: it toggles with every change, on or off, so either
    // choice redraws the chart once.
    connect(static_cast<QRadioButton*>(control(Ctl::单选框关注付款)), &QRadioButton::toggled, this,
            [s, guard] { guard([s] { ShowFollowedTrend(*s); }); });
    // Connected after the default was set in buildTab6(), so that first value does not count as a
    // change by the user.
    connect(static_cast<QSpinBox*>(control(Ctl::调节器降价阈值)), &QSpinBox::valueChanged, this,
            [s] { OnCutPercentChanged(*s); });
    // A second receiver for this box. Where there is a tray, buildTray() connected the icon's
    // visibility earlier, and Qt calls receivers in the order of connection, so the icon changes
    // first.
    connect(static_cast<QCheckBox*>(control(Ctl::选择框托盘)), &QCheckBox::toggled, this,
            [s] { OnTrayChoiceChanged(*s); });
    // Repeats for as long as the window exists, hidden or not, which is what keeps the watch going
    // from the tray. The first tick comes one interval after this call.
    auto* watchTimer = new QTimer(this);
    connect(watchTimer, &QTimer::timeout, this, [s, guard] { guard([s] { OnWatchTick(*s); }); });
    watchTimer->start(kWatchTickMs);
    // textChanged also reports text set by code, unlike textEdited, so the handler must expect
    // calls that do not come from typing.
    connect(static_cast<QLineEdit*>(control(Ctl::编辑框最低)), &QLineEdit::textChanged, this,
            [s] { OnLowestPriceChanged(*s); });
}

// Every way of closing arrives here: the title bar, Escape and the tray menu's quit entry, which
// works on a hidden window too.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (closesToTray()) {
        // The watch goes on: the window only hides, and the tray brings it back.
        hide();
        // An ignored event keeps the window alive. Returning below also skips the close hook,
        // which is thus reserved for a real close.
        event->ignore();
        notify(QStringLiteral("Shopvane 在系统托盘中继续监控：右键托盘图标可“打开”或“退出”"));
        return;
    }
    // The hook is optional. It runs before the event is accepted, while the window and its
    // controls still exist and can be read.
    if (m_closeHook) m_closeHook();
    event->accept();
}

}  // namespace shopvane
