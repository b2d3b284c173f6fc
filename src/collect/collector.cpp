#include "collect/collector.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "collect/delisting_lookup.h"
#include "collect/search_items.h"
#include "collect/worker_pool.h"
#include "web/http_request.h"
#include "web/text.h"

namespace shopvane {
namespace {

constexpr std::int16_t kLookupThreads = 5;
constexpr int kMinPages = 1, kMaxPages = 10;

// Sleeps, but gives up early when the window closes.
void pause(Shell& shell, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!shell.closing && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool complete(const SearchItem& item) {
    return !item.nid.empty() && !item.reservePrice.empty() && !item.picUrl.empty() && !item.sales.empty() &&
           !item.viewPrice.empty();
}

bool wholeMarketPopularity(Controls& ui) { return ui.IsChecked(Ctl::单选框全网) && ui.IsChecked(Ctl::单选框人气); }

}  // namespace

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

std::string SearchPageAddress(const Endpoints& endpoints, bool wholeMarket, bool popularity,
                              const std::string& encodedKeyword, int page) {
    std::string url = endpoints.searchBase + "/search?&promote=0&sort=" + (popularity ? "renqi-desc" : "sale-desc") +
                      "&tab=" + (wholeMarket ? "all" : "mall") + "&q=" + encodedKeyword + "&apassall=1";
    if (popularity) url += "&bcoffset=1";
    return url + "&s=" + std::to_string((page - 1) * kItemsPerPage);
}

std::string ItemAddress(const Endpoints& endpoints, const std::string& itemId) {
    return endpoints.itemBase + "/item.htm?id=" + itemId;
}

int RowsForRun(bool wholeMarketPopularity, int pages) {
    return wholeMarketPopularity ? (pages - 1) * kItemsPerPage + kItemsOnFirstPopularPage : pages * kItemsPerPage;
}

int RowNumber(int baseRowCount, bool wholeMarketPopularity, int page, int match) {
    if (!wholeMarketPopularity) return baseRowCount + (page - 1) * kItemsPerPage + match;
    if (page == 1) return baseRowCount + match;
    return baseRowCount + kItemsOnFirstPopularPage + (page - 2) * kItemsPerPage + match;
}

void OnCollectClicked(Shell& shell) {
    Controls& ui = shell.ui;
    const std::string keyword = ui.ReadText(Ctl::编辑框1);
    if (keyword.empty()) {
        ui.MessageBox(Gbk("请检查是关键词是否为空！"));
        return;
    }
    if (keyword.size() > kMaxKeywordBytes) {
        ui.MessageBox(Gbk("关键词太长了，请不要超过100个汉字！"));
        return;
    }
    ui.SetDisabled(Ctl::按钮采集, true);
    // The run exists before the collector can submit its first row.
    shell.workerPool.Create([&shell](std::int32_t row, std::int32_t unused) { DelistingTimeTask(shell, row, unused); },
                            kLookupThreads);
    shell.collecting = true;
    StartThread(shell, [&shell] {
        CollectSearchPages(shell);
        shell.collecting = false;
    });
}

void OnPageCountChanged(Shell& shell) {
    shell.ui.WriteText(Ctl::透明标签_显示数,
                       Gbk("前") + NumberToText(shell.ui.SliderPosition(Ctl::滑块条1)) + Gbk("页"));
}

void CollectSearchPages(Shell& shell) {
    Controls& ui = shell.ui;
    RegexObject regex;
    const std::string encodedKeyword = PercentEncode(ui.ReadText(Ctl::编辑框1));
    const int pages = std::clamp(ui.SliderPosition(Ctl::滑块条1), kMinPages, kMaxPages);
    const int base = ui.ListRowCount(Ctl::超级列表框1);
    shell.baseRowCount = base;
    // Every row of the run exists before the first fetch: each page fills its own block whatever
    // order things happen in, and the list's last row is the collection's last row.
    ui.ListAppendRows(Ctl::超级列表框1, RowsForRun(wholeMarketPopularity(ui), pages));

    const CollectorTuning& tuning = shell.tuning;
    for (int page = 1; page <= pages && !shell.closing; ++page) {
        bool usable = false;
        int retryPause = tuning.firstRetryPauseMs;
        for (int attempt = 1; attempt <= tuning.maxPageAttempts && !usable && !shell.closing; ++attempt) {
            if (attempt > 1) {
                pause(shell, retryPause);
                retryPause = std::min(retryPause * 2, tuning.maxRetryPauseMs);
            }
            // The choices are read again for every address and row: a change during the run counts.
            const std::string body = HttpRequest(SearchPageAddress(shell.endpoints, ui.IsChecked(Ctl::单选框全网),
                                                                   ui.IsChecked(Ctl::单选框人气), encodedKeyword, page));
            if (body.empty()) continue;
            const std::vector<SearchItem> items = ExtractItems(regex, body);
            for (std::size_t j = 0; j < items.size(); ++j) {
                const SearchItem& item = items[j];
                const int n = RowNumber(base, wholeMarketPopularity(ui), page, static_cast<int>(j) + 1);
                const int row = n - 1;
                ui.ListSetCell(Ctl::超级列表框1, row, 0, NumberToText(n));
                ui.ListSetCell(Ctl::超级列表框1, row, 1, NumberToText(page));
                ui.ListSetCell(Ctl::超级列表框1, row, 2, item.nid);
                ui.ListSetCell(Ctl::超级列表框1, row, 3, item.reservePrice);
                ui.ListSetCell(Ctl::超级列表框1, row, 4, item.viewPrice);
                ui.ListSetCell(Ctl::超级列表框1, row, 5, item.sales);
                ui.ListSetCell(Ctl::超级列表框1, row, 7, ItemAddress(shell.endpoints, item.nid));
                shell.workerPool.Submit(n);
                ui.ProcessEvents();
            }
            // A page is done when its last item has all five fields; otherwise it is fetched again.
            usable = !items.empty() && complete(items.back());
        }
        ui.ProcessEvents();
        if (usable)
            ui.StatusSetText(Ctl::状态条1, 4, Gbk("前") + NumberToText(page) + Gbk("页已采集！"));
        else if (!shell.closing)
            ui.StatusSetText(Ctl::状态条1, 4,
                             Gbk("第") + NumberToText(page) + Gbk("页多次采集失败，已跳过，继续采集下一页"));
    }
    ui.SetDisabled(Ctl::按钮采集, false);
}

}  // namespace shopvane
