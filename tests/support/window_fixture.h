#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/application.h"
#include "app/event_wait.h"
#include "app/main_window.h"
#include "app/qt_controls.h"
#include "app/scripted_responder.h"
#include "text/text.h"

namespace shopvane::testing {

// Serves the GUI thread's event loop until the condition holds; false on time-out.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000) {
    return ServeEventsUntil(condition, timeoutMs);
}

// Serves the window until the condition holds and gives the longest time the GUI thread went
// without serving a 5 ms timer.
inline std::chrono::steady_clock::duration LongestStallUntil(const std::function<bool()>& condition,
                                                             int timeoutMs = 120000) {
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    timer.start(5);
    EXPECT_TRUE(WaitFor(condition, timeoutMs));
    return longest;
}

// A shown main window with a scripted responder for its boxes and dialogs.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { open(Endpoints::OnHost("http://127.0.0.1:9")); }

    // Opens the window and lets its update check finish, so each test starts from rest.
    void open(const Endpoints& endpoints) {
        app = std::make_unique<Application>(endpoints, false, historyFolder);
        app->controls().setResponder(&responder);
        app->shell().tuning.settleDelayMs = settleDelayMs;
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
        ASSERT_TRUE(WaitFor([this] { return app->shell().activeThreads.load() == 0; }, 30000));
    }

    void TearDown() override { app.reset(); }

    MainWindow& window() { return app->window(); }
    QtControls& ui() { return app->controls(); }

    template <typename W = QWidget>
    W* widget(const char* name) {
        return window().findChild<W*>(QString::fromUtf8(name));
    }

    // The UTF-8 form of a GBK text, for readable expectations.
    static std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

    void clickTab(int index) {
        HeaderTabBar* bar = window().tabs()->bar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // How many boxes so far began with the text (UTF-8); ends(), how many announced a collection's end.
    int boxesSaying(const std::string& start) {
        int n = 0;
        for (const auto& box : responder.boxes()) n += box.text.rfind(start, 0) == 0;
        return n;
    }
    int ends() { return boxesSaying("数据采集完毕!"); }

    int settleDelayMs = 0;      // the tools' wait after their request
    std::string historyFolder;  // where the window keeps its collections; empty: nowhere
    ScriptedResponder responder;
    std::unique_ptr<Application> app;
};

}  // namespace shopvane::testing
