#include "app/gui_queue.h"

namespace shopvane {

void GuiQueue::push(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = m_work.empty();  // otherwise a wake-up is on its way and will take this too
        m_work.push_back(std::move(work));
    }
    if (!wake) return;
    std::lock_guard posting(m_postMutex);
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void GuiQueue::drain() {
    { std::lock_guard posted(m_postMutex); }  // after the poster is done with the call it posted
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_work);
    }
    for (auto& work : batch) work();
}

}  // namespace shopvane
