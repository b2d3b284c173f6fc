#include "ui/shell.h"

#include <thread>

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

}  // namespace shopvane
