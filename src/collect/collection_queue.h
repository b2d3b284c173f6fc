#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace shopvane {

// Every collection, the seller's and the watch's, runs on the one turn: one at a time. The seller's
// collection asked for while the turn is taken waits for it; a watch takes the turn only when it is
// free and asks again at its next check otherwise.
class CollectionQueue {
public:
    // Held while it lives: no other collection starts. Any thread may let it go; the last copy's
    // going frees the turn.
    using Turn = std::shared_ptr<void>;

    CollectionQueue();
    CollectionQueue(const CollectionQueue&) = delete;
    CollectionQueue& operator=(const CollectionQueue&) = delete;

    // The turn, when it is free, no start is held and no seller's collection waits; else empty.
    Turn Take();
    // The turn is held.
    bool Busy() const;

    // The seller's collection waits for the turn: start runs with it at the first Next() that finds
    // it free. One waits at most: a later wait replaces it. GUI thread, as the three below.
    void Wait(std::function<void(Turn)> start);
    bool Waiting() const;
    // The seller's stop while he waits: the wait goes and nothing starts. False when none waited.
    bool CancelWait();
    // The waiting start, when the turn is free and no start is held; true when it ran.
    bool Next();

    // While one lives, nothing takes the turn (a handler between its checks and its work: a
    // confirmation box, a responsive read).
    class Hold {
    public:
        explicit Hold(CollectionQueue& queue);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CollectionQueue& m_queue;
    };

private:
    struct State {
        std::mutex mutex;
        bool taken = false;
        int held = 0;
        bool waiting = false;
    };
    Turn take(bool forWaiter);

    // Shared with the turns, which may outlive the queue on a thread that ends after the window.
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::function<void(Turn)> m_waiting;  // GUI thread
};

}  // namespace shopvane
