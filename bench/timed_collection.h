#pragma once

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
#include <thread>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_controls.h"
#include "scheduling_noise.h"
#include "sim/market_sim.h"

namespace shopvane {

// The latency every timed collection meets: each search page and each first-service answer.
constexpr int kTimedSearchMs = 150, kTimedServiceMs = 60;

// Starts the market the timed collections run against (seed 5, the latencies above); false when
// it cannot listen.
inline bool StartTimedMarket(sim::MarketSim& market) {
    market.setFaults(sim::Endpoint::Search, {.latencyMs = kTimedSearchMs});
    market.setFaults(sim::Endpoint::TimeService1, {.latencyMs = kTimedServiceMs});
    return market.start();
}

// One timed collection: wall time from the click to "已结束", the GUI thread's longest stall
// meanwhile, and the machine's own scheduling noise (how late a bare thread sleeping 1 ms at a time
// wakes) over the same time.
struct TimedCollection {
    double seconds = 0, longestStallMs = 0, noiseMs = 0;
    int rows = 0;
};

// Collects "连衣裙", pages deep, with lookups, in the shown window.
inline TimedCollection RunTimedCollection(Application& app, int pages) {
    MainWindow& w = app.window();
    Controls& ui = app.controls();
    ui.WriteText(Ctl::编辑框1, "\xC1\xAC\xD2\xC2\xC8\xB9");
    w.findChild<QSlider*>(QStringLiteral("滑块条1"))->setValue(pages);
    w.findChild<QRadioButton*>(QStringLiteral("单选框采集"))->click();

    // The window's first paint (15 ms offscreen) belongs to the start, not to the collection: the
    // clock starts once the window is exposed and has been painted.
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    TimedCollection run;
    QEventLoop loop;
    QElapsedTimer clock, sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStallMs =
            std::max(run.longestStallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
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
    SchedulingNoise noise;
    loop.exec();
    run.noiseMs = noise.Stop();
    run.seconds = static_cast<double>(clock.elapsed()) / 1000;
    run.rows = ui.ListRowCount(Ctl::超级列表框1);
    return run;
}

}  // namespace shopvane
