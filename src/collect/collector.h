#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "collect/collection_queue.h"
#include "collect/collection_view.h"
#include "ui/shell.h"

namespace shopvane {

class Collection;

constexpr int kItemsPerPage = 44;
// Longer keywords make addresses no marketplace answers: 100 Chinese characters, in GBK bytes.
constexpr std::size_t kMaxKeywordBytes = 200;
constexpr int kItemsOnFirstPopularPage = 48;  // whole marketplace, popularity order, page 1

// The search page address for page (from 1) with the already encoded keyword.
std::string SearchPageAddress(const Endpoints& endpoints, bool wholeMarket, bool popularity,
                              const std::string& encodedKeyword, int page);
// The item address written into the result list.
std::string ItemAddress(const Endpoints& endpoints, const std::string& itemId);

// Rows appended for a run, and the row number (from 1) of match j (from 1) on page i.
int RowsForRun(bool wholeMarketPopularity, int pages);
int RowNumber(int baseRowCount, bool wholeMarketPopularity, int page, int match);

// Starts a collection with the turn and its collector thread; nullptr when no run could be
// started (the turn is let go, the view told nothing). A collector that fails (no thread, no
// memory) still ends its collection, the view told why.
std::shared_ptr<Collection> StartCollection(Workbench& bench, CollectionRequest request,
                                            std::shared_ptr<CollectionView> view, CollectionQueue::Turn turn);

// The collector thread: fetches the pages one after the other, writes each item into its row
// and submits the row for its delisting-time lookup. A login wall or a verification page pauses
// it at that page until its view says to go on (with a cookie from a browser) or to stop.
void CollectSearchPages(Collection& collection);

// The status text after a page: "前3页已采集！", and the pages given up so far, if any.
std::string PagesCollectedText(int pagesDone, const std::vector<int>& skipped);
// The status text when the seller stopped a collection the marketplace paused:
// "前3页已采集！已停止，第4至10页没有采集".
std::string StoppedText(const std::vector<int>& skipped, int firstNotFetched, int lastPage);

}  // namespace shopvane
