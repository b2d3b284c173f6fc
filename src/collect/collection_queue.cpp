#include "collect/collection_queue.h"

namespace shopvane {

CollectionQueue::CollectionQueue() = default;

CollectionQueue::Turn CollectionQueue::take(bool forWaiter) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->taken || m_state->held > 0 || (m_state->waiting && !forWaiter)) return nullptr;
    m_state->taken = true;
    // Freed by the last copy, wherever it goes. It points at the state it frees, which it keeps.
    return Turn(m_state.get(), [state = m_state](void*) {
        std::lock_guard freeing(state->mutex);
        state->taken = false;
    });
}

CollectionQueue::Turn CollectionQueue::Take() { return take(false); }

bool CollectionQueue::Busy() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->taken;
}

void CollectionQueue::Wait(std::function<void(Turn)> start) {
    m_waiting = std::move(start);
    std::lock_guard lock(m_state->mutex);
    m_state->waiting = true;
}

bool CollectionQueue::Waiting() const { return static_cast<bool>(m_waiting); }

bool CollectionQueue::CancelWait() {
    if (!m_waiting) return false;
    m_waiting = nullptr;
    std::lock_guard lock(m_state->mutex);
    m_state->waiting = false;
    return true;
}

bool CollectionQueue::Next() {
    if (!m_waiting) return false;
    Turn turn = take(true);
    if (!turn) return false;
    const auto start = std::move(m_waiting);
    m_waiting = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->waiting = false;
    }
    start(std::move(turn));
    return true;
}

CollectionQueue::Hold::Hold(CollectionQueue& queue) : m_queue(queue) {
    std::lock_guard lock(m_queue.m_state->mutex);
    ++m_queue.m_state->held;
}

CollectionQueue::Hold::~Hold() {
    std::lock_guard lock(m_queue.m_state->mutex);
    --m_queue.m_state->held;
}

}  // namespace shopvane
