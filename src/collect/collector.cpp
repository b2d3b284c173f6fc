#include "collect/collector.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "collect/collection.h"
#include "collect/search_items.h"
#include "text/datetime.h"
#include "text/text.h"
#include "web/endpoints.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr int kMinPages = 1, kMaxPages = 10;

// Sleeps, but gives up early when the window closes.
void pause(Shell& shell, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!shell.closing && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool wholeMarketPopularity(Controls& ui) {
    return ui.IsChecked(Ctl::单选框全网) && ui.IsChecked(Ctl::单选框人气);
}

// Fetches a page until its last item is complete (all five fields, or an ID and a price where the
// page's layout has fewer), at most maxPageAttempts times with a growing pause. A page that gives
// the same incomplete items twice holds just those, and is taken as it is. Empty when no attempt
// gave any item.
std::vector<SearchItem> fetchPage(Shell& shell, RegexObject& regex, const std::string& encodedKeyword,
                                  int page) {
    Controls& ui = shell.ui;
    const CollectorTuning& tuning = shell.tuning;
    std::vector<SearchItem> latest;
    int retryPause = tuning.firstRetryPauseMs;
    for (int attempt = 1; attempt <= tuning.maxPageAttempts && !shell.closing; ++attempt) {
        if (attempt > 1) {
            pause(shell, retryPause);
            retryPause = std::min(retryPause * 2, tuning.maxRetryPauseMs);
        }
        // The choices are read again for every address: a change during the run counts. One
        // attempt's page at a time: it is gone before the next is fetched.
        HttpArgs args;
        args.maxBodyBytes = kMaxSearchPageBytes;
        const std::string body =
            HttpRequest(SearchPageAddress(shell.endpoints, ui.IsChecked(Ctl::单选框全网),
                                          ui.IsChecked(Ctl::单选框人气), encodedKeyword, page),
                        args);
        if (body.empty()) continue;
        PageItems read = ReadSearchPage(regex, body);
        if (read.items.empty()) continue;
        if (read.complete || read.items == latest) return read.items;
        latest = std::move(read.items);
    }
    return latest;
}

// The rows of a page given up keep their number and page, and say why they hold nothing.
void markGivenUp(Controls& ui, Collection& collection, int firstRow, int count, int page) {
    static const std::string givenUp = Gbk("本页采集失败");
    for (int n = firstRow; n < firstRow + count; ++n) {
        ui.ListSetCell(Ctl::超级列表框1, n - 1, kNumberColumn, NumberToText(n));
        ui.ListSetCell(Ctl::超级列表框1, n - 1, kPageColumn, NumberToText(page));
        ui.ListSetCell(Ctl::超级列表框1, n - 1, kDelistingColumn, givenUp);
        std::vector<std::string> cells(kResultColumnCount);
        cells[kNumberColumn] = NumberToText(n);
        cells[kPageColumn] = NumberToText(page);
        cells[kDelistingColumn] = givenUp;
        collection.RecordRow(n, std::move(cells));
    }
}

}  // namespace

std::string SearchPageAddress(const Endpoints& endpoints, bool wholeMarket, bool popularity,
                              const std::string& encodedKeyword, int page) {
    std::string url = endpoints.searchBase +
                      "/search?&promote=0&sort=" + (popularity ? "renqi-desc" : "sale-desc") +
                      "&tab=" + (wholeMarket ? "all" : "mall") + "&q=" + encodedKeyword + "&apassall=1";
    if (popularity) url += "&bcoffset=1";
    return url + "&s=" + std::to_string((page - 1) * kItemsPerPage);
}

std::string ItemAddress(const Endpoints& endpoints, const std::string& itemId) {
    return endpoints.itemBase + "/item.htm?id=" + itemId;
}

int RowsForRun(bool wholeMarketPopularity, int pages) {
    return wholeMarketPopularity ? (pages - 1) * kItemsPerPage + kItemsOnFirstPopularPage
                                 : pages * kItemsPerPage;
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
    const std::shared_ptr<Collection> collection = Collection::Start(shell);
    if (!collection) {
        ui.SetDisabled(Ctl::按钮采集, false);
        return;
    }
    StartThread(shell, [&shell, collection] { CollectSearchPages(shell, *collection); });
}

void OnPageCountChanged(Shell& shell) {
    shell.ui.WriteText(Ctl::透明标签_显示数,
                       Gbk("前") + NumberToText(shell.ui.SliderPosition(Ctl::滑块条1)) + Gbk("页"));
}

void CollectSearchPages(Shell& shell, Collection& collection) {
    Controls& ui = shell.ui;
    RegexObject regex;
    const std::string keyword = ui.ReadText(Ctl::编辑框1);
    const std::string encodedKeyword = PercentEncode(keyword);
    const int pages = std::clamp(ui.SliderPosition(Ctl::滑块条1), kMinPages, kMaxPages);
    const int base = ui.ListRowCount(Ctl::超级列表框1);
    shell.baseRowCount = base;
    // Every row of the run exists before the first fetch: each page fills its own block whatever
    // order things happen in. The blocks are fixed with the rows: a change of source or order
    // during the run changes the next addresses, never which rows a page owns.
    const bool firstPageLonger = wholeMarketPopularity(ui);
    const int rows = RowsForRun(firstPageLonger, pages);
    ui.ListAppendRows(Ctl::超级列表框1, rows);
    collection.SetRows(base + 1, rows);
    CollectionRecord record;
    record.keyword = keyword;
    record.tmall = !ui.IsChecked(Ctl::单选框全网);
    record.bySales = !ui.IsChecked(Ctl::单选框人气);
    record.pages = pages;
    record.started = DateTimeText(CurrentDateTime());
    collection.Record(record);

    std::vector<int> skipped;
    for (int page = 1; page <= pages && !shell.closing; ++page) {
        const std::vector<SearchItem> items = fetchPage(shell, regex, encodedKeyword, page);
        if (shell.closing) break;
        const int first = RowNumber(base, firstPageLonger, page, 1);
        const int blockSize = RowNumber(base, firstPageLonger, page + 1, 1) - first;
        if (items.empty()) {
            skipped.push_back(page);
            markGivenUp(ui, collection, first, blockSize, page);
        }
        // Items past the page's block have no row of their own: they would overwrite the next
        // page's rows or fall off the list.
        const int count = std::min(static_cast<int>(items.size()), blockSize);
        for (int j = 0; j < count; ++j) {
            const SearchItem& item = items[static_cast<std::size_t>(j)];
            const int n = first + j;
            const int row = n - 1;
            std::vector<std::string> cells(kResultColumnCount);
            cells[kNumberColumn] = NumberToText(n);
            cells[kPageColumn] = NumberToText(page);
            cells[kItemIdColumn] = item.nid;
            cells[kFixedPriceColumn] = item.reservePrice;
            cells[kPriceColumn] = item.viewPrice;
            cells[kSalesColumn] = item.sales;
            cells[kAddressColumn] = ItemAddress(shell.endpoints, item.nid);
            for (int c = 0; c < kResultColumnCount; ++c)
                if (c != kDelistingColumn)
                    ui.ListSetCell(Ctl::超级列表框1, row, c, cells[static_cast<std::size_t>(c)]);
            // Kept before its lookup is queued: the row's time is recorded after the row.
            collection.RecordRow(n, std::move(cells));
            if (!item.nid.empty()) collection.Submit(n);
            ui.ProcessEvents();
        }
        ui.ProcessEvents();
        ui.StatusSetText(Ctl::状态条1, 4, PagesCollectedText(page, skipped));
    }
    ui.SetDisabled(Ctl::按钮采集, false);
    collection.CollectorDone();
}

std::string PagesCollectedText(int pagesDone, const std::vector<int>& skipped) {
    std::string text = Gbk("前") + NumberToText(pagesDone) + Gbk("页已采集！");
    if (skipped.empty()) return text;
    text += Gbk("第");
    for (std::size_t k = 0; k < skipped.size(); ++k) text += (k ? Gbk("、") : "") + NumberToText(skipped[k]);
    return text + Gbk("页多次采集失败，已跳过");
}

}  // namespace shopvane
