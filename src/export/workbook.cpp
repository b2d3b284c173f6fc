#include <xlsxwriter.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "export/table_file.h"
#include "platform/platform.h"
#include "text/datetime.h"
#include "text/text.h"

namespace shopvane {
namespace {

// Excel's limits: characters in a cell, and numbers it keeps exactly (beyond 15 digits an ID
// would lose its last ones, and Excel shows 12 digits and more as 6.73076E+11).
constexpr std::size_t kMaxCellCharacters = 32767;
constexpr std::size_t kMaxExactDigits = 15;
constexpr int kMaxLinks = 65530;  // in one sheet
constexpr std::size_t kMaxLinkLength = 2079;

bool isInteger(std::string_view text) {
    const std::size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::size_t digits = text.size() - sign;
    if (digits == 0 || digits > kMaxExactDigits) return false;
    return text.substr(sign).find_first_not_of("0123456789") == std::string_view::npos;
}

// Excel reads "_xHHHH_" in a text as the character HHHH: a text that holds one as it stands has
// its underscore escaped ("_x005F_"), so Excel shows it unchanged. The underscore that closes an
// escaped one may open the next ("_x0041_x0042_"): the search goes on from there.
std::string escapeEscapes(std::string text) {
    auto isEscape = [&text](std::size_t at) {
        if (at + 7 > text.size() || text[at + 1] != 'x' || text[at + 6] != '_') return false;
        for (std::size_t k = at + 2; k < at + 6; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
        return true;
    };
    for (std::size_t at = text.find('_'); at != std::string::npos; at = text.find('_', at + 1))
        if (isEscape(at)) {
            text.insert(at + 1, "x005F_");
            at += 6;
        }
    return text;
}

// A cell's text for the sheet: UTF-8, control characters (which XML cannot hold) as spaces, cut
// to Excel's length at a character's start, the format's own escapes escaped.
std::string sheetText(const std::string& gbk) {
    std::string text = GbkToUtf8(gbk);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++characters > kMaxCellCharacters) {
            text.resize(i);
            break;
        }
    }
    return escapeEscapes(std::move(text));
}

struct Formats {
    lxw_format* title;
    lxw_format* money;
    lxw_format* dateTime;
    lxw_format* link;
};

class SheetWriter {
public:
    SheetWriter(lxw_worksheet* sheet, const Formats& formats) : m_sheet(sheet), m_formats(formats) {}

    // A cell as its column's kind when it reads wholly as one, else as the text it is.
    void write(lxw_row_t row, lxw_col_t column, CellKind kind, const std::string& cell) {
        if (cell.empty()) return;
        switch (kind) {
            case CellKind::Integer:
                if (isInteger(cell)) return number(row, column, cell, nullptr);
                break;
            case CellKind::Decimal:
            case CellKind::Money:
                if (IsWholeNumber(cell) && std::isfinite(TextToNumber(cell)))
                    return number(row, column, cell, kind == CellKind::Money ? m_formats.money : nullptr);
                break;
            case CellKind::DateTime:
                if (const DateTime t = ReadDateTime(cell); t.year >= 1900) {
                    lxw_datetime at{t.year, t.month, t.day, t.hour, t.minute, static_cast<double>(t.second)};
                    worksheet_write_datetime(m_sheet, row, column, &at, m_formats.dateTime);
                    return;
                }
                break;
            case CellKind::Link:
                if (m_links < kMaxLinks && cell.size() <= kMaxLinkLength &&
                    (cell.starts_with("http://") || cell.starts_with("https://")) &&
                    worksheet_write_url_opt(m_sheet, row, column, GbkToUtf8(cell).c_str(), m_formats.link,
                                            sheetText(cell).c_str(), nullptr) == LXW_NO_ERROR) {
                    ++m_links;
                    return;
                }
                break;  // too long, or past the sheet's number of links: the address as text
            case CellKind::Text:
                break;
        }
        worksheet_write_string(m_sheet, row, column, sheetText(cell).c_str(), nullptr);
    }

private:
    void number(lxw_row_t row, lxw_col_t column, const std::string& cell, lxw_format* format) {
        worksheet_write_number(m_sheet, row, column, TextToNumber(cell), format);
    }

    lxw_worksheet* m_sheet;
    const Formats& m_formats;
    int m_links = 0;
};

// Little-endian fields of the zip format.
std::uint32_t field(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The inflated part's first and last bytes (enough to find its root element and its end tag).
std::optional<std::pair<std::string, std::string>> partEnds(std::string_view data, std::uint32_t method) {
    constexpr std::size_t kKept = 256;
    if (method == 0)
        return std::pair(std::string(data.substr(0, kKept)),
                         std::string(data.substr(data.size() - std::min(data.size(), kKept))));
    if (method != 8) return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string head, tail;
    char chunk[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t made = sizeof chunk - stream.avail_out;
        if (head.size() < kKept) head.append(chunk, std::min(made, kKept - head.size()));
        tail.append(chunk, made);
        if (tail.size() > kKept) tail.erase(0, tail.size() - kKept);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return std::pair(head, tail);
}

// Whether every XML part of the workbook ends with its root element's end tag. libxlsxwriter
// writes each part through a temporary file without looking whether the writes succeeded: on a
// full disk it zips a cut part and says all went well.
bool workbookIsWhole(std::string_view book) {
    constexpr std::uint32_t kEnd = 0x06054b50, kEntry = 0x02014b50, kLocal = 0x04034b50;
    constexpr std::size_t kEndSize = 22, kEntrySize = 46, kLocalSize = 30;
    if (book.size() < kEndSize || field(book, book.size() - kEndSize, 4) != kEnd) return false;  // no comment
    const std::size_t end = book.size() - kEndSize;
    const std::uint32_t entries = field(book, end + 10, 2);
    std::size_t at = field(book, end + 16, 4);
    for (std::uint32_t e = 0; e < entries; ++e) {
        if (at + kEntrySize > end || field(book, at, 4) != kEntry) return false;
        const std::uint32_t method = field(book, at + 10, 2), packed = field(book, at + 20, 4);
        const std::size_t nameSize = field(book, at + 28, 2), local = field(book, at + 42, 4);
        const std::string name(book.substr(at + kEntrySize, nameSize));
        at += kEntrySize + nameSize + field(book, at + 30, 2) + field(book, at + 32, 2);
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        if (local + kLocalSize > end || field(book, local, 4) != kLocal) return false;
        const std::size_t data = local + kLocalSize + field(book, local + 26, 2) + field(book, local + 28, 2);
        if (data + packed > end) return false;
        const auto ends = partEnds(book.substr(data, packed), method);
        if (!ends) return false;
        // The root element follows the declaration: "<?xml ...?>\n<worksheet xmlns=...".
        const std::string& head = ends->first;
        const std::size_t open = head.find('<', head.starts_with("<?") ? head.find("?>") : 0);
        const std::size_t stop = head.find_first_of(" >/", open + 1);
        if (open == std::string::npos || stop == std::string::npos) return false;
        std::string tail = ends->second;
        while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back()))) tail.pop_back();
        if (!tail.ends_with("</" + head.substr(open + 1, stop - open - 1) + ">")) return false;
    }
    return entries > 0;
}

// The temporary folder as the environment names it (where temp_directory_path looks).
std::string namedTemporaryFolder() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* value = std::getenv(name)) return value;
    return "/tmp";
}

// A file name of this process's own in the temporary folder, made new. Nothing when the folder is
// missing, no folder or cannot be written.
std::optional<std::string> privateFile() {
    static std::atomic<unsigned> serial{0};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            platform::NameOf(folder / ("shopvane-" + std::to_string(platform::ProcessId()) + "-" +
                                       std::to_string(serial++) + ".xlsx"));
        const int file = platform::CreateNewFile(name, 0600);
        if (file >= 0 && platform::WriteAndClose(file, "")) return name;
        if (file < 0 && errno != EEXIST) break;  // the folder refuses, whatever the name
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WorkbookBytes(const Table& table, std::string* unusableFolder) {
    // libxlsxwriter writes only to a file it opens by name: a private one, read back and removed.
    const std::optional<std::string> name = privateFile();
    if (!name) {
        if (unusableFolder) *unusableFolder = namedTemporaryFolder();
        return std::nullopt;
    }
    // libxlsxwriter opens the workbook and its own temporary files with the C runtime's narrow
    // names: a folder named in Chinese reaches it by a name the ANSI code page holds, or its short
    // name.
    std::optional<std::string> folder =
        platform::NarrowName(platform::NameOf(platform::NativePath(*name).parent_path()));
    const std::optional<std::string> narrowName = platform::NarrowName(*name);
    if (!folder || !narrowName) {
        if (unusableFolder) *unusableFolder = namedTemporaryFolder();
        std::error_code error;
        std::filesystem::remove(platform::NativePath(*name), error);
        return std::nullopt;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    options.tmpdir = folder->data();
    options.use_zip64 = LXW_FALSE;  // a list's workbook is megabytes, far from the 4 GiB of plain zip
    lxw_workbook* book = workbook_new_opt(narrowName->c_str(), &options);
    std::optional<std::string> content;
    if (book) {
        Formats formats{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book),
                        workbook_add_format(book)};
        format_set_bold(formats.title);
        format_set_num_format(formats.money, "0.00");
        format_set_num_format(formats.dateTime, "yyyy-mm-dd hh:mm:ss");
        format_set_font_color(formats.link, LXW_COLOR_BLUE);
        format_set_underline(formats.link, LXW_UNDERLINE_SINGLE);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        const auto columns = static_cast<lxw_col_t>(table.columns.size());
        for (lxw_col_t c = 0; c < columns; ++c) {
            worksheet_set_column(sheet, c, c, table.columns[c].width, nullptr);
            worksheet_write_string(sheet, 0, c, sheetText(table.columns[c].title).c_str(), formats.title);
        }
        worksheet_freeze_panes(sheet, 1, 0);
        // A sheet holds 1,048,576 rows, the title's among them; a list is never near that.
        const std::size_t rows = std::min<std::size_t>(table.rows.size(), LXW_ROW_MAX - 1);
        if (columns > 0) worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows), columns - 1);
        SheetWriter writer(sheet, formats);
        for (std::size_t r = 0; r < rows; ++r)
            for (lxw_col_t c = 0; c < columns && c < table.rows[r].size(); ++c)
                writer.write(static_cast<lxw_row_t>(r + 1), c, table.columns[c].kind, table.rows[r][c]);
        if (workbook_close(book) == LXW_NO_ERROR) {
            std::ifstream in(platform::NativePath(*name), std::ios::binary);
            std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if ((in.good() || in.eof()) && workbookIsWhole(bytes)) content = std::move(bytes);
        }
    }
    std::error_code error;
    std::filesystem::remove(platform::NativePath(*name), error);
    return content;
}

}  // namespace shopvane
