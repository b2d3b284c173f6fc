/*
 * Runs a nested event loop whose 2-millisecond timer keeps testing the condition, while a one-shot
 * timer quits the loop at the time limit.
 */
#include "app/event_wait.h"

#include <QEventLoop>
#include <QTimer>

namespace shopvane {

bool ServeEventsUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    check.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

}  // namespace shopvane
