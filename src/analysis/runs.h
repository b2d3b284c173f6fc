#pragma once

#include <atomic>
#include <functional>

#include "text/text.h"
#include "ui/shell.h"

namespace shopvane {

// Starts work on a thread of its own unless a run of it is already going. A start during a run
// makes that run go once more when it ends, so two runs never write the same controls at once
// and the last click is always answered with fresh figures.
inline void RunCoalesced(Shell& shell, std::atomic<int>& requests, std::function<void()> work) {
    if (requests.fetch_add(1) > 0) return;
    StartThread(shell, [&shell, &requests, work = std::move(work)] {
        for (;;) {
            int seen = requests.load();
            RunGuarded(shell.ui, work, Gbk("分析没有完成："));
            if (shell.closing || requests.compare_exchange_strong(seen, 0)) return;
            requests = 1;  // more starts came in meanwhile: one more run answers them all
        }
    });
}

}  // namespace shopvane
