#pragma once

// Today's search (2023 on): the search page is an application shell, and each page of items comes
// from a signed JSONP API that answers only a logged-in buyer.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "collect/market_access.h"
#include "collect/search_items.h"
#include "web/mtop.h"
#include "web/push_back.h"

namespace shopvane {

class Collection;

inline constexpr int kTodayPageItems = 48;
// What a row of today's search holds for its delisting time: the marketplace no longer tells.
inline constexpr std::string_view kUndisclosedTimeUtf8 = "未公开";
// A real answer of 48 cards is 150 to 400 KB; a longer one is none.
inline constexpr std::size_t kMaxTodayAnswerBytes = 4u << 20;
// An answer of 48 cards holds about 10,000 values and names; past this many the reading stops.
inline constexpr std::size_t kMaxTodayAnswerValues = 512'000;

// The paging state an answer gives for the next page's request, as its texts (page 1's own
// otherwise).
struct TodayPaging {
    std::string totalPage = "100", totalResults = "4800", sourceS = "0", bcoffset, ntoffset;
    friend bool operator==(const TodayPaging&, const TodayPaging&) = default;
};

// What one page's request asks.
struct TodayQuery {
    std::string keyword;  // GBK
    bool tmall = false, bySales = false;
    int page = 1;
    TodayPaging paging{};
};

// The request's "data": compact JSON, UTF-8 as is, the page's params inside as a string.
std::string TodayRequestData(const TodayQuery& query);
// The same for today's search API.
std::string TodayRequestAddress(std::string_view api, std::string_view t, std::string_view sign, int callback,
                                std::string_view data);

// What an answer of the API comes to.
enum class TodayVerdict {
    Items,         // ret SUCCESS: the page's cards
    Resign,        // the token is missing, expired or did not match: sign anew with the cookies set
    LoginWall,     // the seller's login is gone, or the answer points to the login page
    Verification,  // risk control: a slider, a captcha, a punish page
    TimedOut,      // the back end timed out: the same page again after a short wait
    Failed,        // cut off, not JSONP, or an error of another kind
};

struct TodayAnswer {
    TodayVerdict verdict = TodayVerdict::Failed;
    // The cards that are items (an ID, no customCardType), in answer order, at most kMaxPageItems
    // cards looked at; with tmallOnly only Tmall's. GBK; sales as SalesCount gives them.
    std::vector<SearchItem> items;
    TodayPaging next;           // from data.mainInfo
    std::string callback;       // the name the answer came wrapped in ("mtopjsonp3"); empty: none
    bool listed = false;        // it held an item list (data.itemsArray), empty or not
    bool nothingFound = false;  // a success without a single item: the search found nothing more
};

// Reads "mtopjsonpN(...)" (or a bare object, as the old deny answer comes). One card is held at a
// time; values past kMaxItemFieldBytes are dropped, as elsewhere.
TodayAnswer ReadTodayAnswer(std::string_view body, bool tmallOnly);

// The count a card's realSales text stands for: its number, 万 as ten thousand, prefixes and
// suffixes ignored ("全网6000+人付款" 6000, "已售1.5万+件" 15000); empty without a number.
std::string RealSalesCount(std::string_view utf8);

// A search page that came whole (status 200, HTML to its end), holds no item data at all and is
// plainly today's search application (its mount point, its script or the mtop library), whose
// items come from the API.
bool IsTodaysSearchShell(int status, std::string_view body);

// A page as the collector gets it: its items, or the push-back that stopped the fetching.
struct FetchedPage {
    std::vector<SearchItem> items{};
    PushBack stoppedBy = PushBack::None;  // a login wall or a verification page
    bool answered = false;                // the marketplace answered the page, items or none
    bool todaysShell = false;             // the search page was today's application
    bool lastPage = false;                // the search has no page after this one
    bool nothingFound = false;            // the search has no item from this page on
    bool signingRefused = false;          // today's API refused the sign made with a token it had just set
    bool hostDown = false;                // given up while the host was down or out of reach
};

// One collection's reading of today's search: the paging state from page to page, the callback
// counter, and the items listed so far (an item is listed once).
class TodaySearch {
public:
    TodaySearch(std::string keywordGbk, bool tmall, bool bySales);
    // The page's items not listed before. Each request is signed with the token the marketplace
    // set. A refused sign is made again with the token the refusal set, once; refused again (or
    // three times in all), the signing is refused for good. Attempts, their pauses and the waits
    // for rate limits are bounded as for the search pages.
    FetchedPage Fetch(Collection& collection, int page);

private:
    // One request for the page m_query names, signed with the token given (the one held now).
    MarketAnswer ask(Collection& collection, std::string_view token);

    TodayQuery m_query;
    int m_callback = 0;
    std::unordered_set<std::string> m_listed;
};

}  // namespace shopvane
