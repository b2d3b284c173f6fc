// A 10-page collection with delisting-time lookups in the real window (offscreen) against the
// simulator with latency: wall time from the click to "已结束" beside the limit the latency
// sets, and the GUI thread's longest stall meanwhile.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_controls.h"
#include "app/scripted_responder.h"
#include "offscreen_program.h"
#include "sim/market_sim.h"

using namespace shopvane;

int main(int argc, char** argv) {
    constexpr int kSearchMs = 150, kServiceMs = 60, kPages = 10, kWorkers = 5;
    sim::MarketSim market(5);
    sim::FaultRates search, service;
    search.latencyMs = kSearchMs;
    service.latencyMs = kServiceMs;
    market.setFaults(sim::Endpoint::Search, search);
    market.setFaults(sim::Endpoint::TimeService1, service);
    if (!market.start()) return 1;

    OffscreenProgram program(argc, argv, market.endpoints());
    MainWindow& w = program.app->window();
    Controls& ui = program.app->controls();
    ui.WriteText(Ctl::编辑框1, "\xC1\xAC\xD2\xC2\xC8\xB9");
    w.findChild<QSlider*>(QStringLiteral("滑块条1"))->setValue(kPages);
    w.findChild<QRadioButton*>(QStringLiteral("单选框采集"))->click();

    // The window's first paint (15 ms offscreen) belongs to the start, not to the collection: the
    // clock starts once the window is exposed and has been painted.
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QEventLoop loop;
    QElapsedTimer clock, sinceTick;
    double longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
        if (ui.ReadText(Ctl::标签是否结束) == "\xD2\xD1\xBD\xE1\xCA\xF8") loop.quit();  // 已结束
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        sinceTick.start();
        ticker.start(1);
        w.findChild<QPushButton*>(QStringLiteral("按钮采集"))->click();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    // The machine's own scheduling noise: how late a bare thread sleeping 1 ms at a time wakes.
    std::atomic<bool> running{true};
    double noise = 0;
    std::thread sleeper([&] {
        auto last = std::chrono::steady_clock::now();
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = std::chrono::steady_clock::now();
            noise = std::max(noise, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    });
    loop.exec();
    running = false;
    sleeper.join();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;

    const int rows = ui.ListRowCount(Ctl::超级列表框1);
    const int lookups = market.requestCount(sim::Endpoint::TimeService1);
    // The pages come one after the other; the lookups, five at a time, can start with the first
    // page's rows.
    const double pagesLimit = kPages * kSearchMs / 1000.0;
    const double lookupLimit =
        kSearchMs / 1000.0 + static_cast<double>(rows) * kServiceMs / 1000.0 / kWorkers;
    const double limit = std::max(pagesLimit, lookupLimit);
    std::printf("collection of %d pages: %d rows, %d first-service requests\n", kPages, rows, lookups);
    std::printf(
        "click to 已结束: %.2f s; limit set by the latency: %.2f s (ratio %.3f; target at most 1.05)\n",
        seconds, limit, seconds / limit);
    std::printf(
        "longest GUI stall during the run: %.1f ms; a bare sleeping thread's longest gap meanwhile, the\n"
        "machine's own scheduling noise: %.1f ms (target: stall at most noise + 10 ms)\n",
        longestStall, noise);
    EndProcess(0);
}
