// Sort, export and both analyses on 100,000 rows in the real window (offscreen).
#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>

#include "analysis/listing_time.h"
#include "analysis/price_bands.h"
#include "app/application.h"
#include "app/event_wait.h"
#include "app/main_window.h"
#include "app/qt_controls.h"
#include "app/scripted_responder.h"
#include "collect/list_operations.h"
#include "offscreen_program.h"
#include "text/datetime.h"
#include "text/text.h"

using namespace shopvane;

namespace {

// Every figure below is for this many rows. The item IDs are drawn from a million values, so with
// 100,000 draws some are bound to repeat.
constexpr int kRows = 100000;

}  // namespace

int main(int argc, char** argv) {
    OffscreenProgram program(argc, argv, Endpoints::OnHost("http://127.0.0.1:9"));
    Application& app = *program.app;
    ScriptedResponder& responder = program.responder;
    Controls& ui = app.controls();
    Shell& shell = app.shell();

    // The fixed seed gives the same draws on each run, so figures can be compared between runs.
    // Only the delisting dates move, since they count from today.
    std::mt19937 random(7);
    const DateTime today = CurrentDateTime();
    // The rows are added in one call, because the cell writes below need them to exist. Row
    // indexes start at 0, the number column at 1.
    ui.ListAppendRows(Ctl::超级列表框1, kRows);
    for (int r = 0; r < kRows; ++r) {
        ui.ListSetCell(Ctl::超级列表框1, r, kNumberColumn, std::to_string(r + 1));
        ui.ListSetCell(Ctl::超级列表框1, r, kItemIdColumn,
                       std::to_string(500000000000LL + random() % 1000000));
        // The part after the point is not padded, so 7 gives "12.7" and 70 gives "12.70", the same
        // price. That leaves at most 500 x 91 = 45,500 different prices for 100,000 rows, hence
        // the many ties.
        ui.ListSetCell(Ctl::超级列表框1, r, kPriceColumn,
                       std::to_string(random() % 500) + "." + std::to_string(random() % 100));
        ui.ListSetCell(Ctl::超级列表框1, r, kSalesColumn, std::to_string(random() % 3000));
        // Today up to seven days ahead. Only the hour is drawn again; minutes and seconds stay
        // those of the start, so a row dated today can already be in the past.
        DateTime t = AddDays(today, static_cast<int>(random() % 8));
        t.hour = static_cast<int>(random() % 24);
        ui.ListSetCell(Ctl::超级列表框1, r, kDelistingColumn,
                       时间_到文本(t, 2, 0).substr(0, 10) + " " + 时间_到文本(t, 1, 3));
        ui.ListSetCell(Ctl::超级列表框1, r, kAddressColumn,
                       "http://item.taobao.com/item.htm?id=" + std::to_string(r));
    }
    // No collection ran to set this label, so it is set by hand, in the GBK bytes the controls
    // hold.
    ui.WriteText(Ctl::标签是否结束, "\xD2\xD1\xBD\xE1\xCA\xF8");  // 已结束
    app.window().findChild<QRadioButton*>(QStringLiteral("单选框采集"))->click();
    std::printf("%d rows in the result list\n", kRows);

    // The machine's own pace, for the ratios: a plain stable sort of the same prices as numbers.
    std::vector<double> prices;
    // Read before the first header click, so the plain sort gets the prices in the same starting
    // order as the window's sort. Turning text into numbers stays outside the clock.
    for (const auto& row : ui.ListGetColumns(Ctl::超级列表框1, {kPriceColumn}))
        prices.push_back(TextToNumber(row[0]));
    QElapsedTimer clock;
    clock.start();
    std::vector<int> order(prices.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts row indexes rather than the prices themselves, and leaves equal prices in row order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return prices[a] < prices[b]; });
    const double plainSort = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    clock.restart();
    OnResultHeaderClicked(shell, kPriceColumn);  // by price, many ties
    const double byPrice = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf(
        "sort by promotional price (ascending):   %6.0f ms (a plain std::stable_sort of the prices: %.0f ms, "
        "ratio %.1f)\n",
        byPrice, plainSort, byPrice / plainSort);
    clock.restart();
    // Each sort starts from the order the one before it left, so moving one of these calls changes
    // what the later ones measure.
    OnResultHeaderClicked(shell, kItemIdColumn);
    std::printf("sort by item ID (descending):            %6lld ms\n",
                static_cast<long long>(clock.restart()));
    OnResultHeaderClicked(shell, kDelistingColumn);
    std::printf("sort by delisting time (ascending):      %6lld ms\n",
                static_cast<long long>(clock.restart()));

    const std::string path = "/tmp/shopvane-list-bench.csv";
    // The export takes its path from the responder, so an answer must be queued before each
    // export.
    responder.queuePath(path);
    clock.restart();
    ExportResultList(shell);
    const double csv = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // The same bytes written plainly, for the ratio.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    clock.restart();
    {
        // The inner block closes the stream before the clock is read, so the time includes handing
        // the last buffered bytes to the system.
        std::ofstream out(path + ".plain", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const double plainWrite = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::remove((path + ".plain").c_str());
    std::printf("export to CSV:                           %6.0f ms (a plain write of its %.1f MB: %.1f ms)\n",
                csv, static_cast<double>(bytes.size()) / 1e6, plainWrite);
    responder.queuePath(path, FileType::CsvUtf8);
    clock.restart();
    ExportResultList(shell);
    std::printf("export to CSV (UTF-8):                   %6.0f ms\n",
                static_cast<double>(clock.nsecsElapsed()) / 1e6);
    responder.queuePath(path, FileType::Workbook);
    clock.restart();
    ExportResultList(shell);
    const double workbook = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // The ratio is to the first CSV export, not the UTF-8 one: 600 ms against 250 ms would print
    // 2.40.
    std::printf("export to an Excel workbook:             %6.0f ms (%.2f times the CSV; target at most 3)\n",
                workbook, workbook / csv);
    clock.restart();

    StartListingTimeAnalysis(shell);
    // The analysis works on its own thread while this one keeps serving events, which control
    // calls from other threads rely on. The limit is ten minutes.
    ServeEventsUntil([&] { return shell.listingTimeRuns.load() == 0; }, 600000);
    const double analysis = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("listing-time analysis (thread, to done): %6.0f ms\n", analysis);
    // Its ranking alone, computed and shown as the analysis does, from a thread of its own.
    const auto rows = ui.ListGetColumns(Ctl::超级列表框1, {kDelistingColumn, kSalesColumn});
    // Computed outside the timed part, so only ranking the slots and showing them is measured.
    const ListingTimeTable table = ComputeListingTimes(rows, CurrentDateTime());
    double ranking = 0;
    StartThread(shell, [&] {
        // Started inside the thread, so the thread's start-up is not counted.
        QElapsedTimer own;
        own.start();
        ShowSlotRanking(shell, RankSlots(table, CurrentDateTime()));
        ranking = static_cast<double>(own.nsecsElapsed()) / 1e6;
    });
    ServeEventsUntil([&] { return ranking > 0; }, 600000);
    // The share is of the analysis without its ranking: 20 ms out of 500 ms gives 100 x 20 / 480 =
    // 4.2 %.
    std::printf("  of which ranking the slots:            %6.1f ms (%.1f %% added to the analysis)\n",
                ranking, 100 * ranking / (analysis - ranking));
    // Leaves the separate ranking run out of the price-band figure.
    clock.restart();

    StartPriceBandAnalysis(shell);
    ServeEventsUntil([&] { return shell.priceBandRuns.load() == 0; }, 600000);
    std::printf("price-band analysis (thread, to done):   %6lld ms\n",
                static_cast<long long>(clock.restart()));
    std::remove(path.c_str());
    // The targets are only printed; the exit status does not depend on them.
    EndProcess(0);
}
