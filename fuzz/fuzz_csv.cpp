// The CSV writer: whatever the cells hold, a standard reader gets every cell back.
#include <regex>
#include <string_view>

#include "collect/list_operations.h"
#include "fuzz_input.h"

using namespace shopvane;

namespace {

// A strict RFC 4180 reader over CR LF lines.
std::vector<std::vector<std::string>> readCsv(const std::string& text, bool& ok) {
    // Starts with one row of one empty cell, so rows.back().back() exists from the first character
    // on.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    ok = true;
    std::size_t i = 0;
    while (i < text.size()) {
        // Taken anew on each pass, because adding a cell or row may move the strings.
        std::string& cell = rows.back().back();
        if (text[i] == '"' && cell.empty()) {
            ++i;
            for (;;) {
                // The text ended inside quotes. The comma expression clears ok and then returns
                // the rows read so far.
                if (i >= text.size()) return ok = false, rows;
                if (text[i] == '"') {
                    // A doubled quote stands for one quote in the cell, so "a""b" in quotes reads
                    // as a"b; a single one closes the cell.
                    if (i + 1 < text.size() && text[i + 1] == '"')
                        cell += '"', i += 2;
                    else {
                        ++i;
                        break;
                    }
                } else {
                    cell += text[i++];
                }
            }
            // Only a comma, a CR or the end may follow a closing quote. A CR without its LF passes
            // here but fails in the last branch on the next pass.
            if (i < text.size() && text[i] != ',' && text[i] != '\r') return ok = false, rows;
        } else if (text[i] == ',') {
            rows.back().emplace_back();
            ++i;
        } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.emplace_back(1);
            i += 2;
        } else {
            if (text[i] == '"' || text[i] == '\n' || text[i] == '\r') return ok = false, rows;
            cell += text[i++];
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();  // after the final CR LF
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 0x01 ends a cell, 0x02 a row; every row gets the list's eight cells.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row(1);
    for (std::size_t i = 0; i < size; ++i) {
        // Byte 2 pads a short row to eight cells or cuts a longer one, then starts afresh with one
        // empty cell. Cells after the last byte 2 are dropped.
        if (data[i] == 1)
            row.emplace_back();
        else if (data[i] == 2)
            row.resize(8), rows.push_back(row), row.assign(1, "");
        else
            row.back().push_back(static_cast<char>(data[i]));
    }
    if (rows.size() > 50) rows.resize(50);
    const std::string csv = CsvContent(rows);
    bool ok = false;
    const auto back = readCsv(csv, ok);
    FUZZ_CHECK(ok);
    // The writer puts one row of its own before the data, so data row r is read back as row r + 1.
    FUZZ_CHECK(back.size() == rows.size() + 1);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        FUZZ_CHECK(back[r + 1].size() == 8);
        for (std::size_t c = 0; c < 8; ++c) {
            const std::string& cell = rows[r][c];
            // Spreadsheets run cells starting with these; a negative number stays a number.
            static const std::regex number("[-+]?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?");
            // With "-5" the whole cell is a number and comes back unchanged, "-5a" comes back as
            // "'-5a", and "=1" is guarded without looking at the rest.
            const bool guarded =
                !cell.empty() && (std::string_view("=+@").find(cell[0]) != std::string_view::npos ||
                                  (std::string_view("-\t\r").find(cell[0]) != std::string_view::npos &&
                                   !std::regex_match(cell, number)));
            FUZZ_CHECK(back[r + 1][c] == (guarded ? "'" + cell : cell));
        }
    }
    return 0;
}
