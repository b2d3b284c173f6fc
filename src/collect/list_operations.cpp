#include "collect/list_operations.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "collect/list_sort.h"
#include "platform/platform.h"
#include "text/text.h"

namespace shopvane {
namespace {

// A chain of links longer than the system's own limit leads nowhere.
constexpr int kMaxLinkHops = 40;
// Part names tried beside the export before it gives up.
constexpr int kMaxPartNames = 1000;

// A decimal number as a whole: sign, digits, an optional fraction and exponent ("-5", "-0.5").
bool wholeNumber(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.' && (++i, !digits())) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

// Spreadsheets run a cell that starts like a formula: such a cell gets an apostrophe, so it is
// shown instead. A negative number stays a number.
bool looksLikeFormula(const std::string& text) {
    if (text.empty()) return false;
    const char first = text[0];
    if (first == '=' || first == '+' || first == '@') return true;
    return (first == '-' || first == '\t' || first == '\r') && !wholeNumber(text);
}

std::string csvCell(const std::string& cell) {
    std::string text = cell;
    if (looksLikeFormula(text)) text.insert(0, "'");
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    return "\"" + ReplaceAll(text, "\"", "\"\"") + "\"";
}

// Refuses list operations that would move rows under the collector and the lookups, which
// write rows by their index.
bool refuseWhileCollecting(Shell& shell, const char* what) {
    if (!CollectionBusy(shell)) return false;
    shell.ui.MessageBox(Gbk("采集和下架时间查询还没有结束，请等结束后再") + Gbk(what) + Gbk("！"));
    return true;
}

// Every cell of every row, in one read.
std::vector<std::vector<std::string>> allCells(Controls& ui, Ctl list) {
    std::vector<int> columns(static_cast<std::size_t>(ui.ListColumnCount(list)));
    for (std::size_t c = 0; c < columns.size(); ++c) columns[c] = static_cast<int>(c);
    return ui.ListGetColumns(list, columns);
}

}  // namespace

std::string CsvHeader() {
    std::string header;
    for (int column = 0; column < kResultColumnCount; ++column)
        header += (column ? "," : "") + Gbk(ResultColumnTitle(column));
    return header;
}

std::string CsvContent(const std::vector<std::vector<std::string>>& rows) {
    std::string out = CsvHeader();
    if (!rows.empty()) out += "\r\n";
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += ',';
            out += csvCell(row[c]);
        }
        out += "\r\n";
    }
    return out;
}

long SortListByColumn(Controls& ui, Ctl list, int column, int kind, bool caseSensitive, bool ascending) {
    const auto start = std::chrono::steady_clock::now();
    const int columns = ui.ListColumnCount(list);
    const std::vector<std::vector<std::string>> rows = allCells(ui, list);
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows)
        keys.push_back(column >= 0 && column < columns ? row[static_cast<std::size_t>(column)] : "");
    const std::vector<int> order = InsertionSortOrder(keys, kind, caseSensitive);
    const int n = static_cast<int>(order.size());
    for (int k = 0; k < n; ++k) {
        const int source = order[static_cast<std::size_t>(ascending ? k : n - 1 - k)];
        for (int c = 0; c < columns; ++c)
            ui.ListSetCell(list, k, c, rows[static_cast<std::size_t>(source)][static_cast<std::size_t>(c)]);
    }
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

void OnResultHeaderClicked(Shell& shell, int column) {
    if (refuseWhileCollecting(shell, "排序")) return;
    ++shell.sortClickCount;
    // Delisting times read as numbers would be their year alone.
    const int kind = column == kDelistingColumn ? DateTimeKind : Numeric;
    SortListByColumn(shell.ui, Ctl::超级列表框1, column, kind, true, shell.sortClickCount % 2 == 1);
}

void ClearResults(Shell& shell) {
    if (refuseWhileCollecting(shell, "清空")) return;
    shell.ui.ListDeleteAll(Ctl::超级列表框1);
}

void ExportCsv(Shell& shell) {
    Controls& ui = shell.ui;
    // Counted before the dialog: rows a collection appends while it is open are not written.
    const int rowCount = ui.ListRowCount(Ctl::超级列表框1);
    std::string path;
    if (!ui.SaveFileDialog(Ctl::通用对话框1, path)) return;
    std::vector<std::vector<std::string>> rows = allCells(ui, Ctl::超级列表框1);
    rows.resize(std::min(rows.size(), static_cast<std::size_t>(rowCount)));
    const std::string content = CsvContent(rows);
    // The message is GBK text; the path is the file system's (UTF-8 here).
    if (!WriteWholeFile(path, content)) ui.MessageBox(Gbk("导出失败，无法写入文件：") + Utf8ToGbk(path));
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A link at path stays a link: the file it leads to (through every link in turn) is replaced.
    fs::path target(path);
    for (int hops = 0; hops < kMaxLinkHops && fs::is_symlink(target, error); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) return false;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    // A file replaced keeps who may read it.
    std::optional<unsigned> permissions;
    if (const fs::file_status status = fs::status(target, error); !error && fs::is_regular_file(status))
        permissions = static_cast<unsigned>(status.permissions());
    // The part file is always made new: whatever lies at a part name (a file, a planted link) is
    // passed over, never written through.
    fs::path part;
    int file = -1;
    for (int n = 0; file < 0 && n < kMaxPartNames; ++n) {
        part = target;
        part += n ? ".part" + std::to_string(n) : std::string(".part");
        file = platform::CreateNewFile(part.string(), permissions);
        if (file < 0 && errno != EEXIST) return false;
    }
    if (file < 0) return false;
    if (platform::WriteAndClose(file, content)) {
        fs::rename(part, target, error);
        if (!error) return true;
    }
    fs::remove(part, error);
    return false;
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
