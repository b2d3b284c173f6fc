#include "collect/collector.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "collect/collection.h"
#include "collect/market_access.h"
#include "collect/search_items.h"
#include "collect/today_search.h"
#include "text/datetime.h"
#include "text/gbk.h"
#include "text/text.h"
#include "web/endpoints.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr int kMinPages = 1, kMaxPages = 10;

// Fetches a page until its last item is complete (all five fields, or an ID and a price where the
// page's layout has fewer), at most maxPageAttempts times with a growing pause. A page that gives
// the same incomplete items twice holds just those, and is taken as it is. Empty when no attempt
// gave any item. A rate limit or an outage is waited out before the next attempt, within the
// page's bound of waiting in all: a host that refuses for ever gives the page up like any other
// failure. A login wall or a verification page ends the fetching at once: asking again would
// only make it worse. A page that is plainly today's search application ends the fetching, and the
// page is read through today's API; any other page without items is asked again.
FetchedPage fetchPage(Collection& collection, RegexObject& regex, const std::string& encodedKeyword,
                      int page) {
    std::vector<SearchItem> latest;
    bool down = true;  // every attempt so far met a host that was down or out of reach
    for (PageAttempts attempts(collection, page); attempts.next();) {
        // The choices are read again for every address: a change during the run counts. One
        // attempt's page at a time: it is gone before the next is fetched.
        const CollectionChoices now = collection.Choices();
        const MarketAnswer answer = AskMarket(
            collection,
            SearchPageAddress(collection.Bench().endpoints, !now.tmall, !now.bySales, encodedKeyword, page),
            kMaxSearchPageBytes);
        PageItems read = answer.body.empty() ? PageItems{} : ReadSearchPage(regex, answer.body);
        const PushBackAnswer pushBack = RecognisePushBack(answer.status, answer.headers, answer.finalUrl,
                                                          answer.body, !read.items.empty());
        if (pushBack.kind == PushBack::LoginWall || pushBack.kind == PushBack::Verification)
            return {.stoppedBy = pushBack.kind};
        if (read.items.empty() && pushBack.kind == PushBack::None &&
            IsTodaysSearchShell(answer.status, answer.body))
            return {.todaysShell = true};
        down = down && HostDown(answer, pushBack.kind);
        if (WaitedOut(pushBack.kind)) {
            if (!attempts.waitOut(pushBack)) break;
            continue;
        }
        if (read.items.empty()) continue;
        if (read.complete || read.items == latest) return {.items = read.items, .answered = true};
        latest = std::move(read.items);
    }
    return {.items = latest,
            .answered = !latest.empty(),
            .hostDown = latest.empty() && down && !ScopedCancelFlag::cancelled()};
}

// The rows of a page given up keep their number and page, and say why they hold nothing.
void markGivenUp(Collection& collection, int firstRow, int count, int page) {
    for (int n = firstRow; n < firstRow + count; ++n) {
        std::vector<std::string> cells(kResultColumnCount);
        cells[kNumberColumn] = NumberToText(n);
        cells[kPageColumn] = NumberToText(page);
        cells[kDelistingColumn] = Gbk(kPageGivenUpUtf8);
        collection.WriteRow(n, std::move(cells));
    }
}

// Where each page's items go: a page of the search pages fills its own block of the rows
// appended at the start, whatever order things happen in; today's items follow one another from
// where today's search began (a page lists up to 48, some listed before, and an answer comes whole
// or not at all, so no block is rewritten), the list growing as they need.
class PageRows {
public:
    PageRows(Collection& collection, int base, bool firstPageLonger, int rows)
        : m_collection(collection),
          m_base(base),
          m_firstPageLonger(firstPageLonger),
          m_lastRow(base + rows) {}

    // From the page on, the rows are today's.
    void todayFrom(int page) { m_todayNext = RowNumber(m_base, m_firstPageLonger, page, 1); }
    bool today() const { return m_todayNext > 0; }

    // The page's first row (from 1) and how many rows it has.
    std::pair<int, int> claim(int page, const FetchedPage& fetched) {
        const int first = RowNumber(m_base, m_firstPageLonger, page, 1);
        if (!today()) return {first, RowNumber(m_base, m_firstPageLonger, page + 1, 1) - first};
        // A page given up takes one row of today's to say so.
        const int count = fetched.answered ? static_cast<int>(fetched.items.size()) : 1;
        const int todayFirst = m_todayNext;
        m_todayNext += count;
        if (m_todayNext - 1 > m_lastRow) {
            m_collection.AppendRows(m_todayNext - 1 - m_lastRow);
            m_lastRow = m_todayNext - 1;
        }
        return {todayFirst, count};
    }

private:
    Collection& m_collection;
    const int m_base;
    const bool m_firstPageLonger;
    int m_lastRow;        // the collection's last row
    int m_todayNext = 0;  // the row today's next item takes; 0 before today's search
};

// What the history keeps of the collection's question.
CollectionRecord askedFor(const CollectionRequest& request, const CollectionChoices& choices) {
    CollectionRecord record;
    record.watch = request.watch;
    record.keyword = request.keyword;
    record.tmall = choices.tmall;
    record.bySales = choices.bySales;
    record.pages = request.pages;
    record.started = DateTimeText(CurrentDateTime());
    return record;
}

// Writes the page's items into its rows, from first on, and queues their lookups, unless they come
// from today's search, which tells no delisting time. Items past the page's rows have no row of
// their own: they would overwrite the next page's rows or fall off the list.
void writeItems(Collection& collection, const std::vector<SearchItem>& items, int first, int rowCount,
                int page, bool today) {
    for (int j = 0; j < std::min(static_cast<int>(items.size()), rowCount); ++j) {
        const SearchItem& item = items[static_cast<std::size_t>(j)];
        if (item.nid.empty()) continue;  // no row of an item nobody can name: its row stays blank
        const int n = first + j;
        std::vector<std::string> cells(kResultColumnCount);
        cells[kNumberColumn] = NumberToText(n);
        cells[kPageColumn] = NumberToText(page);
        cells[kItemIdColumn] = item.nid;
        cells[kFixedPriceColumn] = item.reservePrice;
        cells[kPriceColumn] = item.viewPrice;
        cells[kSalesColumn] = item.sales;
        if (today) cells[kDelistingColumn] = Gbk(kUndisclosedTimeUtf8);
        cells[kAddressColumn] = ItemAddress(collection.Bench().endpoints, item.nid);
        cells[kShopColumn] = item.shop;
        cells[kPlaceColumn] = item.place;
        // Kept before its lookup is queued: the row's time is recorded after the row.
        collection.WriteRow(n, std::move(cells));
        if (!today) collection.Submit(n);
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
    return PlainHttp(endpoints.itemBase) + "/item.htm?id=" + itemId;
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

std::shared_ptr<Collection> StartCollection(Workbench& bench, CollectionRequest request,
                                            std::shared_ptr<CollectionView> view,
                                            CollectionQueue::Turn turn) {
    // The run exists before the collector can submit its first row.
    const std::shared_ptr<Collection> collection =
        Collection::Start(bench, std::move(request), std::move(view), std::move(turn));
    if (!collection) return nullptr;
    auto failed = [collection](const char* why) {
        collection->Stop();
        collection->View().Say(kPagesPart, Gbk(why));
        collection->CollectorDone(Gbk(why), 1);
    };
    auto collect = [collection, failed] {
        if (!RunGuarded([&] { CollectSearchPages(*collection); },
                        [&](const std::string& why) { collection->View().Failed(why); },
                        Gbk("采集出错，已停止：")))
            failed("采集出错，已停止");
    };
    if (!StartThread(bench, collect)) failed("采集没有开始：系统资源不足");
    return collection;
}

void CollectSearchPages(Collection& collection) {
    Workbench& bench = collection.Bench();
    ScopedCancelFlag stop(collection.StopFlag());
    RegexObject regex;
    const CollectionRequest& request = collection.Request();
    const std::string& keyword = request.keyword;
    const std::string encodedKeyword = PercentEncode(keyword);
    const int pages = std::clamp(request.pages, kMinPages, kMaxPages);
    // Every row of the run exists before the first fetch. The blocks are fixed with the rows: a
    // change of source or order during the run changes the next addresses, never which rows a page
    // owns.
    const CollectionChoices asked = collection.Choices();
    const bool firstPageLonger = !asked.tmall && !asked.bySales;
    const int rows = RowsForRun(firstPageLonger, pages);
    const int base = collection.AppendRows(rows);
    PageRows pageRows(collection, base, firstPageLonger, rows);
    collection.Record(askedFor(request, asked));

    std::vector<int> skipped;
    std::string pagesText;  // what the status bar says of the pages taken
    int stoppedAt = 0;      // the first page not fetched when the seller stopped
    std::string cutShort;   // why the collection ended before its last page by itself
    int downInARow = 0;     // pages given up in a row while the host was down or out of reach
    // Once the search page answers today's application, the rest is read through today's API.
    std::optional<TodaySearch> today;
    auto fetch = [&](int page) {
        if (today) return today->Fetch(collection, page);
        const FetchedPage fetched = fetchPage(collection, regex, encodedKeyword, page);
        if (!fetched.todaysShell) return fetched;
        const CollectionChoices now = collection.Choices();
        today.emplace(keyword, now.tmall, now.bySales);
        pageRows.todayFrom(page);
        collection.ReadsTodaysSearch();
        return today->Fetch(collection, page);
    };
    for (int page = 1; page <= pages && !bench.closing; ++page) {
        if (page > 1) collection.Pause(collection.Choices().pauseSeconds * 1000);
        FetchedPage fetched = fetch(page);
        // No further request goes to the marketplace until the seller says so.
        while (fetched.stoppedBy != PushBack::None && !ScopedCancelFlag::cancelled()) {
            if (!collection.View().AskToContinue(fetched.stoppedBy, page) || ScopedCancelFlag::cancelled()) {
                collection.Stop();
                break;
            }
            fetched = fetch(page);
        }
        if (bench.closing) break;
        // A page the stop cut off is not given up: it was never fetched.
        if (collection.Stopped()) {
            stoppedAt = page;
            break;
        }
        // Asking on would bring a verification on the seller's account, page after page.
        if (fetched.signingRefused) {
            cutShort = Gbk("新版搜索拒绝了签名");
            pagesText = cutShort + Gbk("，已停止采集") +
                        (page > 1 ? Gbk("：") + PagesCollectedText(page - 1, skipped) : std::string());
            break;
        }
        if (fetched.nothingFound) {
            pagesText = page == 1 ? Gbk("没有找到相关宝贝")
                                  : PagesCollectedText(page - 1, skipped) + Gbk("搜索结果只有") +
                                        NumberToText(page - 1) + Gbk("页");
            break;
        }
        const auto [first, rowCount] = pageRows.claim(page, fetched);
        if (!fetched.answered) {
            skipped.push_back(page);
            markGivenUp(collection, first, rowCount, page);
        }
        downInARow = fetched.hostDown ? downInARow + 1 : 0;
        writeItems(collection, fetched.items, first, rowCount, page, pageRows.today());
        pagesText = PagesCollectedText(page, skipped);
        // A search of fewer pages than asked for ends with its last.
        if (fetched.lastPage && page < pages)
            pagesText += Gbk("搜索结果只有") + NumberToText(page) + Gbk("页");
        // Each page would wait out the same outage in full: two pages in a row tell enough.
        if (downInARow == 2 && page < pages) {
            cutShort = PushBackText(PushBack::Unavailable);
            // Nothing comes after the pages given up: they were not skipped.
            const std::string skippedWord = Gbk("，已跳过");
            if (pagesText.ends_with(skippedWord)) pagesText.resize(pagesText.size() - skippedWord.size());
            pagesText = cutShort + Gbk("，已停止采集：") + pagesText;
            break;
        }
        collection.View().Say(kPagesPart, pagesText);
        if (fetched.lastPage) break;
    }
    if (stoppedAt > 0) pagesText = StoppedText(skipped, stoppedAt, pages);
    if (!bench.closing) collection.View().Say(kPagesPart, pagesText);
    collection.CollectorDone(std::move(pagesText), stoppedAt, std::move(cutShort), std::move(skipped));
}

std::string StoppedText(const std::vector<int>& skipped, int firstNotFetched, int lastPage) {
    std::string text = firstNotFetched > 1 ? PagesCollectedText(firstNotFetched - 1, skipped) : std::string();
    text += Gbk("已停止，第") + NumberToText(firstNotFetched);
    if (lastPage > firstNotFetched) text += Gbk("至") + NumberToText(lastPage);
    return text + Gbk("页没有采集");
}

std::string PagesCollectedText(int pagesDone, const std::vector<int>& skipped) {
    std::string text = Gbk("前") + NumberToText(pagesDone) + Gbk("页已采集！");
    if (skipped.empty()) return text;
    text += Gbk("第");
    for (std::size_t k = 0; k < skipped.size(); ++k) text += (k ? Gbk("、") : "") + NumberToText(skipped[k]);
    return text + Gbk("页多次采集失败，已跳过");
}

}  // namespace shopvane
