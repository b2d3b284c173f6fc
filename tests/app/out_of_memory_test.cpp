// Memory that runs out ends the operation that needed it, with its message, never the program:
// in a handler on the window's thread, on an analysis' thread, and in a collection's threads.
// Allocations above a size fail while the test says so, through this program's own operator new.
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include "collect/list_operations.h"
#include "support/child_market.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"
#include "text/datetime.h"

// GCC says so with a macro, clang with a feature.
#if defined(__SANITIZE_THREAD__)
#define THREAD_SANITIZER
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_SANITIZER
#endif
#endif

namespace {

std::atomic<std::size_t> g_failAbove{0};  // 0: every allocation is served

#ifdef THREAD_SANITIZER
// ThreadSanitizer would see Qt's allocations through this program's operator new, but not Qt's
// own synchronisation (Qt is not built with it): it reports races that are not there.
constexpr bool kAllocationsCanFail = false;
}  // namespace
#else
constexpr bool kAllocationsCanFail = true;

void* allocate(std::size_t size) {
    const std::size_t limit = g_failAbove.load(std::memory_order_relaxed);
    if (limit > 0 && size > limit) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

}  // namespace

// Every form that frees with free(): a sanitizer's own forms would not match it.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#endif

using namespace shopvane;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

constexpr Ctl kList = Ctl::超级列表框1;

// Allocations larger than bytes fail while it lives.
class MemoryLimit {
public:
    explicit MemoryLimit(std::size_t bytes) { g_failAbove = bytes; }
    ~MemoryLimit() { g_failAbove = 0; }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;
};

class OutOfMemoryTest : public WindowTest {
protected:
    void SetUp() override {
        if (!kAllocationsCanFail) GTEST_SKIP() << "no allocation can be made to fail under ThreadSanitizer";
        WindowTest::SetUp();
    }

    // rows rows of the result list, each another item (its ID width bytes long) that sells 3 and
    // ends tomorrow.
    void fill(int rows, std::size_t width) {
        const std::string tomorrow = DateTimeText(AddDays(CurrentDateTime(), 1));
        std::vector<std::vector<std::string>> cells;
        for (int r = 0; r < rows; ++r) {
            std::string id = std::to_string(r + 1);  // every item another
            id.insert(0, width - std::min(width, id.size()), '0');
            cells.push_back({std::to_string(r + 1), "1", id, "9.90", "9.90", "3", tomorrow,
                             "http://item.taobao.com/item.htm?id=4"});
        }
        ui().ListAppendRows(kList, rows);
        ui().ListSetRows(kList, 0, cells);
        ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    }
    bool boxSaid(const std::string& text) {
        for (const auto& box : responder.boxes())
            if (box.text == text) return true;
        return false;
    }
};

}  // namespace

// The export's bytes (8 MB) find no memory: the export fails with its box, the old file stays,
// and the next export, with memory again, is written.
TEST_F(OutOfMemoryTest, AnExportWithoutMemoryFailsWithItsBox) {
    const std::string path = shopvane::testing::TempPath("out-of-memory.csv");
    std::ofstream(path) << "old";
    fill(20000, 400);
    responder.queuePath(path, FileType::CsvGbk);
    {
        MemoryLimit limit(4u << 20);
        QTest::mouseClick(widget("按钮导出"), Qt::LeftButton);
    }
    EXPECT_TRUE(boxSaid("导出失败，内存不足：" + path)) << responder.boxes().back().text;
    EXPECT_EQ(shopvane::testing::ReadFile(path), "old");
    responder.queuePath(path, FileType::CsvGbk);
    QTest::mouseClick(widget("按钮导出"), Qt::LeftButton);
    EXPECT_GT(shopvane::testing::ReadFile(path).size(), 8000000u);
    std::remove(path.c_str());
}

// The listing-time analysis reads every row at once on its own thread: without memory for them
// it says so and ends, and the next click analyses again.
TEST_F(OutOfMemoryTest, AnAnalysisWithoutMemoryEndsWithItsBox) {
    fill(200000, 12);
    widget<QRadioButton>("单选框采集")->click();
    {
        MemoryLimit limit(1u << 20);
        clickTab(1);
        ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 30000));
    }
    EXPECT_TRUE(boxSaid("分析没有完成：内存不足"));
    const std::size_t boxes = responder.boxes().size();
    clickTab(1);
    ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 30000));
    EXPECT_EQ(responder.boxes().size(), boxes);
    // Every row's 3 in the one slot of its delisting time.
    bool found = false;
    for (int hour = 1; hour <= 24; ++hour)
        for (int day = 1; day <= 7; ++day)
            found = found || ui().ListGetCell(Ctl::超级列表框2, hour, day) == "600000";
    EXPECT_TRUE(found);
}

// A collection whose pages find no memory (each page's bytes are more than may be had) still ends
// by itself, with the button back, and the next collection runs whole. The simulator runs as a
// process of its own: its memory is not the window's.
TEST_F(OutOfMemoryTest, ACollectionWithoutMemoryStillEnds) {
    shopvane::testing::ChildMarket market(MARKET_SIM, {"--seed", "3"});
    ASSERT_TRUE(market.running());
    app.reset();
    open(market.endpoints());
    app->shell().tuning = {2, 10, 20, 0};
    widget<QSlider>("滑块条1")->setValue(2);
    ui().WriteText(Ctl::编辑框1, Gbk("连衣裙"));
    for (const std::size_t limit : {std::size_t{64} << 10, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        ui().ListDeleteAll(kList);
        const std::size_t boxes = responder.boxes().size();
        {
            MemoryLimit memory(limit);
            QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
            ASSERT_TRUE(WaitFor(
                [&] { return !CollectionBusy(app->shell()) && responder.boxes().size() > boxes; }, 60000));
        }
        EXPECT_EQ(widget<QPushButton>("按钮采集")->text(), QStringLiteral("采集"));
        if (limit == 0) {
            EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前2页已采集！");
            EXPECT_FALSE(ui().ListGetCell(kList, 91, kItemIdColumn).empty());
        }
    }
}

// Memory runs out in a collection's end (its second chance reads every row of a long list at once):
// the collection still ends, with the button back and its box, and the next one runs.
TEST_F(OutOfMemoryTest, MemoryRunningOutAtACollectionsEndStillEndsIt) {
    // Each lookup waits on the services: the list's new page is written well before the end.
    shopvane::testing::ChildMarket market(MARKET_SIM, {"--seed", "3", "--latency", "300"});
    ASSERT_TRUE(market.running());
    app.reset();
    open(market.endpoints());
    app->shell().tuning = {2, 10, 20, 0};
    fill(200000, 12);  // 200,000 rows' worth of a list read whole: more than memory allows below
    widget<QRadioButton>("单选框采集")->click();
    widget<QSlider>("滑块条1")->setValue(1);
    ui().WriteText(Ctl::编辑框1, Gbk("连衣裙"));
    const std::size_t boxes = responder.boxes().size();
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !ui().ListGetCell(kList, 200000 + 47, kItemIdColumn).empty(); }, 60000));
    {
        MemoryLimit memory(1u << 20);
        ASSERT_TRUE(WaitFor([&] { return !CollectionBusy(app->shell()) && responder.boxes().size() > boxes; },
                            60000));
    }
    EXPECT_EQ(responder.boxes().back().text, "数据采集完毕!");
    EXPECT_EQ(widget<QPushButton>("按钮采集")->text(), QStringLiteral("采集"));
    ui().ListDeleteAll(kList);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !CollectionBusy(app->shell()) && responder.boxes().size() > boxes + 1; },
                        60000));
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前1页已采集！");
    EXPECT_EQ(ui().ListRowCount(kList), 48);
}
