// A watched keyword's slot coming while another program holds the history's store, in the real
// window (offscreen), the price-cut spin box stepped meanwhile: the GUI thread's longest stall from
// the slot until the watch says it could not start, beside the machine's own scheduling noise
// over the same time.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/main_window.h"
#include "history/watch.h"
#include "offscreen_program.h"
#include "scheduling_noise.h"
#include "sim/market_sim.h"
#include "store/history_store.h"
#include "text/datetime.h"
#include "text/gbk.h"

using namespace shopvane;

namespace {

// The program's clock, in Beijing time: 08:00 on a day, then 09:00, the watch's hour.
std::atomic<std::time_t> g_now{1796083200};  // 2026-12-01 00:00 UTC, 08:00 in Beijing
std::time_t benchClock() { return g_now.load(); }

}  // namespace

int main(int argc, char** argv) {
    SetClockForTesting(&benchClock);
    sim::MarketSim market(5);
    if (!market.start()) return 1;
    const std::string history = std::filesystem::temp_directory_path() / "shopvane-watch-stall-bench";
    std::filesystem::remove_all(history);
    OffscreenProgram program(argc, argv, market.endpoints(), history);
    Application& app = *program.app;
    Watcher& watcher = *app.shell().watcher;
    WatchRecord watch;
    watch.keyword = Utf8ToGbk("连衣裙");
    watch.hour = 9;
    const std::int64_t id = watcher.Add(watch);
    if (id == 0) return 1;

    // Another program's write transaction, held for the whole run.
    sqlite3* other = nullptr;
    sqlite3_open((std::filesystem::path(history) / HistoryStore::kFileName).c_str(), &other);
    if (sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;

    double stallMs = 0, noiseMs = 0;
    QEventLoop loop;
    QElapsedTimer clock, sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stallMs = std::max(stallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
        if (GbkToUtf8(watcher.Note(id)).starts_with("没能开始")) loop.quit();
    });
    auto* cut = app.window().findChild<QSpinBox*>(QStringLiteral("调节器降价阈值"));
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [cut] { cut->stepUp(); });
    QTimer::singleShot(0, [&] {
        clock.start();
        sinceTick.start();
        ticker.start(1);
        steps.start(200);
        g_now += 3600;  // the slot comes
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    SchedulingNoise noise;
    loop.exec();
    noiseMs = noise.Stop();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    std::printf("a watched slot while another program holds the store: told after %.2f s\n",
                static_cast<double>(clock.elapsed()) / 1000);
    std::printf(
        "longest GUI stall meanwhile, the spin box stepped every 200 ms: %.1f ms; a bare sleeping thread's\n"
        "longest gap meanwhile, the machine's own scheduling noise: %.1f ms (target: stall at most noise + "
        "10 ms)\n",
        stallMs, noiseMs);
    std::filesystem::remove_all(history);
    EndProcess(0);
}
