// The cost of one control operation called from a background thread, and the GUI thread's
// longest stall while four threads call operations back to back. Runs offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/qt_controls.h"
#include "offscreen_program.h"

using namespace shopvane;
using Clock = std::chrono::steady_clock;

namespace {

// Runs work on threads while the GUI thread serves its event loop; returns the longest gap
// between two ticks of a 1 ms timer on the GUI thread.
double runWithGui(int threads, const std::function<void(int)>& work) {
    QEventLoop loop;
    std::atomic<int> running{threads};
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
        if (running == 0) loop.quit();
    });
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.start(1);
    sinceTick.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            work(t);
            --running;
        });
    loop.exec();
    for (auto& th : pool) th.join();
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    OffscreenProgram program(argc, argv, Endpoints::OnHost("http://127.0.0.1:9"));
    Controls& ui = program.app->controls();
    for (int i = 0; i < 1000; ++i) ui.ListInsertRow(Ctl::超级列表框1);

    constexpr int kCalls = 20000;
    std::vector<double> micros(kCalls);
    runWithGui(1, [&](int) {
        for (int i = 0; i < kCalls; ++i) {
            const auto start = Clock::now();
            ui.ListGetCell(Ctl::超级列表框1, i % 1000, kItemIdColumn);
            micros[static_cast<std::size_t>(i)] =
                std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        }
    });
    std::sort(micros.begin(), micros.end());
    std::printf("one control operation from a background thread: median %.1f us, p99 %.1f us (%d calls)\n",
                micros[kCalls / 2], micros[kCalls * 99 / 100], kCalls);

    std::atomic<long> calls{0};
    const auto until = Clock::now() + std::chrono::seconds(2);
    const double stall = runWithGui(4, [&](int t) {
        while (Clock::now() < until) {
            ui.ListSetCell(Ctl::超级列表框1, (t * 97 + static_cast<int>(calls % 1000)) % 1000,
                           kDelistingColumn, "2014/11/27 10:00:00");
            ui.ListGetCell(Ctl::超级列表框1, t, kItemIdColumn);
            calls += 2;
        }
    });
    std::printf("four threads calling back to back for 2 s: %ld calls, longest GUI stall %.1f ms\n",
                calls.load(), stall);
    return 0;
}
