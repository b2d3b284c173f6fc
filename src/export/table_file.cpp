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

// Spreadsheets run a cell that starts like a formula: such a cell gets an apostrophe, so it is
// shown instead. A negative number stays a number.
bool looksLikeFormula(const std::string& text) {
    if (text.empty()) return false;
    const char first = text[0];
    if (first == '=' || first == '+' || first == '@') return true;
    return (first == '-' || first == '\t' || first == '\r') && !IsWholeNumber(text);
}

std::string csvCell(const std::string& cell) {
    std::string text = cell;
    if (looksLikeFormula(text)) text.insert(0, "'");
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    return "\"" + ReplaceAll(text, "\"", "\"\"") + "\"";
}

}  // namespace

std::string CsvBytes(const Table& table) {
    std::string out;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        out += (c ? "," : "") + csvCell(table.columns[c].title);
    if (!table.rows.empty()) out += "\r\n";
    for (const auto& row : table.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += ',';
            out += csvCell(row[c]);
        }
        out += "\r\n";
    }
    return out;
}

std::string Utf8CsvBytes(const Table& table) { return "\xEF\xBB\xBF" + GbkToUtf8(CsvBytes(table)); }

bool WriteWholeFile(const std::string& path, const std::string& content) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A link at path stays a link: the file it leads to (through every link in turn) is replaced.
    fs::path target = platform::NativePath(path);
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
        file = platform::CreateNewFile(platform::NameOf(part), permissions);
        if (file < 0 && errno != EEXIST) return false;
    }
    if (file < 0) return false;
    if (platform::WriteAndClose(file, content) &&
        platform::PutInPlace(platform::NameOf(part), platform::NameOf(target)))
        return true;
    fs::remove(part, error);
    return false;
}

}  // namespace shopvane
