#include "collect/list_operations.h"

#include <algorithm>

#include <chrono>

#include "collect/list_sort.h"
#include "export/export_dialog.h"
#include "export/table_file.h"
#include "text/text.h"

namespace shopvane {
namespace {

// Every cell of every row, in one read.
std::vector<std::vector<std::string>> allCells(Controls& ui, Ctl list) {
    std::vector<int> columns(static_cast<std::size_t>(ui.ListColumnCount(list)));
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c] = static_cast<int>(c);
    return ui.ListGetColumns(list, columns);
}

}  // namespace

bool RefuseWhileCollecting(Shell& shell, const char* what) {
    if (!CollectionBusy(shell)) return false;
    shell.ui.MessageBox(Gbk("采集和下架时间查询还没有结束，请等结束后再") + Gbk(what) + Gbk("！"));
    return true;
}

Table ResultTable(std::vector<std::vector<std::string>> rows) {
    // In the columns' order: 序号, 页数, 商品ID (text: an ID is no number), 一口价, 促销价,
    // 付款数/收货数, 下架时间, 商品网址, 店铺, 所在地.
    static constexpr struct {
        CellKind kind;
        int width;
    } kColumns[kResultColumnCount] = {
        {CellKind::Integer, 6}, {CellKind::Integer, 6},  {CellKind::Text, 16},     {CellKind::Money, 10},
        {CellKind::Money, 10},  {CellKind::Integer, 14}, {CellKind::DateTime, 20}, {CellKind::Link, 48},
        {CellKind::Text, 24},   {CellKind::Text, 12}};
    Table table;
    for (int column = 0; column < kResultColumnCount; ++column)
        table.columns.push_back(
            {Gbk(ResultColumnTitle(column)), kColumns[column].kind, kColumns[column].width});
    table.rows = std::move(rows);
    return table;
}

// With no rows the table still has all its titled columns, so only the header is left to write.
std::string CsvHeader() { return CsvBytes(ResultTable({})); }

std::string CsvContent(const std::vector<std::vector<std::string>>& rows) {
    return CsvBytes(ResultTable(rows));
}

long SortListByColumn(Controls& ui, Ctl list, int column, SortKind kind, bool caseSensitive, bool ascending) {
    const auto start = std::chrono::steady_clock::now();
    // Only the key column is read; the rows then move in the list itself, all their cells with them.
    const int columns = ui.ListColumnCount(list);
    std::vector<std::string> keys;
    if (column >= 0 && column < columns) {
        for (auto& row : ui.ListGetColumns(list, {column})) keys.push_back(std::move(row[0]));
    } else {
        keys.assign(static_cast<std::size_t>(ui.ListRowCount(list)), std::string());
    }
    std::vector<int> order = InsertionSortOrder(keys, kind, caseSensitive);
    if (!ascending) std::reverse(order.begin(), order.end());
    ui.ListReorderRows(list, order);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

void OnResultHeaderClicked(Shell& shell, int column) {
    if (RefuseWhileCollecting(shell, "排序")) return;
    // One count serves all columns, so a click on another column continues the alternation; a
    // refused click does not count.
    ++shell.sortClickCount;
    // Delisting times read as numbers would be their year alone.
    const SortKind kind = column == kDelistingColumn ? SortKind::DateTime : SortKind::Numeric;
    SortListByColumn(shell.ui, Ctl::超级列表框1, column, kind, true, shell.sortClickCount % 2 == 1);
}

void ClearResults(Shell& shell) {
    if (RefuseWhileCollecting(shell, "清空")) return;
    shell.ui.ListDeleteAll(Ctl::超级列表框1);
}

void ExportResultList(Shell& shell) {
    Controls& ui = shell.ui;
    // Counted before the dialog: rows a collection appends while it is open are not written.
    const int rowCount = ui.ListRowCount(Ctl::超级列表框1);
    std::string path;
    FileType type = FileType::CsvGbk;
    if (!ui.SaveFileDialog(Ctl::通用对话框1, path, type)) return;
    std::vector<std::vector<std::string>> rows = allCells(ui, Ctl::超级列表框1);
    // Only ever shortens: 120 rows read against 100 counted leaves 100, while a list that shrank
    // meanwhile gains no empty rows.
    rows.resize(std::min(rows.size(), static_cast<std::size_t>(rowCount)));
    WriteTableFile(ui, path, type, ResultTable(std::move(rows)));
}

void OnResultRightClicked(Shell& shell) {
    if (shell.ui.ReadText(Ctl::标签是否结束) == Gbk("已结束")) shell.ui.PopupMenu(Ctl::菜单);
}

void CopyItemAddress(Shell& shell) {
    Controls& ui = shell.ui;
    ui.SetClipboardText(
        ui.ListGetCell(Ctl::超级列表框1, ui.ListSelectedRow(Ctl::超级列表框1), kAddressColumn));
}

}  // namespace shopvane
