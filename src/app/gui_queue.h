#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace shopvane {

// Work handed to the GUI thread. The work travels through our own mutex-guarded queue and the GUI
// thread is woken by one queued call per batch, so a burst of calls from many threads is served at
// once. The call is posted under a mutex of its own, which the woken side takes before anything
// else: ThreadSanitizer, which cannot see inside Qt's event queue, sees every hand-over through
// ours, and threads that only add work never wait for a post.
class GuiQueue : public QObject {
    Q_OBJECT

public:
    explicit GuiQueue(QObject* parent = nullptr) : QObject(parent) {}

    // From any thread; the work runs on the thread this object lives in.
    void push(std::function<void()> work);

private Q_SLOTS:
    void drain();

private:
    std::mutex m_mutex;  // the work
    std::deque<std::function<void()>> m_work;
    std::mutex m_postMutex;  // held while a wake-up is posted
};

}  // namespace shopvane
