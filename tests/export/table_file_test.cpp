#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

#include <string>
#include <vector>

#include "collect/list_operations.h"
#include "export/table_file.h"
#include "support/fixtures.h"
#include "support/table_reader.h"
#include "text/text.h"

using namespace shopvane;
using shopvane::testing::ReadBackTable;
using shopvane::testing::ReadCell;
using shopvane::testing::TempPath;

namespace {

constexpr int kGeneratedRows = 10000;

std::string written(const std::string& name, const std::string& bytes) {
    const std::string path = TempPath(name);
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
}

// The awkward rows, then many ordinary ones.
Table resultRows() {
    std::vector<std::vector<std::string>> rows = {
        {"1", "2", "1234567890123456789", "128.00", "99.5", "12", "2014/11/27 10:00:00",
         "http://item.taobao.com/item.htm?id=42"},
        {"2", "1", "42", "", Gbk("面议"), "", Gbk("错误时间！"), ""},
        {"3", "10", "=1+1", "-5", "1e3", "300+", "2014-11-28 08:05:00", "item.htm?id=7"},
        {"4", "1", "x\x01y", "12,5", "+86", "0099", "1899/12/31 10:00:00",
         "http://item.taobao.com/item.htm?id=" + std::string(2100, '9')},
    };
    for (int i = 0; i < kGeneratedRows; ++i) {
        const std::string n = std::to_string(i + 5);
        rows.push_back({n, "3", "5000000" + n, "19.90", "9.9", n,
                        "2014/11/21 0" + std::to_string(i % 10) + ":30:00",
                        "http://item.taobao.com/item.htm?id=5000000" + n});
    }
    return ResultTable(std::move(rows));
}

void expectCell(const ReadCell& cell, const ReadCell& expected, const std::string& where) {
    EXPECT_EQ(cell.type, expected.type) << where;
    EXPECT_EQ(cell.value, expected.value) << where;
    if (!expected.format.empty()) {
        EXPECT_EQ(cell.format, expected.format) << where;
    }
    EXPECT_EQ(cell.link, expected.link) << where;
    EXPECT_EQ(cell.formula, expected.formula) << where;
}

}  // namespace

// Python's openpyxl reads every cell back with its type: numbers where the column holds numbers
// and the cell reads wholly as one, date-times where it reads as one, and the text as it is
// everywhere else, never a formula; a long ID stays text with every digit.
TEST(Workbook, CellsReadBackWithTheirTypes) {
    SHOPVANE_NEEDS_TABLE_READER();
    const Table table = resultRows();
    const auto bytes = WorkbookBytes(table);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->substr(0, 2), "PK");
    const std::string path = written("table.xlsx", *bytes);
    const auto book = ReadBackTable("xlsx", path);
    std::remove(path.c_str());

    EXPECT_EQ(book.frozen, "A2");
    EXPECT_EQ(book.filter, "A1:J" + std::to_string(kGeneratedRows + 5));
    EXPECT_TRUE(book.boldTitles);
    EXPECT_EQ(book.rows, kGeneratedRows + 5);
    const char* titles[] = {"序号",   "页数",          "商品ID",   "一口价",
                            "促销价", "付款数/收货数", "下架时间", "商品网址"};
    for (int c = 1; c <= 8; ++c)
        expectCell(book.at(1, c), {"str", titles[c - 1], "", "", false}, titles[c - 1]);

    const std::string url = "http://item.taobao.com/item.htm?id=42";
    const struct {
        int row, column;
        ReadCell expected;
    } cells[] = {
        {2, 1, {"int", "1", "General", "", false}},
        {2, 2, {"int", "2", "", "", false}},
        {2, 3, {"str", "1234567890123456789", "", "", false}},
        {2, 4, {"int", "128", "0.00", "", false}},
        {2, 5, {"float", "99.5", "0.00", "", false}},
        {2, 6, {"int", "12", "", "", false}},
        {2, 7, {"datetime", "2014-11-27 10:00:00", "yyyy-mm-dd hh:mm:ss", "", false}},
        {2, 8, {"str", url, "", url, false}},
        {3, 4, {"blank", "", "", "", false}},
        {3, 5, {"str", "面议", "", "", false}},
        {3, 6, {"blank", "", "", "", false}},
        {3, 7, {"str", "错误时间！", "", "", false}},
        {3, 8, {"blank", "", "", "", false}},
        {4, 2, {"int", "10", "", "", false}},
        {4, 3, {"str", "=1+1", "", "", false}},  // a string, not a formula
        {4, 4, {"int", "-5", "0.00", "", false}},
        {4, 5, {"int", "1000", "0.00", "", false}},
        {4, 6, {"str", "300+", "", "", false}},
        {4, 7, {"datetime", "2014-11-28 08:05:00", "", "", false}},
        {4, 8, {"str", "item.htm?id=7", "", "", false}},  // not an address: no link
        {5, 3, {"str", "x y", "", "", false}},            // no control character in the sheet
        {5, 4, {"str", "12,5", "", "", false}},
        {5, 5, {"int", "86", "0.00", "", false}},
        {5, 6, {"int", "99", "", "", false}},
        {5, 7, {"str", "1899/12/31 10:00:00", "", "", false}},  // before Excel's calendar
        {5, 8, {"str", "http://item.taobao.com/item.htm?id=" + std::string(2100, '9'), "", "", false}},
        {kGeneratedRows + 5, 1, {"int", std::to_string(kGeneratedRows + 4), "", "", false}},
        {kGeneratedRows + 5, 3, {"str", "5000000" + std::to_string(kGeneratedRows + 4), "", "", false}},
        {kGeneratedRows + 5, 4, {"float", "19.9", "0.00", "", false}},
        {kGeneratedRows + 5, 7, {"datetime", "2014-11-21 09:30:00", "", "", false}},
    };
    for (const auto& c : cells)
        expectCell(book.at(c.row, c.column), c.expected,
                   "row " + std::to_string(c.row) + ", column " + std::to_string(c.column));
}

// Excel's limits: a sheet holds at most 65,530 links (the rest are the addresses as text) and a
// cell 32,767 characters.
TEST(Workbook, CellsBeyondExcelsLimitsStayText) {
    SHOPVANE_NEEDS_TABLE_READER();
    Table table{{{"a", CellKind::Link, 10}, {"b", CellKind::Text, 10}},
                {{"http://i/0", std::string(40000, 'x')}}};
    auto bytes = WorkbookBytes(table);
    ASSERT_TRUE(bytes);
    std::string path = written("limits.xlsx", *bytes);
    EXPECT_EQ(ReadBackTable("xlsx", path).at(2, 2).value, std::string(32767, 'x'));

    for (int i = 1; i < 65540; ++i) table.rows.push_back({"http://i/" + std::to_string(i), ""});
    bytes = WorkbookBytes(table);
    ASSERT_TRUE(bytes);
    path = written("limits.xlsx", *bytes);
    EXPECT_EQ(shopvane::testing::RunTableReader("xlsx-links", path, "http://i/65539"), "65530 1\n")
        << "65,530 links, and the last address as text";
    std::remove(path.c_str());
}

// Excel reads "_xHHHH_" in a text as that character: a text that holds one is kept with its
// underscore escaped ("_x005F_"), so that Excel shows it as it is. (openpyxl leaves inline texts
// undecoded, so the sheet's own XML is what is checked.)
TEST(Workbook, TextsLikeTheFormatsEscapesShowAsTheyAre) {
    SHOPVANE_NEEDS_TABLE_READER();
    const Table table{{{"a", CellKind::Text, 10}, {"b", CellKind::Link, 10}},
                      {{"_x0041_", "http://i/_x0041_"}, {"_x0041_x0042_", ""}, {"a_x00zz_b_x12", ""}}};
    const auto bytes = WorkbookBytes(table);
    ASSERT_TRUE(bytes);
    const std::string path = written("escapes.xlsx", *bytes);
    for (const char* kept : {"<t>_x005F_x0041_</t>", "<t>_x005F_x0041_x005F_x0042_</t>",
                             "<t>a_x00zz_b_x12</t>", "<t>http://i/_x005F_x0041_</t>"})
        EXPECT_EQ(shopvane::testing::RunTableReader("xlsx-links", path, std::string("'") + kept + "'"),
                  "1 1\n")
            << kept;
    // The link's target is an address, not a text of the sheet: it stays as it is.
    EXPECT_EQ(ReadBackTable("xlsx", path).at(2, 2).link, "http://i/_x0041_");
    std::remove(path.c_str());
}

// The UTF-8 CSV is the GBK one in another encoding: Python's csv module reads the same cells from
// both, formula guard and all.
TEST(Utf8Csv, EqualsTheGbkOneCellForCell) {
    SHOPVANE_NEEDS_TABLE_READER();
    const Table table =
        ResultTable({{"1,5", "say \"hi\"", "two\r\nlines", "=SUM(A1)", "+86", "@x", Gbk("连衣裙,夏"), "-5"},
                     {"2", "", Gbk("運誠錦衆"), "-1+2", "\tcmd", "", Gbk("错误时间！"), "plain"}});
    const std::string utf8 = Utf8CsvBytes(table);
    EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
    const std::string gbkPath = written("table-gbk.csv", CsvBytes(table)),
                      utf8Path = written("table-utf8.csv", utf8);
    const auto fromGbk = ReadBackTable("csv-gbk", gbkPath), fromUtf8 = ReadBackTable("csv-utf8", utf8Path);
    std::remove(gbkPath.c_str());
    std::remove(utf8Path.c_str());
    ASSERT_EQ(fromGbk.rows, 3);
    ASSERT_EQ(fromGbk.cells.size(), fromUtf8.cells.size());
    for (const auto& [at, cell] : fromGbk.cells)
        EXPECT_EQ(fromUtf8.at(at.first, at.second).value, cell.value);
    EXPECT_EQ(fromUtf8.at(3, 3).value, "運誠錦衆");
    EXPECT_EQ(fromUtf8.at(2, 4).value, "'=SUM(A1)");
}

#ifdef _WIN32
// A spreadsheet program holds the file it shows open without letting it be replaced: the export
// fails and says so, and the file stays as it was, with no part file left beside it.
TEST(WholeFile, AFileAnotherProgramHoldsOpenIsNotReplaced) {
    const std::string path = TempPath("held.csv");
    std::filesystem::remove(path);
    ASSERT_TRUE(WriteWholeFile(path, "old"));
    const std::wstring wide = std::filesystem::path(path).wstring();
    HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteWholeFile(path, "new"));
    CloseHandle(held);
    EXPECT_EQ(shopvane::testing::ReadFile(path), "old");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_TRUE(WriteWholeFile(path, "new"));  // let go, it is replaced
    EXPECT_EQ(shopvane::testing::ReadFile(path), "new");
    std::filesystem::remove(path);
}

// libxlsxwriter opens its temporary files by narrow names, here in Windows' own temporary folder.
TEST(WholeFile, AWorkbookIsMadeOnWindows) {
    const auto bytes = WorkbookBytes(resultRows());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->starts_with("PK")) << "a workbook is a zip";
    EXPECT_GT(bytes->size(), 1000u);
}

// A seller's profile folder, and so the temporary folder, is often named in Chinese, which the
// C runtime's narrow names of the ANSI code page may not hold: the workbook is made all the same,
// and written under a Chinese name.
TEST(WholeFile, AWorkbookIsMadeWhereTheTemporaryFolderIsNamedInChinese) {
    const std::string name = TempPath("卖家的临时文件夹");
    const std::filesystem::path folder(std::u8string(name.begin(), name.end()));
    std::filesystem::create_directories(folder);
    auto variable = [](const wchar_t* name) {
        std::wstring value(32768, L'\0');
        value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
        return value;
    };
    const std::wstring tmp = variable(L"TMP"), temp = variable(L"TEMP");
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
    const auto bytes = WorkbookBytes(resultRows());
    SetEnvironmentVariableW(L"TMP", tmp.empty() ? nullptr : tmp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.empty() ? nullptr : temp.c_str());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->starts_with("PK"));
    const std::filesystem::path file = folder / u8"导出的宝贝.xlsx";
    const std::u8string fileName = file.u8string();
    EXPECT_TRUE(WriteWholeFile(std::string(fileName.begin(), fileName.end()), *bytes));
    EXPECT_EQ(std::filesystem::file_size(file), bytes->size());
    std::filesystem::remove_all(folder);
}

// A name in characters the ANSI code page lacks is written and read back whole.
TEST(WholeFile, ANameInAnyScriptIsWritten) {
    const std::string path =
        TempPath("\xE8\xBF\x9E\xE8\xA1\xA3\xE8\xA3\x99-\xED\x95\x9C-\xF0\x9F\x98\x80.csv");  // 连衣裙-한-😀
    ASSERT_TRUE(WriteWholeFile(path, "bytes"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end()))));
    EXPECT_TRUE(WriteWholeFile(path, "again"));
    std::filesystem::remove(std::filesystem::path(std::u8string(path.begin(), path.end())));
}
#endif
