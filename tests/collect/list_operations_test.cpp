#include <unistd.h>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QTableView>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "collect/list_operations.h"
#include "support/fixtures.h"
#include "support/table_reader.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::WindowTest;

namespace {

constexpr Ctl kList = Ctl::超级列表框1;

class ListOperationsTest : public WindowTest {
protected:
    // Appends rows; each row lists its cells from column 0.
    void fill(const std::vector<std::vector<std::string>>& rows) {
        for (const auto& cells : rows) {
            const int row = ui().ListInsertRow(kList);
            for (std::size_t c = 0; c < cells.size(); ++c)
                ui().ListSetCell(kList, row, static_cast<int>(c), cells[c]);
        }
    }
    std::vector<std::string> column(int c) {
        std::vector<std::string> out;
        for (int r = 0; r < ui().ListRowCount(kList); ++r) out.push_back(ui().ListGetCell(kList, r, c));
        return out;
    }
    void clickHeader(int column) { OnResultHeaderClicked(app->shell(), column); }

    static std::string tempPath(const std::string& name) { return shopvane::testing::TempPath(name); }
    static std::string readFile(const std::string& path) { return shopvane::testing::ReadFile(path); }
    void exportTo(const std::string& path, FileType type = FileType::CsvGbk) {
        responder.queuePath(path, type);
        QTest::mouseClick(widget("按钮导出"), Qt::LeftButton);
    }
    // An export that meets a full disk: no file may grow past 32 KiB meanwhile.
    void exportToFullDisk(const std::string& path, FileType type = FileType::CsvGbk) {
        shopvane::testing::WithFileSizeLimit(32768, [&] { exportTo(path, type); });
    }
};

}  // namespace

TEST_F(ListOperationsTest, HeaderClicksAlternateAscendingAndDescending) {
    fill({{"1", "1", "300", "40", "30"}, {"2", "1", "100", "20", "12.5"}, {"3", "1", "200", "90", "99"}});
    clickHeader(4);
    EXPECT_EQ(column(4), (std::vector<std::string>{"12.5", "30", "99"}));
    EXPECT_EQ(column(0), (std::vector<std::string>{"2", "1", "3"}));  // 序号 travels with its row
    EXPECT_EQ(column(3), (std::vector<std::string>{"20", "40", "90"}));
    clickHeader(2);  // the second click, on another column: descending
    EXPECT_EQ(column(2), (std::vector<std::string>{"300", "200", "100"}));
    clickHeader(2);
    EXPECT_EQ(column(2), (std::vector<std::string>{"100", "200", "300"}));
    EXPECT_EQ(app->shell().sortClickCount, 3);
}

TEST_F(ListOperationsTest, TextsThatAreNotNumbersKeepOrReverseTheirOrder) {
    fill({{"1", "", "", "", "", "", "2014/11/27 10:00:00", "http://b"},
          {"2", "", "", "", "", "", "2014/01/01 09:00:00", "http://a"},
          {"3", "", "", "", "", "", "2013/12/31 23:00:00", "http://c"}});
    clickHeader(7);
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
    clickHeader(7);
    EXPECT_EQ(column(0), (std::vector<std::string>{"3", "2", "1"}));
}

// The delisting time's header sorts by the moment, in both forms the column holds; a text that is
// no date-time (an error, an empty cell) reads as the earliest. As numbers all four dates are 2014.
TEST_F(ListOperationsTest, DelistingTimesSortByTheirMoment) {
    fill({{"a", "", "", "", "", "", "2014/11/1 08:00:00"},
          {"b", "", "", "", "", "", "2014-2-1 08:00:00"},
          {"c", "", "", "", "", "", Gbk("连接错误！")},
          {"d", "", "", "", "", "", "2014-11-01 07:00:00"},
          {"e", "", "", "", "", "", ""},
          {"f", "", "", "", "", "", "2014/11/1"}});
    clickHeader(6);
    auto order = column(0);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 2), (std::set<std::string>{"c", "e"}));
    EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()),
              (std::vector<std::string>{"b", "f", "d", "a"}));
    clickHeader(6);
    order = column(0);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
              (std::vector<std::string>{"a", "d", "f", "b"}));
}

TEST_F(ListOperationsTest, EqualKeysLandWhereTheInsertionPutsThem) {
    fill({{"a", "", "", "", "", "5"}, {"b", "", "", "", "", "7"}, {"c", "", "", "", "", "5"}});
    clickHeader(5);
    EXPECT_EQ(column(0), (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(ListOperationsTest, SortAndClearWaitForTheCollection) {
    fill({{"2"}, {"1"}});
    ++app->shell().activeCollections;
    clickHeader(0);
    QTest::mouseClick(widget("按钮清空"), Qt::LeftButton);
    ASSERT_EQ(responder.boxes().size(), 2u);
    EXPECT_EQ(responder.boxes()[0].text, "采集和下架时间查询还没有结束，请等结束后再排序！");
    EXPECT_EQ(responder.boxes()[1].text, "采集和下架时间查询还没有结束，请等结束后再清空！");
    EXPECT_EQ(column(0), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(app->shell().sortClickCount, 0);
    --app->shell().activeCollections;
    clickHeader(0);
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2"}));
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    QTest::mouseClick(widget("按钮清空"), Qt::LeftButton);
    EXPECT_EQ(ui().ListRowCount(kList), 0);
    EXPECT_EQ(U(ui().ReadText(Ctl::标签是否结束)), "已结束");  // clearing leaves the state as it was
}

TEST_F(ListOperationsTest, ExportWritesTheExactBytes) {
    const std::string path = tempPath("export-two.csv");
    fill({{"1", "1", "42", "128.00", "99.00", "12", "2014/11/27 10:00:00", "http://i/item.htm?id=42"},
          {"2", "1", "43", "", Gbk("面议"), "", "", ""}});
    exportTo(path);
    EXPECT_EQ(readFile(path),
              CsvHeader() + "\r\n1,1,42,128.00,99.00,12,2014/11/27 10:00:00,http://i/item.htm?id=42,,\r\n" +
                  "2,1,43,," + Gbk("面议") + ",,,,,\r\n");
    ui().ListDeleteAll(kList);
    exportTo(path);  // over the old file: replaced, not appended to
    EXPECT_EQ(readFile(path), CsvHeader());
    EXPECT_EQ(responder.dialogsShown(), 2);
    EXPECT_TRUE(responder.boxes().empty());
}

// The rows are counted when the button is clicked: rows a running collection appends while the
// dialog is open are not written (their cells may not be filled yet).
TEST_F(ListOperationsTest, RowsAddedWhileTheDialogIsOpenAreNotWritten) {
    const std::string path = tempPath("export-counted.csv");
    fill({{"1", "1", "42"}});
    responder.whileDialogOpen([this] { fill({{"2", "1"}}); });
    exportTo(path);
    EXPECT_EQ(readFile(path), CsvHeader() + "\r\n1,1,42,,,,,,,\r\n");
    EXPECT_EQ(ui().ListRowCount(kList), 2);
}

TEST_F(ListOperationsTest, CancelledDialogWritesNothing) {
    const std::string path = tempPath("export-cancelled.csv");
    std::remove(path.c_str());
    responder.queuePath(std::nullopt);
    QTest::mouseClick(widget("按钮导出"), Qt::LeftButton);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(ListOperationsTest, UnwritablePathIsReported) {
    exportTo("/nonexistent-folder/out.csv");
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "导出失败，无法写入文件：/nonexistent-folder/out.csv");
}

TEST_F(ListOperationsTest, AwkwardCellsReadBackWithAnIndependentCsvReader) {
    const std::string path = tempPath("export-awkward.csv");
    // The shop and the place too: words with commas and quotes.
    const std::vector<std::string> cells = {"1,5",
                                            "say \"hi\"",
                                            "two\r\nlines",
                                            "=SUM(A1)",
                                            "+86",
                                            "@x",
                                            Gbk("连衣裙,夏"),
                                            "plain",
                                            Gbk("好物,\"旗舰\"店"),
                                            "-"};
    const std::vector<std::string> signs = {"-1+2", "\tcmd", "\rcr", "-5", "-0.5",
                                            "-",    "-1e3",  "x-1",  "",   "=1"};
    fill({cells, signs});
    exportTo(path);
    // Python's csv module with the gbk codec reads every cell back (the formula guard adds "'").
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding='gbk',newline='')))\n"
        "assert len(rows)==3 and len(rows[1])==10 and len(rows[2])==10, rows\n"
        "print('\\x1f'.join(rows[1]+rows[2]),end='')\n";
    std::ofstream(path + ".py") << script;
    const std::string command = "python3 " + path + ".py " + path + " > " + path + ".out";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string back = GbkToUtf8(Utf8ToGbk(readFile(path + ".out")));
    EXPECT_EQ(back,
              "1,5\x1fsay "
              "\"hi\"\x1ftwo\r\nlines\x1f'=SUM(A1)\x1f'+86\x1f'@x\x1f连衣裙,夏\x1fplain\x1f好物,"
              "\"旗舰\"店\x1f'-\x1f"
              "'-1+2\x1f'\tcmd\x1f'\rcr\x1f-5\x1f-0.5\x1f'-\x1f-1e3\x1fx-1\x1f\x1f'=1");
}

// A write that fails half way (here the file size limit, as a full disk would) leaves the old
// export whole and no half-written file beside it.
TEST_F(ListOperationsTest, FailedExportLeavesTheOldFileIntact) {
    const std::string path = tempPath("export-full.csv");
    const std::string old(30000, 'o');
    std::ofstream(path, std::ios::binary) << old;
    std::vector<std::vector<std::string>> rows(400, {"1", "1", std::string(100, '7'), "", "", "", "", ""});
    fill(rows);
    exportToFullDisk(path);
    EXPECT_TRUE(readFile(path) == old) << "the old export was damaged";
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "导出失败，无法写入文件：" + path);
    EXPECT_FALSE(std::ifstream(path + ".part").good());
}

// A workbook is made in the temporary folder first: a TMPDIR that names no folder, or a file, fails
// the export with a box that names it; the program lives on, the old file stays, and the next
// export (a CSV needs no temporary folder) is written.
TEST_F(ListOperationsTest, AnUnusableTemporaryFolderFailsTheWorkbookWithABox) {
    const std::string path = tempPath("export-tmpdir.xlsx"), aFile = tempPath("tmpdir-is-a-file");
    std::ofstream(aFile) << "x";
    fill({{"1", "1", "42", "9.9", "9.9", "3", "", ""}});
    const char* before = std::getenv("TMPDIR");
    const std::string kept = before ? before : "";
    for (const std::string& tmpdir : {tempPath("no-such-folder") + "/inside", aFile}) {
        SCOPED_TRACE(tmpdir);
        std::ofstream(path, std::ios::binary) << "old";
        const std::size_t boxes = responder.boxes().size();
        setenv("TMPDIR", tmpdir.c_str(), 1);
        exportTo(path, FileType::Workbook);
        before ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
        ASSERT_EQ(responder.boxes().size(), boxes + 1);
        EXPECT_EQ(responder.boxes().back().text, "导出失败，临时文件夹不存在或不可写：" + tmpdir);
        EXPECT_EQ(readFile(path), "old");
    }
    exportTo(tempPath("export-after.csv"));
    EXPECT_EQ(readFile(tempPath("export-after.csv")).substr(0, 4), Gbk("序号"));
    std::remove(aFile.c_str());
}

// The dialog's path is written as chosen, whatever its characters (these have no GBK form).
// A link planted at the part file's name is neither followed nor reused: the file it points to
// is never made, and the export still lands whole where it was asked to.
TEST_F(ListOperationsTest, ExportFollowsNoPlantedLink) {
    namespace fs = std::filesystem;
    const std::string path = tempPath("export-planted.csv"), victim = tempPath("export-victim");
    fs::remove(path);
    fs::remove(victim);
    fs::remove(path + ".part");
    fs::create_symlink(victim, path + ".part");
    fill({{"1", "1", "42"}});
    exportTo(path);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::is_symlink(path + ".part")) << "the planted link is left as it was";
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(readFile(path), CsvContent({{"1", "1", "42", "", "", "", "", "", "", ""}}));
    EXPECT_FALSE(fs::exists(path + ".part1")) << "the part file went into place";
    fs::remove(path + ".part");
    fs::remove(path);
}

// A file replaced keeps its permission bits (a private export stays private); a link the seller
// made stays a link, and the file it leads to gets the export.
TEST_F(ListOperationsTest, ExportKeepsTheFilesModeAndTheSellersLink) {
    namespace fs = std::filesystem;
    fill({{"1", "1", "42"}});
    const std::string content = CsvContent({{"1", "1", "42", "", "", "", "", "", "", ""}});
    const std::string file = tempPath("export-private.csv");
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    exportTo(file);
    EXPECT_EQ(readFile(file), content);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const std::string link = tempPath("export-link.csv"), real = tempPath("export-real.csv");
    fs::remove(link);
    std::ofstream(real) << "old";
    fs::create_symlink(fs::path(real).filename(), link);  // relative, as people make them
    exportTo(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), content);
    EXPECT_TRUE(responder.boxes().empty());
    for (const std::string& made : {file, link, real}) fs::remove(made);
}

TEST_F(ListOperationsTest, ExportGoesToThePathChosenWhateverItsCharacters) {
    const std::filesystem::path folder = tempPath("导出ö😀");
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "价格ö.csv").string();
    fill({{"1", "1", "42"}});
    exportTo(path);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_EQ(readFile(path).substr(0, CsvHeader().size()), CsvHeader());
    std::filesystem::remove_all(folder);
}

// Each file type the dialog offers keeps what the export promises: the file's content follows
// the chosen type, whatever the name; the rows are those present at the click; a failed write
// leaves the old file whole and names its path.
TEST_F(ListOperationsTest, EveryFileTypeKeepsTheExportsPromises) {
    const std::filesystem::path folder = tempPath("导出ö-types");
    std::filesystem::create_directories(folder);
    const struct {
        FileType type;
        const char* reader;
    } types[] = {
        {FileType::CsvGbk, "csv-gbk"}, {FileType::CsvUtf8, "csv-utf8"}, {FileType::Workbook, "xlsx"}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.reader);
        const std::string path = (folder / ("价格ö-" + std::string(t.reader))).string();  // no extension
        ui().ListDeleteAll(kList);
        fill({{"1", "1", "1234567890123456789", "128.00", "99.00", "12", "2014/11/27 10:00:00",
               "http://i/1"}});
        responder.whileDialogOpen([this] { fill({{"2", "1"}}); });
        exportTo(path, t.type);
        const auto back = shopvane::testing::ReadBackTable(t.reader, path);
        EXPECT_EQ(back.rows, 2) << "the titles and the row present at the click";
        EXPECT_EQ(back.at(1, 6).value, "付款数/收货数");
        EXPECT_EQ(back.at(2, 3).value, "1234567890123456789");
        EXPECT_EQ(back.at(2, 3).type, "str");
        EXPECT_EQ(readFile(path).substr(0, 2) == "PK", t.type == FileType::Workbook);

        // The failure's message names the path in GBK, which has no "ö".
        const std::string full = tempPath(std::string("full-") + t.reader), old(30000, 'o');
        std::ofstream(full, std::ios::binary | std::ios::trunc) << old;
        // Random digits: more than the limit even compressed in a workbook.
        std::mt19937_64 random(7);
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < 4000; ++i)
            rows.push_back(
                {"1", "1", std::to_string(random()) + std::to_string(random()) + std::to_string(random())});
        fill(rows);
        const std::size_t boxes = responder.boxes().size();
        exportToFullDisk(full, t.type);
        EXPECT_TRUE(readFile(full) == old) << "the old export was damaged";
        ASSERT_EQ(responder.boxes().size(), boxes + 1);
        EXPECT_EQ(responder.boxes().back().text, "导出失败，无法写入文件：" + full);
        EXPECT_FALSE(std::ifstream(full + ".part").good());
        std::remove(full.c_str());
    }
    std::filesystem::remove_all(folder);
}

TEST_F(ListOperationsTest, PopupMenuOnlyAfterTheCollectionAndCopyTakesTheSelectedAddress) {
    fill({{"1", "", "", "", "", "", "", "http://item/1"}, {"2", "", "", "", "", "", "", "http://item/2"}});
    OnResultRightClicked(app->shell());
    EXPECT_TRUE(responder.menus().empty());
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    window().listView(kList)->selectRow(1);
    responder.queueMenuChoice(0);
    OnResultRightClicked(app->shell());
    ASSERT_EQ(responder.menus().size(), 1u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://item/2"));
    window().listView(kList)->clearSelection();
    responder.queueMenuChoice(0);
    OnResultRightClicked(app->shell());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

// A right click opens the menu; the keyboard's menu key does not (it would open it at the mouse
// pointer, wherever that is).
TEST_F(ListOperationsTest, OnlyARightClickOpensThePopupMenu) {
    fill({{"1", "", "", "", "", "", "", "http://item/1"}});
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    QTableView* view = window().listView(kList);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(view, &key);
    QContextMenuEvent keyOnRows(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(view->viewport(), &keyOnRows);
    EXPECT_TRUE(responder.menus().empty());
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(view->viewport(), &click);
    EXPECT_EQ(responder.menus().size(), 1u);
}
