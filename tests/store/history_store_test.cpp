#include <gtest/gtest.h>
#include <sqlite3.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "history/history_tab.h"
#include "store/history_recorder.h"
#include "store/history_store.h"
#include "support/fixtures.h"
#include "text/text.h"

using namespace shopvane;
using shopvane::testing::ReadFile;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::pair<int, std::vector<std::string>>>;

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = shopvane::testing::TempPath("history");
        fs::remove_all(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::unique_ptr<HistoryStore> open(std::string* movedAside = nullptr) {
        std::string error;
        auto store = HistoryStore::Open(m_folder, movedAside, &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    std::string file() const { return (fs::path(m_folder) / HistoryStore::kFileName).string(); }

public:  // also the killed process's writer's
    static CollectionRecord asked(const std::string& keyword) {
        CollectionRecord what;
        what.keyword = keyword;
        what.tmall = true;
        what.pages = 3;
        what.started = "2026-12-13 14:00:00";
        return what;
    }
    static Rows rows(int first, int count) {
        Rows made;
        for (int r = first; r < first + count; ++r)
            made.push_back({r,
                            {std::to_string(r + 1), "1", std::to_string(40000000000LL + r), "128.00", "99.00",
                             "12", "", "http://item.taobao.com/item.htm?id=" + std::to_string(r)}});
        return made;
    }

protected:
    std::string m_folder;
};

}  // namespace

// A collection written as it runs reads back whole from a store opened again: its request, its
// rows in order with every byte of their GBK texts, the delisting times written later, its end.
TEST_F(HistoryStoreTest, ACollectionReadsBackAsItWasWritten) {
    std::int64_t first = 0, second = 0;
    {
        auto store = open();
        ASSERT_TRUE(store);
        first = store->BeginCollection(asked(Gbk("连衣裙")));
        ASSERT_GT(first, 0);
        Rows page = rows(0, 2);
        page[1].second[4] = Gbk("面议");
        page[1].second.insert(page[1].second.end(), {Gbk("好物旗舰店"), Gbk("浙江 杭州")});
        EXPECT_TRUE(store->WriteRows(first, page));
        EXPECT_TRUE(store->WriteRows(first, rows(2, 1)));
        // A time goes into a row the store holds, and makes none (row 7 was never written).
        EXPECT_TRUE(store->WriteDelistingTimes(
            first, {{0, "2014/11/27 10:00:00"}, {2, Gbk("错误时间！")}, {7, "2014/11/28 10:00:00"}}));
        EXPECT_TRUE(store->EndCollection(first, "2026-12-13 14:02:10", true, 4));
        // Bound parameters only: a keyword that is SQL is a keyword.
        second = store->BeginCollection(asked("'); DROP TABLE collections; --"));
        EXPECT_TRUE(store->WriteRows(second, rows(0, 1)));
    }
    auto store = open();
    const auto all = store->Collections();
    ASSERT_EQ(all.size(), 2u);
    // One that ended before its last page by itself says why.
    const std::int64_t third = store->BeginCollection(asked("x"));
    EXPECT_TRUE(store->EndCollection(third, "2026-12-13 15:00:00", false, 0, Gbk("服务器暂时不可用")));
    EXPECT_EQ(store->Collection(third)->cutShort, Gbk("服务器暂时不可用"));
    EXPECT_EQ(KeptStateText(*store->Collection(third)), Gbk("不完整"));
    EXPECT_EQ(all[1].cutShort, "");
    EXPECT_TRUE(store->Delete(third));
    EXPECT_EQ(all[0].id, second);  // newest first
    EXPECT_EQ(all[0].keyword, "'); DROP TABLE collections; --");
    EXPECT_EQ(all[0].ended, "") << "never ended: unfinished";
    EXPECT_EQ(all[1].keyword, Gbk("连衣裙"));
    EXPECT_TRUE(all[1].tmall);
    EXPECT_FALSE(all[1].bySales);
    EXPECT_EQ(all[1].pages, 3);
    EXPECT_EQ(all[1].started, "2026-12-13 14:00:00");
    EXPECT_EQ(all[1].ended, "2026-12-13 14:02:10");
    EXPECT_EQ(all[1].rows, 3);
    EXPECT_TRUE(all[1].stopped);
    EXPECT_EQ(all[1].rowsLost, 4);
    EXPECT_FALSE(all[0].stopped);
    const auto back = store->Rows(first);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1][4], Gbk("面议"));
    EXPECT_EQ(back[1][8], Gbk("好物旗舰店"));
    EXPECT_EQ(back[1][9], Gbk("浙江 杭州"));
    EXPECT_EQ(back[0][8], "") << "a row written without its shop";
    EXPECT_EQ(back[0][6], "2014/11/27 10:00:00");
    EXPECT_EQ(back[2][6], Gbk("错误时间！"));
    EXPECT_EQ(back[1][6], "");
    EXPECT_EQ(back[2][7], "http://item.taobao.com/item.htm?id=2");

    EXPECT_TRUE(store->Delete(first));
    EXPECT_EQ(store->Collections().size(), 1u);
    EXPECT_TRUE(store->Rows(first).empty());
    EXPECT_GT(store->SizeOnDisk(), 0);
    EXPECT_TRUE(store->DeleteAll());
    EXPECT_TRUE(store->Collections().empty());
}

// A store's writer that goes on until its process is killed, reporting each batch once written.
void WriteUntilKilled(const std::string& folder, const std::function<bool(int)>& report) {
    auto store = HistoryStore::Open(folder, nullptr, nullptr);
    const std::int64_t id = store ? store->BeginCollection(HistoryStoreTest::asked("kill")) : 0;
    for (int batch = 0; id > 0; ++batch)
        if (!store->WriteRows(id, HistoryStoreTest::rows(batch * 10, 10)) || !report(batch)) break;
}

#ifdef _WIN32
// The killed process on Windows: this program again, told by its environment to be the writer.
TEST(HistoryStoreChild, WritesUntilKilled) {
    const char* folder = std::getenv("SHOPVANE_STORE_CHILD");
    if (!folder) GTEST_SKIP() << "the killed-process test's child only";
    WriteUntilKilled(folder,
                     [](int batch) { return std::printf("%d\n", batch) > 0 && std::fflush(stdout) == 0; });
}
#endif

// A process killed in the middle of a collection loses nothing it had written: every batch it
// reported written is there when the store is opened again, the collection shown as unfinished.
TEST_F(HistoryStoreTest, AKilledProcessLosesNoRowItWrote) {
    int last = -1;
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reports = nullptr, child_reports = nullptr;
    ASSERT_TRUE(CreatePipe(&reports, &child_reports, &inherited, 0));
    SetHandleInformation(reports, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=HistoryStoreChild.WritesUntilKilled";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = child_reports;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    SetEnvironmentVariableA("SHOPVANE_STORE_CHILD", m_folder.c_str());
    const bool started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
    SetEnvironmentVariableA("SHOPVANE_STORE_CHILD", nullptr);
    CloseHandle(child_reports);
    ASSERT_TRUE(started);
    // The child's own test output comes on the same pipe: a report is a line of digits alone.
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (last < 30 && ::ReadFile(reports, &c, 1, &got, nullptr) && got == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            last = std::stoi(line);
        line.clear();
    }
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    CloseHandle(reports);
    ASSERT_EQ(status, 9u);
#else
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        WriteUntilKilled(m_folder,
                         [&](int batch) { return write(report[1], &batch, sizeof batch) == sizeof batch; });
        _exit(1);
    }
    close(report[1]);
    int batch = -1;
    while (last < 30 && read(report[0], &batch, sizeof batch) == sizeof batch) last = batch;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(report[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
#endif
    ASSERT_GE(last, 30);

    auto store = open();
    const auto all = store->Collections();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].ended, "");
    const auto back = store->Rows(all[0].id);
    ASSERT_GE(back.size(), static_cast<std::size_t>((last + 1) * 10));
    ASSERT_EQ(back.size() % 10, 0u) << "a batch is kept whole or not at all";
    for (std::size_t r = 0; r < back.size(); ++r) EXPECT_EQ(back[r][0], std::to_string(r + 1));
}

// A file at the store's path that is no store of ours is moved aside with a date, never deleted,
// and a new store starts there.
TEST_F(HistoryStoreTest, AFileThatIsNoStoreOfOursIsMovedAside) {
    std::string whole;
    {
        auto store = open();
        const std::int64_t id = store->BeginCollection(asked("x"));
        for (int batch = 0; batch < 50; ++batch) store->WriteRows(id, rows(batch * 20, 20));
    }
    whole = shopvane::testing::ReadFile(file());
    ASSERT_GT(whole.size(), 8192u);
    std::mt19937 random(5);
    std::string noise(20000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const struct {
        const char* what;
        std::string bytes;
        const char* sql;  // run on the file after writing it, or nothing
    } cases[] = {
        {"a store cut short", whole.substr(0, whole.size() / 2), nullptr},
        {"random bytes", noise, nullptr},
        {"a store of a newer version", "", "CREATE TABLE t(x); PRAGMA user_version=99;"},
        {"another program's database", "", "CREATE TABLE customers(name TEXT);"},
        // Our version's number, but not our tables: every write would fail to prepare.
        {"a database that only claims our version", "",
         "CREATE TABLE collections(id INTEGER PRIMARY KEY); CREATE TABLE result_rows(collection); "
         "PRAGMA user_version=1;"},
        // The collections of a second version, claiming the watch's version without its tables.
        {"a store that claims the watch's version", "",
         "CREATE TABLE collections(id INTEGER PRIMARY KEY, keyword BLOB, tmall, by_sales, pages, started, "
         "ended, stopped, rows_lost); CREATE TABLE result_rows(collection, row, number, page, item_id, "
         "fixed_price, price, sales, delisting, address); PRAGMA user_version=3;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        if (c.sql) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else {
            std::ofstream(file(), std::ios::binary) << c.bytes;
        }
        const std::string before = shopvane::testing::ReadFile(file());
        std::string aside;
        auto store = open(&aside);
        ASSERT_TRUE(store);
        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(aside.starts_with(file() + ".")) << aside;
        EXPECT_TRUE(aside.ends_with(".aside")) << aside;
        EXPECT_EQ(shopvane::testing::ReadFile(aside), before) << "kept as it was";
        EXPECT_TRUE(store->Collections().empty());
        EXPECT_GT(store->BeginCollection(asked("new")), 0) << "the new store works";
    }
}

#ifndef _WIN32  // a file size limit stands in for a full disk
// A full disk: the write fails and says so; what was stored before stays, and the batch that
// failed leaves nothing half written.
TEST_F(HistoryStoreTest, AFullDiskFailsTheWriteAndKeepsWhatWasStored) {
    auto store = open();
    const std::int64_t id = store->BeginCollection(asked("full"));
    ASSERT_TRUE(store->WriteRows(id, rows(0, 10)));
    bool failed = false;
    shopvane::testing::WithFileSizeLimit(static_cast<std::uint64_t>(store->SizeOnDisk()) + 4096, [&] {
        for (int batch = 1; batch < 200 && !failed; ++batch)
            failed = !store->WriteRows(id, rows(batch * 100, 100));
    });
    EXPECT_TRUE(failed);
    store.reset();
    store = open();
    const auto back = store->Rows(id);
    ASSERT_GE(back.size(), 10u);
    EXPECT_EQ(back[9][0], "10");
    EXPECT_EQ((back.size() - 10) % 100, 0u) << "the failed batch left none of its rows";
}
#endif

// Another program holds the store from a collection's middle until after the recorder's last try on
// the way out: the rows still waiting are lost then, counted, and the end written with the count
// once the store is free within its wait, so the collection shows as incomplete, not as cut off.
TEST_F(HistoryStoreTest, WhatStillWaitsOnTheWayOutIsCountedLost) {
    std::int64_t id = 0;
    {
        auto recorder = std::make_unique<HistoryRecorder>(open());
        const int c = recorder->Begin(asked("held"));
        for (const auto& [row, cells] : rows(0, 10)) recorder->Row(c, row, cells);
        recorder->Flush();
        id = recorder->Outcome(c).id;
        ASSERT_GT(id, 0);
        sqlite3* other = nullptr;
        sqlite3_open(file().c_str(), &other);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const auto& [row, cells] : rows(10, 5)) recorder->Row(c, row, cells);
        recorder->End(c, "2026-12-13 14:05:00");
        recorder->Flush();
        EXPECT_TRUE(recorder->Outcome(c).waiting);
        EXPECT_EQ(recorder->Outcome(c).rowsLost, 0);  // not lost while the program runs
        // The last try waits the store's 5 s in vain; the end after it finds the store free.
        std::thread freed([other] {
            std::this_thread::sleep_for(std::chrono::seconds(7));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
        recorder.reset();
        freed.join();
    }
    const auto kept = open()->Collection(id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ended, "2026-12-13 14:05:00");
    EXPECT_EQ(kept->rows, 10);
    EXPECT_EQ(kept->rowsLost, 5);
    EXPECT_EQ(KeptStateText(*kept), Gbk("不完整"));
}

// A second program on the same store: both read, and the second writes too, waiting for the
// first's transaction.
TEST_F(HistoryStoreTest, TwoProgramsShareTheStore) {
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first && second);
    const std::int64_t a = first->BeginCollection(asked("a"));
    const std::int64_t b = second->BeginCollection(asked("b"));
    EXPECT_TRUE(first->WriteRows(a, rows(0, 5)));
    EXPECT_TRUE(second->WriteRows(b, rows(0, 7)));
    EXPECT_EQ(first->Collections().size(), 2u);
    EXPECT_EQ(second->Rows(a).size(), 5u);
    EXPECT_EQ(first->Rows(b).size(), 7u);
}

// Threads that collect hand their writes over and go on; everything handed over is in the store
// once the recorder is flushed or gone, each collection's rows and times where they belong.
TEST_F(HistoryStoreTest, TheRecorderWritesWhatThreadsHandOver) {
    {
        HistoryRecorder recorder(open());
        const int a = recorder.Begin(asked("a")), b = recorder.Begin(asked("b"));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (const auto& [row, cells] : rows(t * 250, 250)) {
                    recorder.Row(t % 2 ? b : a, row, cells);
                    recorder.DelistingTime(t % 2 ? b : a, row, "2014/11/27 10:00:00");
                }
            });
        for (auto& thread : threads) thread.join();
        recorder.Flush();
        EXPECT_FALSE(recorder.Failing());
        recorder.End(a, "2026-12-13 14:02:10");
    }
    auto store = open();
    const auto all = store->Collections();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].keyword, "a");
    EXPECT_EQ(all[1].ended, "2026-12-13 14:02:10");
    EXPECT_EQ(all[0].ended, "");
    for (const auto& c : all) {
        const auto back = store->Rows(c.id);
        ASSERT_EQ(back.size(), 500u) << c.keyword;
        for (const auto& cells : back) EXPECT_EQ(cells[6], "2014/11/27 10:00:00");
    }
}

#ifndef _WIN32  // a file size limit stands in for a full disk
// A store that cannot be written (here a full disk): the recorder says so, and what was written
// before stays.
TEST_F(HistoryStoreTest, TheRecorderSaysWhenTheStoreCannotBeWritten) {
    std::int64_t first = 0;
    {
        auto store = open();
        first = store->BeginCollection(asked("before"));
        ASSERT_TRUE(store->WriteRows(first, rows(0, 10)));
    }
    {
        HistoryRecorder recorder(open());
        shopvane::testing::WithFileSizeLimit(fs::file_size(file()) + 4096, [&] {
            const int c = recorder.Begin(asked("during"));
            for (const auto& [row, cells] : rows(0, 3000)) recorder.Row(c, row, cells);
            recorder.Flush();
        });
        EXPECT_TRUE(recorder.Failing());
    }
    auto store = open();
    EXPECT_EQ(store->Rows(first).size(), 10u);
}
#endif

// A store of the first version (made by the sqlite3 tool, the fuzzer's seed) is moved forward and
// keeps its collections, which ended neither stopped nor short; opened for reading only, it is
// read as it is, without being moved forward.
TEST_F(HistoryStoreTest, AStoreOfTheFirstVersionIsReadAndMovedForward) {
    const std::string seed = SHOPVANE_TESTS_DIR "/../fuzz/corpus/store/seed.db";
    fs::create_directories(m_folder);
    fs::copy_file(seed, file());
    {
        auto readOnly = HistoryStore::OpenReadOnly(m_folder);
        ASSERT_TRUE(readOnly);
        const auto all = readOnly->Collections();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_FALSE(all[0].stopped);
        EXPECT_EQ(all[0].rowsLost, 0);
        EXPECT_FALSE(readOnly->EndCollection(all[0].id, "2026-12-13 15:00:00", true)) << "read only";
    }
    EXPECT_EQ(ReadFile(file()), ReadFile(seed)) << "reading changed nothing";
    auto store = open();
    ASSERT_TRUE(store);
    const auto all = store->Collections();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[1].stopped);
    EXPECT_TRUE(store->EndCollection(all[1].id, "2026-12-13 15:00:00", true, 2));
    EXPECT_TRUE(store->Collection(all[1].id)->stopped);
    EXPECT_EQ(store->Collection(all[1].id)->rowsLost, 2);
    // Moved on to the watch's version: its collections' items can be followed back in time.
    EXPECT_TRUE(store->Watches().empty());
    const auto rows = store->Rows(all[1].id);
    ASSERT_FALSE(rows.empty());
    // Rows kept before the shop and the place have none, never invented ones.
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), static_cast<std::size_t>(HistoryStore::kRowCells));
        EXPECT_EQ(row[8], "");
        EXPECT_EQ(row[9], "");
    }
    const std::string item = rows[0][2];
    ASSERT_TRUE(store->Follow(item, "2026-12-13 15:00:00"));
    EXPECT_FALSE(store->Sightings(item).empty());
    WatchRecord watch;
    watch.keyword = "x";
    EXPECT_GT(store->AddWatch(watch), 0);
    // Its ids stay, and a new one follows them.
    EXPECT_GT(store->BeginCollection(asked("new")), std::max(all[0].id, all[1].id));
}

// Watched keywords, followed items and settings read back as written; a followed item is found in
// every collection that holds it (its first row there), whatever keyword found it.
TEST_F(HistoryStoreTest, KeepsWatchesAndFindsFollowedItemsInEveryCollection) {
    auto store = open();
    WatchRecord w;
    w.keyword = Gbk("连衣裙");
    w.tmall = w.bySales = true;
    w.pages = 4;
    w.hour = 21;
    w.everyHours = 6;
    w.enabled = false;
    w.lastSlot = 491234;
    w.id = store->AddWatch(w);
    ASSERT_GT(w.id, 0);
    ASSERT_TRUE(store->EndWatchRun(w.id, 7, 5, Gbk("新增1，消失0，改价2")));
    w.lastRun = "2026-12-14 09:00:00";
    w.lastCollection = 7;
    w.previousCollection = 5;
    w.lastSummary = Gbk("新增1，消失0，改价2");
    store->ClaimSlot(w.id, 0, w.lastRun);  // off: claims nothing, writes nothing
    ASSERT_TRUE(store->Watches()[0].lastRun.empty());
    WatchRecord on = w;
    on.enabled = true;
    on.lastSlot = 491300;
    ASSERT_TRUE(store->UpdateWatch(w, on));
    ASSERT_TRUE(store->ClaimSlot(w.id, 491301, w.lastRun));
    ASSERT_TRUE(store->UpdateWatch(on, w));  // back off; its slot never moves back
    WatchRecord second;
    second.keyword = "b";
    ASSERT_GT(store->AddWatch(second), w.id);
    auto watches = open()->Watches();
    ASSERT_EQ(watches.size(), 2u);
    const WatchRecord& back = watches[0];
    EXPECT_EQ(back.keyword, w.keyword);
    EXPECT_EQ(std::tuple(back.tmall, back.bySales, back.pages, back.hour, back.everyHours, back.enabled),
              std::tuple(true, true, 4, 21, 6, false));
    EXPECT_EQ(std::tuple(back.lastSlot, back.lastRun, back.lastCollection, back.previousCollection),
              std::tuple(std::int64_t{491301}, std::string("2026-12-14 09:00:00"), std::int64_t{7},
                         std::int64_t{5}));
    EXPECT_EQ(back.lastSummary, w.lastSummary);
    ASSERT_TRUE(store->DeleteWatch(w.id));
    EXPECT_EQ(store->Watches().size(), 1u);

    // Three collections of two keywords; the item is the third row of the first, listed twice in
    // the second (the first row counts), missing from the third.
    std::vector<std::int64_t> ids;
    for (const char* keyword : {"a", "b", "a"}) {
        CollectionRecord what = asked(keyword);
        what.bySales = ids.size() == 1;
        ids.push_back(store->BeginCollection(what));
        store->EndCollection(ids.back(), "2026-12-13 14:05:00");
    }
    const std::string item = "40000000002";
    auto withPrice = [&](Rows made, int at, const std::string& price) {
        made[static_cast<std::size_t>(at)].second[4] = price;
        return made;
    };
    ASSERT_TRUE(store->WriteRows(ids[0], withPrice(rows(0, 5), 2, "99.00")));
    Rows twice = withPrice(rows(0, 5), 2, "89.00");
    twice.push_back({9, twice[2].second});
    twice.back().second[4] = "1.00";
    ASSERT_TRUE(store->WriteRows(ids[1], twice));
    ASSERT_TRUE(store->WriteRows(ids[2], rows(10, 5)));
    ASSERT_TRUE(store->Follow(item, "2026-12-13 14:00:00"));
    ASSERT_TRUE(store->Follow(item, "2026-12-13 14:30:00")) << "following twice is following";
    ASSERT_TRUE(store->Follow("40000000013", "2026-12-13 14:10:00"));
    EXPECT_EQ(store->Followed(), (std::vector<std::string>{item, "40000000013"}));
    const auto seen = store->Sightings(item);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::tuple(seen[0].collection, seen[0].keyword, seen[0].price),
              std::tuple(ids[0], std::string("a"), std::string("99.00")));
    EXPECT_EQ(std::tuple(seen[1].collection, seen[1].keyword, seen[1].price),
              std::tuple(ids[1], std::string("b"), std::string("89.00")));
    EXPECT_EQ(store->SightingBefore(item, ids[2])->collection, ids[1]);
    EXPECT_EQ(store->SightingBefore(item, ids[1])->price, "99.00");
    EXPECT_FALSE(store->SightingBefore(item, ids[0]));
    // The last collection of the same keyword, source and order that ended before.
    EXPECT_EQ(store->PreviousCollection(*store->Collection(ids[2])), ids[0]);
    EXPECT_EQ(store->PreviousCollection(*store->Collection(ids[1])), 0);
    ASSERT_TRUE(store->Unfollow(item));
    EXPECT_EQ(store->Followed(), (std::vector<std::string>{"40000000013"}));

    EXPECT_EQ(store->Setting("cut_percent", "10"), "10");
    ASSERT_TRUE(store->SetSetting("cut_percent", "15"));
    EXPECT_EQ(open()->Setting("cut_percent", "10"), "15");
}

// Two programs on one store: a slot is claimed by exactly one, a watch switched off in one is off
// for the other, and a run cut off is claimed once more, once.
TEST_F(HistoryStoreTest, ASlotIsClaimedOnceWhateverTwoProgramsDo) {
    auto first = open(), second = open();
    WatchRecord w;
    w.keyword = "a";
    w.lastSlot = 100;
    w.id = first->AddWatch(w);
    const std::string at = "2026-12-14 09:00:00";
    EXPECT_TRUE(first->ClaimSlot(w.id, 101, at));
    bool written = false;
    EXPECT_FALSE(second->ClaimSlot(w.id, 101, at, &written));
    EXPECT_TRUE(written) << "refused by the claim, not by the disk";
    EXPECT_TRUE(second->ClaimRerun(w.id, 101, at));
    EXPECT_FALSE(first->ClaimRerun(w.id, 101, at)) << "once more, once";
    EXPECT_EQ(first->Watches()[0].slotRuns, 2);
    // A slot "in the future" counts as now.
    EXPECT_FALSE(first->PullBackSlot(w.id, 101));
    EXPECT_TRUE(first->PullBackSlot(w.id, 90));
    EXPECT_EQ(second->Watches()[0].lastSlot, 90);
    // Switched off in the first (which read it before the second's claim): off in the second,
    // and nothing else of the watch written over.
    WatchRecord off = w;
    off.enabled = false;
    ASSERT_TRUE(first->UpdateWatch(w, off));
    EXPECT_FALSE(second->ClaimSlot(w.id, 102, at));
    const WatchRecord back = second->Watches()[0];
    EXPECT_EQ(std::tuple(back.enabled, back.lastSlot, back.lastRun), std::tuple(false, std::int64_t{90}, at));
}

// A collection deleted while its run still writes keeps no row; an id once given never comes back,
// not even after every collection was deleted or the store opened again.
TEST_F(HistoryStoreTest, ADeletedCollectionTakesNoRowsAndItsIdNeverComesBack) {
    auto store = open();
    const std::int64_t first = store->BeginCollection(asked("a"));
    ASSERT_TRUE(store->WriteRows(first, rows(0, 3)));
    ASSERT_TRUE(store->Delete(first));
    EXPECT_TRUE(store->WriteRows(first, rows(3, 3))) << "nothing to write is no failure";
    EXPECT_TRUE(store->Rows(first).empty());
    const std::int64_t second = store->BeginCollection(asked("b"));
    EXPECT_GT(second, first);
    ASSERT_TRUE(store->DeleteAll());
    store = open();
    const std::int64_t third = store->BeginCollection(asked("c"));
    EXPECT_GT(third, second);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* orphans = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT count(*) FROM result_rows WHERE collection NOT IN (SELECT id FROM collections)", -1,
        &orphans, nullptr);
    ASSERT_EQ(sqlite3_step(orphans), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(orphans, 0), 0);
    sqlite3_finalize(orphans);
    sqlite3_close(db);
}

// A store read where it cannot be written still shows what its write-ahead log holds: the newest
// collections of a program that still runs, or that ended without folding the log in.
TEST_F(HistoryStoreTest, AStoreOpenedForReadingShowsWhatItsLogHolds) {
    auto writer = open();
    const std::int64_t id = writer->BeginCollection(asked("newest"));
    ASSERT_TRUE(writer->WriteRows(id, rows(0, 5)));
    ASSERT_TRUE(fs::exists(file() + "-wal"));
    const std::string copy = m_folder + "-copy";
    fs::remove_all(copy);
    fs::create_directories(copy);
    for (const char* part : {"", "-wal", "-shm"})
        fs::copy_file(file() + part, (fs::path(copy) / HistoryStore::kFileName).string() + part);
    {
        auto reader = HistoryStore::OpenReadOnly(copy);
        ASSERT_TRUE(reader);
        const auto all = reader->Collections();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].keyword, "newest");
        EXPECT_EQ(reader->Rows(id).size(), 5u);
    }
    fs::remove_all(copy);
}

// Nothing can be written beside a file in an empty folder: no store to read there.
TEST_F(HistoryStoreTest, NoStoreOpensForReadingWhereThereIsNone) {
    fs::create_directories(m_folder);
    EXPECT_FALSE(HistoryStore::OpenReadOnly(m_folder));
    std::ofstream(file()) << "not a database";
    EXPECT_FALSE(HistoryStore::OpenReadOnly(m_folder));
}
