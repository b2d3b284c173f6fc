#include "export/table_file.h"

#include <cerrno>
#include <filesystem>
#include <optional>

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

}  // namespace

std::string CsvContent(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (std::size_t c = 0; c < header.size(); ++c) out += (c ? "," : "") + csvCell(header[c]);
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

void WriteTableFile(Controls& ui, const std::string& path, const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows) {
    // The message is GBK text; the path is the file system's (UTF-8 here).
    if (!WriteWholeFile(path, CsvContent(header, rows)))
        ui.MessageBox(Gbk("导出失败，无法写入文件：") + Utf8ToGbk(path));
}

void ExportAnswerTable(Controls& ui, AnswerTable& table, const std::string& nothingYet) {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    {
        std::lock_guard lock(table.mutex);
        header = table.header;
        rows = table.rows;
    }
    if (rows.empty()) {
        ui.MessageBox(nothingYet);
        return;
    }
    std::string path;
    if (ui.SaveFileDialog(Ctl::通用对话框1, path)) WriteTableFile(ui, path, header, rows);
}

}  // namespace shopvane
