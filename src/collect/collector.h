#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The collect button's click: checks the keyword, starts the collection and its collector, or
// stops what runs. While a watched run is under way the collection waits for its end.
void OnCollectClicked(Shell& shell);
// The keyword box holds a keyword the marketplace can be asked for; a box says why not.
bool KeywordAccepted(Shell& shell);
// Whether the keyword in the field can be searched as the seller typed it: the search takes GBK,
// and a character outside it would be searched (and kept) as "?". A box names such characters by
// their codes ("U+1F600"), and nothing changes.
bool KeywordSearchable(Controls& ui, Ctl field);
// Starts a collection of what the window asks for and its collector thread; nullptr when no run
// could be started. ended runs once when the collection has ended, with the history's id of it.
std::shared_ptr<Collection> StartCollection(Shell& shell,
                                            std::function<void(std::int64_t keptId)> ended = {});
// The page-count slider moved: its label follows ("前3页").
void OnPageCountChanged(Shell& shell);

// The collector thread: fetches the pages one after the other, writes each item into its row
// and submits the row for its delisting-time lookup. A login wall or a verification page pauses
// it at that page until the seller says to go on (with a cookie from a browser) or to stop.
void CollectSearchPages(Shell& shell, Collection& collection);

// The status text after a page: "前3页已采集！", and the pages given up so far, if any.
std::string PagesCollectedText(int pagesDone, const std::vector<int>& skipped);
// The status text when the seller stopped a collection the marketplace paused:
// "前3页已采集！已停止，第4至10页没有采集".
std::string StoppedText(const std::vector<int>& skipped, int firstNotFetched, int lastPage);

}  // namespace shopvane
