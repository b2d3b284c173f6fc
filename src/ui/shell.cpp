#include "ui/shell.h"

#include <thread>

#include "collect/worker_pool.h"
#include "web/http_request.h"

namespace shopvane {

void StartThread(Shell& shell, std::function<void()> work) {
    auto use = std::make_shared<ShellUse>(shell);  // counted from now, not from when it runs
    std::thread([&shell, use, work = std::move(work)] {
        ScopedCancelFlag cancel(shell.closing);
        work();
    }).detach();
}

bool CollectionBusy(Shell& shell) { return shell.activeCollections.load() > 0; }

void OnTabHeaderClicked(Shell& shell, int index) {
    if (index == 1)
        StartListingTimeAnalysis(shell);
    else if (index == 2)
        StartPriceBandAnalysis(shell);
}

}  // namespace shopvane
