#include "app/shell.h"

#include <thread>

#include "collect/worker_pool.h"
#include "web/http_request.h"
#include "web/text.h"

namespace shopvane {

void StartThread(Shell& shell, std::function<void()> work) {
    auto use = std::make_shared<ShellUse>(shell);  // counted from now, not from when it runs
    std::thread([&shell, use, work = std::move(work)] {
        ScopedCancelFlag cancel(shell.closing);
        work();
    }).detach();
}

bool CollectionBusy(Shell& shell) { return shell.collecting.load() || shell.workerPool.PendingCount() > 0; }

void OnMainWindowCreated(Shell&) {
    // The update check starts here once it exists.
}

void OnTabHeaderClicked(Shell& shell, int index) {
    if (index == 1) StartListingTimeAnalysis(shell);
    else if (index == 2) StartPriceBandAnalysis(shell);
}

void OnLowestPriceChanged(Shell& shell) {
    shell.ui.SetChecked(Ctl::单选框默认筛选, false);
    shell.ui.SetChecked(Ctl::单选框自定义筛选, true);
}

void StartListingTimeAnalysis(Shell& shell) {
    if (shell.ui.IsChecked(Ctl::单选框不采集)) {
        shell.ui.MessageBox(Gbk("晕，你都没采集下架时间哇"));
        return;
    }
    // The analysis thread starts here once the analysis exists.
}

void StartPriceBandAnalysis(Shell& shell) {
    if (shell.ui.ReadText(Ctl::标签是否结束) != Gbk("已结束")) {
        shell.ui.MessageBox(Gbk("晕，数据你采集完了么？"));
        return;
    }
    // The analysis thread starts here once the analysis exists.
}

// Handlers whose parts are still to come do nothing yet.
void ClearResults(Shell&) {}
void ExportCsv(Shell&) {}
void OnResultHeaderClicked(Shell&, int) {}
void OnResultRightClicked(Shell&) {}
void CopyItemAddress(Shell&) {}
void OnAnalyseClicked(Shell&) {}
void OnQueryTimeClicked(Shell&) {}
void OnClearTimeClicked(Shell&) {}

}  // namespace shopvane
