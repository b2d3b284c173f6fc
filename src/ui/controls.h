#pragma once

// The control operations: the only way program logic reads and changes the window. Plain C++
// (no Qt), so logic can run against the real window or a stand-in. Every operation may be
// called from any thread. Texts are GBK; rows, columns and status bar parts count from 0.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shopvane {

// The window's controls, named as the window names them.
// One row per group of the window.
// clang-format off
enum class Ctl : int {
    高级选择夹1, 状态条1, 超文本浏览框1, 标签是否结束, 菜单,
    // tab 1
    分组框4, 透明标签1, 编辑框1, 按钮采集, 按钮清空, 按钮导出, 通用对话框1,
    分组框2, 单选框全网, 单选框天猫, 分组框3, 单选框人气, 单选框销量,
    分组框1, 透明标签_显示数, 滑块条1, 分组框5, 单选框采集, 单选框不采集, 超级列表框1,
    // tab 2, and the ranked list of its best slots, a window of its own opened from the tab
    标签2, 超级列表框2, 按钮最佳时段, 窗口最佳时段, 标签最佳时段, 超级列表框3, 按钮时段导出,
    // tab 3
    分组框6, 单选框默认筛选, 单选框自定义筛选, 透明标签2, 编辑框最低, 透明标签3, 编辑框最高,
    分组框7, 单选框五等分, 单选框十等分, 按钮定价分析, 柱状图控件1, 编辑框数据展示, 按钮区间导出,
    // tab 4
    分组框8, 透明标签4, 编辑框商品网址, 按钮时间查询, 透明标签5, 编辑框上下架时间, 按钮时间清空,
    // tab 4, below: the seller's cookie for the marketplace and the pause between search pages
    分组框9, 透明标签6, 编辑框Cookie, 按钮Cookie清空, 透明标签7, 调节器翻页间隔,
    // tab 4, below: the seller's login by scanning, and its window with the QR code
    分组框登录, 标签登录状态, 按钮扫码登录, 按钮退出登录, 选择框记住登录, 窗口扫码登录, 图片二维码, 标签扫码状态,
    // tab 5: the kept collections, their comparison and their keyword's trend
    按钮历史打开, 按钮历史对比, 按钮历史删除, 按钮历史全部删除, 标签历史大小, 超级列表框4,
    标签对比, 按钮对比导出, 超级列表框5, 按钮历史趋势, 单选框趋势宝贝数, 单选框趋势价格, 单选框趋势付款, 柱状图控件2,
    // tab 6: the watched keywords, what their last runs found, the followed items; the comparison's menu
    透明标签监控关键词, 编辑框监控关键词, 选择框监控天猫, 选择框监控销量, 透明标签监控页数, 调节器监控页数,
    透明标签监控时间, 调节器监控时, 透明标签监控间隔, 调节器监控间隔,
    按钮监控添加, 按钮监控修改, 按钮监控删除, 按钮监控开关, 超级列表框6,
    编辑框监控摘要, 按钮监控对比, 透明标签降价, 调节器降价阈值, 选择框托盘, 选择框开机启动, 标签监控通知,
    标签关注, 按钮取消关注, 超级列表框7, 单选框关注价格, 单选框关注付款, 柱状图控件3, 菜单对比,
};
// clang-format on

// The tab control's (高级选择夹1) pages, from 0.
enum TabPage : int { kCollectPage, kListingTimePage, kPricingPage, kToolsPage, kHistoryPage, kWatchPage };

// The status bar's (状态条1) parts, left to right.
enum StatusPart : int {
    kOwnVersionTitlePart,     // "当前版本："
    kOwnVersionPart,          // the program's version, which the update check compares
    kLatestVersionTitlePart,  // "最新版本："
    kLatestVersionPart,       // the update check's answer
    kPagesPart,     // the pages taken, why a collection waits or stopped, what the history did not keep
    kProgressPart,  // the lookups' progress, or that today's search discloses no time
    kStatusPartCount
};

// The result list's (超级列表框1) columns, in their order, as every layer names them: the eight
// the program always had, then the shop and the place.
enum ResultColumn : int {
    kNumberColumn,      // 序号: the row's number, from 1
    kPageColumn,        // 页数: the search page the item came from
    kItemIdColumn,      // 商品ID
    kFixedPriceColumn,  // 一口价
    kPriceColumn,       // 促销价: the promotional price
    kSalesColumn,       // 付款数/收货数: the paid or received count
    kDelistingColumn,   // 下架时间: the delisting time or an error text
    kAddressColumn,     // 商品网址: the item address
    kShopColumn,        // 店铺: the shop's name, or its seller's nick
    kPlaceColumn,       // 所在地: where it ships from
    kResultColumnCount
};
// The column's title as UTF-8, as the list's header and the CSV export show it.
const char* ResultColumnTitle(int column);

// The control's name as UTF-8 (also every widget's objectName).
const char* ControlName(Ctl control);
std::vector<Ctl> AllControls();

// The settings of the bar chart that ChartSetValues writes.
// BarHint is the text shown when the pointer rests on the current bar; BarMarked (1 or 0) draws
// the current bar in the colour of a recommendation, or back in the series' own.
enum class ChartSetting {
    BarCount,
    CurrentBar,
    BarLabel,
    BarValue,
    XAxisTitle,
    YAxisTitle,
    ScaleMaximum,
    BarHint,
    BarMarked
};
using ChartValue = std::variant<double, std::string>;

// The file types the save dialog offers, in its order; the first is chosen unless the user picks
// another. The file's content follows the type, whatever its name's extension.
enum class FileType { CsvGbk, CsvUtf8, Workbook };

// MessageBox buttons and results.
constexpr int kButtonsOk = 0;
constexpr int kButtonsOkCancel = 33;
// A login wall's pause: "扫码登录" (answered kResultYes), OK and Cancel.
constexpr int kButtonsScanOkCancel = 0x26;
enum MessageBoxResult {
    kResultOk = 0,
    kResultCancel = 1,
    kResultAbort,
    kResultRetry,
    kResultIgnore,
    kResultYes,
    kResultNo
};

class Controls {
public:
    virtual ~Controls() = default;

    virtual std::string ReadText(Ctl control) = 0;
    // The same text as the seller typed it (UTF-8), with what GBK cannot hold.
    virtual std::string ReadTextUtf8(Ctl control) = 0;
    // A spin box takes the number the text reads.
    virtual void WriteText(Ctl control, const std::string& text) = 0;
    virtual bool IsChecked(Ctl radio) = 0;
    virtual void SetChecked(Ctl radio, bool checked) = 0;
    virtual void SetVisible(Ctl control, bool visible) = 0;
    virtual void SetDisabled(Ctl control, bool disabled) = 0;
    virtual void SetHeight(Ctl control, int pixels) = 0;
    // A slider's position, or a spin box's value.
    virtual int SliderPosition(Ctl slider) = 0;

    virtual int ListRowCount(Ctl list) = 0;
    virtual int ListInsertRow(Ctl list) = 0;
    // Appends count empty rows at once; the index of the first of them (-1 when none was added).
    virtual int ListAppendRows(Ctl list, int count) = 0;
    virtual std::string ListGetCell(Ctl list, int row, int column) = 0;
    virtual void ListSetCell(Ctl list, int row, int column, const std::string& text) = 0;
    virtual void ListDeleteAll(Ctl list) = 0;
    // Removes the rows (indexes from 0, ascending) in one hand-over; those outside the list are
    // ignored.
    virtual void ListRemoveRows(Ctl list, const std::vector<int>& rows) = 0;
    virtual int ListColumnCount(Ctl list) = 0;
    virtual int ListSelectedRow(Ctl list) = 0;
    // Every selected row, in ascending order.
    virtual std::vector<int> ListSelectedRows(Ctl list) = 0;
    // What a cell shows besides its text: a hint when the pointer rests on it, and a heat from 0
    // (cool) to 1 (hot) that colours its background; a negative heat leaves it uncoloured.
    virtual void ListSetCellHint(Ctl list, int row, int column, const std::string& hint, double heat) = 0;
    // A short mark drawn in a corner of the cell, beside its text (a rank); empty removes it.
    virtual void ListSetCellMark(Ctl list, int row, int column, const std::string& mark) = 0;
    // Bulk form of ListSetCell: each row's cells from column 0, from firstRow on, in one hand-over;
    // cells outside the list are ignored.
    virtual void ListSetRows(Ctl list, int firstRow, const std::vector<std::vector<std::string>>& rows) = 0;
    // Puts the rows in a new order: row k takes the row (its cells, hints and marks) that stood at
    // order[k]. Anything but an order of all the list's rows changes nothing.
    virtual void ListReorderRows(Ctl list, const std::vector<int>& order) = 0;
    // Bulk form of ListGetCell: the given columns of every row, in one hand-over.
    virtual std::vector<std::vector<std::string>> ListGetColumns(Ctl list,
                                                                 const std::vector<int>& columns) = 0;

    virtual std::string StatusGetText(Ctl statusBar, StatusPart part) = 0;
    virtual void StatusSetText(Ctl statusBar, StatusPart part, const std::string& text) = 0;
    virtual void ChartSetValues(Ctl chart, ChartSetting setting, const ChartValue& value) = 0;
    virtual void EditAppendText(Ctl edit, const std::string& text) = 0;
    // Draws the QR code of content (UTF-8, as the login service gave it) in the picture; empty
    // content clears it.
    virtual void ShowQrCode(Ctl picture, const std::string& content) = 0;

    // Modal for the calling thread only; title left out means "信息：".
    virtual int MessageBox(const std::string& text, int buttons = kButtonsOk,
                           const std::optional<std::string>& title = std::nullopt) = 0;
    virtual void PopupMenu(Ctl menu) = 0;
    // Brings the tab control's page (from 0) to the front.
    virtual void ShowPage(Ctl tabs, int page) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // True, the chosen path and the chosen file type when the user confirmed a file name. A path
    // is not marketplace text: it comes in the file system's own encoding (not GBK), so any name
    // the dialog accepts is the name written.
    virtual bool SaveFileDialog(Ctl dialog, std::string& path, FileType& type) = 0;
    virtual void OpenUrl(const std::string& address) = 0;
    // Tells the seller at once, also while the window is hidden: a desktop notification where the
    // desktop has a tray, and the watch tab's line of news.
    virtual void Notify(const std::string& text) = 0;
    // The window is shown and not minimized: a box asked for now is seen.
    virtual bool SellerPresent() = 0;
    virtual void ProcessEvents() = 0;
    // Waits. The window keeps answering meanwhile; on a worker the wait ends early when the window
    // goes away or the thread's requests are cancelled (the seller stops the collection).
    virtual void Delay(int milliseconds) = 0;
    // Runs blocking work to its end. On the GUI thread it runs on a helper thread while the
    // window keeps answering; elsewhere it simply runs. An exception of the work reaches the caller.
    virtual void RunResponsive(const std::function<void()>& work) = 0;
};

}  // namespace shopvane
