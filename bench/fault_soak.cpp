// The fault soak: the simulator with every fault on, and in the real window (offscreen), run after
// run: a 10-page collection with lookups, both analyses, a sort and an export. Every row is
// checked against the simulator: nothing lost, nothing on the wrong item, every delisting cell in
// a state the lookup allows. Prints the figures of each run; exits non-zero on any loss or hang.
//   fault_soak [RUNS]   (default 20)
#include <QApplication>
#include <QRadioButton>
#include <QSlider>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/listing_time.h"
#include "analysis/price_bands.h"
#include "app/application.h"
#include "app/event_wait.h"
#include "app/main_window.h"
#include "app/qt_controls.h"
#include "app/scripted_responder.h"
#include "collect/collector.h"
#include "collect/list_operations.h"
#include "collect/seller_collection.h"
#include "collect/worker_pool.h"
#include "offscreen_program.h"
#include "sim/market_sim.h"
#include "text/datetime.h"
#include "text/text.h"

using namespace shopvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 10;
constexpr int kRowsPerRun = 48 + (kPages - 1) * 44;
constexpr int kRunLimitMs = 10 * 60 * 1000;

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The services answer in Beijing time; the program is made for a machine set to it.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    sim::MarketSim market(2024);
    for (std::size_t e = 0; e < sim::kEndpointCount; ++e)
        market.setFaults(static_cast<sim::Endpoint>(e), sim::HostileRates());
    // The marketplace's odd data too, in every layout it has used, page by page: items without a
    // field, "nid" texts outside the item data, a last item selling "月销300+", items repeated on
    // the next page. Only pages that list other items when fetched again stay off: the rows could
    // not be checked against one fetch.
    sim::PageQuirks quirks = sim::HostileQuirks();
    quirks.changingPages = false;
    market.setPageQuirks(quirks);
    if (!market.start()) return 2;

    OffscreenProgram program(argc, argv, market.endpoints());
    Controls& ui = program.app->controls();
    Shell& shell = program.app->shell();
    MainWindow& w = program.app->window();
    ScriptedResponder& responder = program.responder;
    w.findChild<QSlider*>(QStringLiteral("滑块条1"))->setValue(kPages);
    w.findChild<QRadioButton*>(QStringLiteral("单选框采集"))->click();

    std::printf(
        "fault soak: %d runs of %d pages; every endpoint: 25%% empty, 10%% resets,\n"
        "5%% status 500, 5%% slow drips, 3%% 1 s latency spikes; search pages also 3%% short, 3%% long,\n"
        "5%% with an incomplete last item; pages in the 2014, 2015 and 2018 layouts in turn, with items\n"
        "without a field, stray item IDs, odd sales texts and items repeated on the next page\n\n",
        runs, kPages);
    std::printf("run  seconds  rows  timed  errors  empty  no-item  skipped-pages  losses  RSS(MB)\n");
    long totalRows = 0, totalLosses = 0, firstRss = 0, peakRss = 0;
    int hangs = 0;
    for (int run = 1; run <= runs; ++run) {
        const auto started = Clock::now();
        ClearResults(shell);
        const std::string keyword = Gbk("连衣裙") + std::to_string(run);
        ui.WriteText(Ctl::编辑框1, keyword);
        // A run has ended when its end was announced: "数据采集完毕!", then "已结束". Anything short of
        // that within the limit is a hang.
        auto announcements = [&responder] {
            int n = 0;
            for (const auto& box : responder.boxes())
                n += box.text == "数据采集完毕!";  // as the box shows it
            return n;
        };
        const int announced = announcements();
        ui.WriteText(Ctl::标签是否结束, Gbk("还没开始"));
        OnCollectClicked(shell);
        if (!ServeEventsUntil(
                [&] {
                    return announcements() > announced && ui.ReadText(Ctl::标签是否结束) == Gbk("已结束") &&
                           !CollectionBusy(shell);
                },
                kRunLimitMs)) {
            ++hangs;
            std::printf("%3d  the collection did not end with 已结束 within %d s\n", run, kRunLimitMs / 1000);
            break;
        }
        const int rows = ui.ListRowCount(Ctl::超级列表框1);
        int timed = 0, errors = 0, empty = 0, noItem = 0, skipped = 0,
            losses = rows == kRowsPerRun ? 0 : kRowsPerRun;
        for (int page = 1; page <= kPages; ++page) {
            // Every shape of the page starts with the same items; the long one has them all.
            const auto items =
                market.searchItems(keyword, false, false, (page - 1) * 44, 0, sim::Fault::LongPage);
            const int first = page == 1 ? 0 : 48 + (page - 2) * 44;
            const int blockSize = page == 1 ? 48 : 44;
            if (ui.ListGetCell(Ctl::超级列表框1, first, kDelistingColumn) == Gbk("本页采集失败")) {
                ++skipped;  // given up after its attempts: said so in the status bar
                continue;
            }
            for (std::size_t j = 0; j < static_cast<std::size_t>(blockSize); ++j) {
                const int row = first + static_cast<int>(j);
                const std::string id = ui.ListGetCell(Ctl::超级列表框1, row, kItemIdColumn);
                if (id.empty()) {
                    ++noItem;  // the rest of a short page's block
                    continue;
                }
                if (id != items[j].nid) {
                    ++losses;
                    continue;
                }
                const std::string time = ui.ListGetCell(Ctl::超级列表框1, row, kDelistingColumn);
                if (time.empty()) {
                    ++empty;  // allowed where the last item page read held no time
                } else if (time == Gbk("连接错误！") || time == Gbk("错误时间！")) {
                    ++errors;
                } else if (ReadDateTime(time) ==
                           ReadDateTime(MillisToTime(std::to_string(market.endsMillis(items[j].nid))))) {
                    ++timed;
                } else {
                    ++losses;  // a time that is not this item's
                }
            }
        }
        // Both analyses, a sort and an export on what was collected.
        StartListingTimeAnalysis(shell);
        OnAnalyseClicked(shell);
        ServeEventsUntil([&] { return shell.listingTimeRuns.load() == 0 && shell.priceBandRuns.load() == 0; },
                         60000);
        OnResultHeaderClicked(shell, kPriceColumn);
        responder.queuePath("/tmp/shopvane-soak.csv");
        ExportResultList(shell);

        const long rss = residentKb();
        if (run == 1) firstRss = rss;
        peakRss = std::max(peakRss, rss);
        totalRows += rows;
        totalLosses += losses;
        std::printf("%3d  %7.1f  %4d  %5d  %6d  %5d  %7d  %13d  %6d  %7.1f\n", run,
                    std::chrono::duration<double>(Clock::now() - started).count(), rows, timed, errors, empty,
                    noItem, skipped, losses, static_cast<double>(rss) / 1024);
        std::fflush(stdout);
    }
    std::printf(
        "\n%d runs, %ld rows, %ld lost or misplaced, %d hangs; resident memory %.1f MB after the first "
        "run, peak %.1f MB\n",
        runs, totalRows, totalLosses, hangs, static_cast<double>(firstRss) / 1024,
        static_cast<double>(peakRss) / 1024);
    std::remove("/tmp/shopvane-soak.csv");
    EndProcess(totalLosses == 0 && hangs == 0 ? 0 : 1);
}
