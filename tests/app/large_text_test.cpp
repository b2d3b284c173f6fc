// Texts of several MiB from the marketplace, the time services and the release page must not
// reach a widget or a cell: memory stays small and the window keeps answering. Each test starts
// from a reset peak, so the figures are its own.
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "collect/delisting_lookup.h"
#include "collect/search_items.h"
#include "sim/market_sim.h"
#include "support/child_market.h"
#include "support/window_fixture.h"
#include "text/datetime.h"
#include "tools/update_check.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::ChildMarket;
using shopvane::testing::LongestStallUntil;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr long kMemoryLimitKb = 200 * 1024;
// The answers' huge texts. Under a sanitizer, whose lanes check memory errors and races rather than
// the limits, a smaller one keeps the run far from its time-outs: still thousands of times any
// limit of a cell.
#ifdef SHOPVANE_SANITIZED
constexpr std::size_t kHugeBytes = 512 << 10;
#else
constexpr std::size_t kHugeBytes = kHugeTextBytes;
#endif

// Prints the figures for the record, then checks the memory. The stall is printed only: a time
// depends on what else the machine runs (a CI run beside a build stalled 105 ms), so the GUI
// thread's stalls are measured by the benchmarks, against the machine's own noise.
void expectSmallAndResponsive(long peak, std::chrono::steady_clock::duration stall) {
    std::printf("peak resident memory %.1f MB, longest GUI stall %.1f ms\n", static_cast<double>(peak) / 1024,
                std::chrono::duration<double, std::milli>(stall).count());
#ifndef SHOPVANE_SANITIZED  // a sanitizer's shadow memory and slowness are not the program's
    EXPECT_LT(peak, kMemoryLimitKb);
#endif
}

// The process's peak resident memory since the last reset.
long peakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}
// Memory an earlier test freed is handed back first, so the peak is this test's own.
void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The simulator with seed 21 as a process of its own, so that its copies of the huge answers do
// not count against the window's memory.
class Market : public ChildMarket {
public:
    explicit Market(std::vector<std::string> options) : ChildMarket(MARKET_SIM, seeded(std::move(options))) {}
    // The endpoint's answers carry a huge text of hugeBytes.
    Market(const char* hugeEndpoint, std::size_t hugeBytes = kHugeBytes)
        : Market({"--huge", hugeEndpoint, "--huge-bytes", std::to_string(hugeBytes)}) {}

private:
    static std::vector<std::string> seeded(std::vector<std::string> options) {
        options.insert(options.begin(), {"--seed", "21"});
        return options;
    }
};

class LargeTextTest : public WindowTest {
protected:
    // One page collected with lookups against a simulator whose endpoint answers with a text of
    // several MiB, measured from the click to the end.
    void collectAgainstHuge(const char* endpoint, std::size_t hugeBytes = kHugeBytes) {
        collectAgainst(Market(endpoint, hugeBytes));
    }
    void collectAgainst(const ChildMarket& huge) {
        ASSERT_TRUE(huge.running());
        open(huge.endpoints());
        app->shell().tuning = {8, 10, 80, 0};  // quick retries: a page given up is given up soon
        resetPeak();
        collectOnePage();
        const auto stall = LongestStallUntil([this] { return collectionAnnounced(); });
        expectSmallAndResponsive(peakKb(), stall);
    }

    void collectOnePage() {
        widget<QRadioButton>("单选框天猫")->click();
        widget<QRadioButton>("单选框销量")->click();
        widget<QRadioButton>("单选框采集")->click();
        widget<QSlider>("滑块条1")->setValue(1);
        ui().WriteText(Ctl::编辑框1, kKeyword);
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    }
    bool collectionAnnounced() {
        for (const auto& box : responder.boxes())
            if (box.text == "数据采集完毕!") return !CollectionBusy(app->shell());
        return false;
    }
    std::string cell(int row, int column) { return ui().ListGetCell(Ctl::超级列表框1, row, column); }

    MarketSim market{21};  // not started: the child's data, for the expectations
};

}  // namespace

TEST_F(LargeTextTest, TimeServiceAnswersOfSeveralMiBAreNoTime) {
    collectAgainstHuge("time1");
    // Every row fell through to the second service, which wrote the item's own time.
    for (int row = 0; row < 44; ++row) {
        EXPECT_EQ(ReadDateTime(cell(row, 6)),
                  ReadDateTime(MillisToTime(std::to_string(market.endsMillis(cell(row, 2))))))
            << row;
        EXPECT_NE(cell(row, 6).find('/'), std::string::npos) << "the second service's form";
    }
}

TEST_F(LargeTextTest, SearchPageFieldsOfSeveralMiBAreNoValues) {
    // Within the search page's cap: the price of megabytes is in a page that is read.
    collectAgainstHuge("search", std::min<std::size_t>(kHugeBytes, kMaxSearchPageBytes / 2));
    const auto items = market.searchItems(kKeyword, true, true, 0);
    EXPECT_EQ(cell(0, 2), items[0].nid);
    EXPECT_EQ(cell(0, 4), "");  // the price of megabytes
    EXPECT_EQ(cell(1, 4), items[1].viewPrice);
}

// Answers made of what costs a reader most, beyond their kind's cap (refused as they arrive) and
// within it (read): none multiplies the window's memory, and each ends as it should.
TEST_F(LargeTextTest, AnswersThatWouldMultiplyMemoryStaySmall) {
    // Under a sanitizer the answers within the caps are small and those beyond them are left out:
    // that lane looks for memory errors and races, the plain one at the limits.
#ifdef SHOPVANE_SANITIZED
    constexpr bool kBeyondCaps = false;
    const std::size_t searchWithin = 1 << 20, itemWithin = 1 << 20;
#else
    constexpr bool kBeyondCaps = true;
    const std::size_t searchWithin = kMaxSearchPageBytes - (64 << 10), itemWithin = 21u << 20;
#endif
    const std::size_t searchOver = 63u << 20, itemOver = kMaxItemPageBytes + (1 << 20);
    const std::string silent[] = {"--silent", "time1", "--silent", "time2"};
    enum Ending { GivenUp, PageTooBig, TimeFound };
    const struct {
        const char* what;
        std::vector<std::string> options;
        Ending ending;
    } cases[] = {
        {"search page of \"nid\" texts, over its cap",
         {"--flood", "nids", "--huge-bytes", std::to_string(searchOver)},
         GivenUp},
        {"search page of \"nid\" texts",
         {"--flood", "nids", "--huge-bytes", std::to_string(searchWithin)},
         GivenUp},
        {"item data of empty objects, over the cap",
         {"--flood", "empty-items", "--huge-bytes", std::to_string(searchOver)},
         GivenUp},
        {"item data of empty objects",
         {"--flood", "empty-items", "--huge-bytes", std::to_string(searchWithin)},
         GivenUp},
        {"item pages over their cap, services silent",
         {"--huge", "item", "--huge-bytes", std::to_string(itemOver), silent[0], silent[1], silent[2],
          silent[3]},
         PageTooBig},
        {"item pages with the time at their end, services silent",
         {"--huge", "item", "--huge-bytes", std::to_string(itemWithin), silent[0], silent[1], silent[2],
          silent[3]},
         TimeFound},
    };
    for (const auto& c : cases) {
        if (std::string(c.what).find("over") != std::string::npos && !kBeyondCaps) continue;
        SCOPED_TRACE(c.what);
        std::printf("%s: ", c.what);
        Market hostile(c.options);
        collectAgainst(hostile);
        const auto items = market.searchItems(kKeyword, true, true, 0);
        switch (c.ending) {
            case GivenUp:
                EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)),
                          "前1页已采集！第1页多次采集失败，已跳过");
                EXPECT_EQ(U(cell(0, 6)), "本页采集失败");
                break;
            case PageTooBig:
                // The page came, but too large to read: not a connection's fault.
                for (int row = 0; row < 44; ++row) EXPECT_EQ(U(cell(row, 6)), "页面过大！") << row;
                break;
            case TimeFound:
                for (int row = 0; row < 44; ++row)
                    EXPECT_EQ(ReadDateTime(cell(row, 6)),
                              ReadDateTime(MillisToTime(std::to_string(
                                  market.endsMillis(items[static_cast<std::size_t>(row)].nid)))))
                        << row;
                break;
        }
        app.reset();
    }
}

TEST_F(LargeTextTest, ReleaseVersionOfSeveralMiBIsNoVersion) {
    Market huge("release");
    ASSERT_TRUE(huge.running());
    open(huge.endpoints());  // the update check runs at start, and open waits for it
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kLatestVersionPart)), "检查失败");
    ui().StatusSetText(Ctl::状态条1, kLatestVersionPart, "");
    resetPeak();
    OnMainWindowCreated(app->shell());  // once more, measured
    const auto stall = LongestStallUntil([this] { return app->shell().activeThreads.load() == 0; });
    expectSmallAndResponsive(peakKb(), stall);
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kLatestVersionPart)), "检查失败");
    EXPECT_TRUE(responder.boxes().empty()) << "no update is offered";
}
