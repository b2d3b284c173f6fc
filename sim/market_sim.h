#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "web/endpoints.h"

namespace shopvane::sim {

// The marketplace, both delisting-time services and the release page, played on loopback.
// Everything it serves is a function of the seed and the request, so runs repeat exactly.

enum class Endpoint { Search, Item, TimeService1, TimeService2, Release, TodayApi, Login };
constexpr std::size_t kEndpointCount = 7;
const char* EndpointName(Endpoint endpoint);

// What a request may get instead of the normal answer.
enum class Fault {
    None,
    Empty,         // status 200, empty body
    Reset,         // the connection breaks off in the middle of the answer
    Status500,     // status 500 with an error page
    Verification,  // status 200 with a verification page that holds no data
    Slider,        // status 200 with the old marketplace's short slider page: its words, no script
    Blank,         // status 200 with a whole page of nothing: no items, no push-back, no application
    Drip,          // the normal answer, sent in small pieces over dripMs
    // Search pages only (elsewhere the normal answer): the page, changed.
    ShortPage,       // fewer items than the page's block
    LongPage,        // more items than the page's block
    IncompleteLast,  // the last item's pic_url is empty
    // The normal answer, but its text field (a delisting time, the first item's promotional
    // price, the version) runs to kHugeTextBytes; an item page is padded to that length before its
    // time.
    HugeText,
    // Search pages only: answers of kHugeTextBytes made of what costs a reader most, "nid":"1"
    // texts one after the other, or item data of empty objects.
    NidFlood,
    EmptyItemFlood,
};
constexpr std::size_t kHugeTextBytes = 8u << 20;

struct FaultRates {
    double empty = 0, reset = 0, status500 = 0, verification = 0, drip = 0;  // probabilities per request
    double shortPage = 0, longPage = 0, incompleteLast = 0;                  // the same, search pages only
    double hugeText = 0;                      // time services, search and item pages
    double nidFlood = 0, emptyItemFlood = 0;  // search pages
    int latencyMs = 0;                        // added to every answer
    double spikeRate = 0;                     // probability of a further spikeMs
    int spikeMs = 0;
    int dripMs = 2000;
};

// Every fault at once, for soak runs.
FaultRates HostileRates();

// How a search page writes its item data, as the marketplace has over the years.
enum class PageLayout {
    Compact2014,  // one line; nid, reserve_price, pic_url, view_sales, view_price
    Pretty2015,   // the same fields, one per line with a space after each colon
    Compact2018,  // one line; no reserve_price; nid, pic_url, view_price, view_sales; an ad listed twice
};
const char* LayoutName(PageLayout layout);
// Every layout, oldest first.
inline const std::vector<PageLayout> kEveryLayout = {PageLayout::Compact2014, PageLayout::Pretty2015,
                                                     PageLayout::Compact2018};

// How the search pages' data is odd, as the real marketplace's is; each a function of the seed,
// the page and the fetch.
struct PageQuirks {
    double missingField = 0;     // per item: one field left out of the page, or written empty
    bool oddLastSales = false;   // each page's last item sells "月销300+" (no leading digit)
    bool changingPages = false;  // a page fetched again lists other items
    bool strayNids = false;      // "nid" texts outside the item data, before and after it
    bool sharedItems = false;    // page 2 on repeats the previous page's last four items first
    // Each fetch of a page (from 0) is a later day of the market: every item has sold more, one in
    // five has cut its promotional price by a tenth (from the second fetch on), and the page's last
    // three items are other ones.
    bool movingMarket = false;
    // Page k (from 0) is written in layouts[k % size]; none: every page in Compact2014.
    std::vector<PageLayout> layouts;
};
PageQuirks HostileQuirks();

struct SimItem {
    std::string nid, reservePrice, picUrl, viewSales, viewPrice;  // as the page writes them (UTF-8)
    std::string title;
    bool ad = false;     // an advertised item, listed a second time further down the page
    std::string absent;  // the field the page leaves out for this item ("" when none): its value is empty
};

// Item IDs carry a check digit: an ID the simulator never listed is unknown to every endpoint.
std::string ItemIdFor(std::uint64_t serial);
bool KnownItemId(const std::string& itemId);

struct RecordedRequest {
    Endpoint endpoint;
    std::string method, target, body;
    std::string cookie;  // the request's Cookie header, empty when it sent none
};

// How the marketplace pushes back on an anonymous or busy client; all off unless set (--hostile
// leaves them off).
struct PushBackRules {
    // Every search page after the first loginAfter redirects to the login page (/member/login.jhtml)
    // until the request carries the cookie that page sets when a seller logs in (LoginCookie()). The
    // login page marks a client it serves as logged out, under the same cookie's name.
    int loginAfter = -1;
    int verifyEvery = 0;  // every verifyEvery-th search request redirects to the punish page
    int rateLimit = 0;    // at most this many search and item requests a second; status 429 beyond
    // Every search request answered with this status (429, 503, or a proxy's 502) and no wait named,
    // for ever: a host that is down, or that never lets up.
    int refuseWith = 0;
};

// The QR login (its current form): how a code moves on as it is polled, counted per code from 0.
struct LoginRules {
    int scanAfterPolls = 1;        // polls answered NEW before the code reads scanned; -1: never
    int confirmAfterPolls = 3;     // polls before the seller confirms (or cancels); -1: only confirm()
    bool cancel = false;           // the seller cancels instead of confirming
    int expireAfterPolls = -1;     // polls before the code expires, whatever else; -1: never
    bool verifyAfterScan = false;  // the confirmation leads to a security check, not to the shop
    bool unknownShape = false;     // the polls answer in a shape no form of the login had
    int sessionRequests = 0;       // the login lapses after this many requests that carry it; 0: never
    // Today's API and the user API answer FAIL_SYS_SESSION_EXPIRED to a request without a live login.
    bool todayNeedsLogin = false;
    // One more of the confirmation's asyncUrls, on a host outside the marketplace (its base).
    std::string outsideHost{};
};

// Today's marketplace (2023 on): the search page is an application shell, and the items come from
// the signed recommend API, 48 cards a page.
struct TodayRules {
    bool on = false;
    std::int64_t tokenLifeMs = 0;  // how long a token the API set is good for; 0: for ever; < 0: never
    int totalPages = 100;          // the search's pages; past them the API answers no cards
};

// What the API answers a signed request with, besides its cards (planTodayReplies).
enum class TodayReply {
    Cards,
    TokenExpired,    // FAIL_SYS_TOKEN_EXOIRED, new token cookies set
    IllegalAccess,   // FAIL_SYS_ILLEGAL_ACCESS
    SessionExpired,  // FAIL_SYS_SESSION_EXPIRED: the seller's login is gone
    Crowded,         // RGV587_ERROR with a punish address
    UserValidate,    // FAIL_SYS_USER_VALIDATE with a punish address
    LoginAddress,    // FAIL_SYS_USER_VALIDATE with the login page's address
    TimedOut,        // SOLUTION_EXECUTE_TIMEOUT
    OldDeny,         // {"rgv587_flag":"sm","url":".../deny_h5"}, no ret
    Cut,             // the cards' answer cut off in its middle
    CardFlood,       // hugeTextBytes of the page's cards again and again
    NothingFlood,    // hugeTextBytes of empty cards
    NothingFound,    // success: a brand card that is no item, and no results
    OtherCallback,   // the cards, wrapped in another request's callback
    NoItemList,      // success, with the paging state but without any item list
};
// The names --today-error takes, in the enum's order from TokenExpired.
TodayReply TodayReplyNamed(const std::string& name);

// One card of today's search as the API writes it, and what a seller reads in it.
struct TodayCard {
    std::string id;              // empty: a card that is no item (customCardType)
    std::string idName;          // "item_id", or an older form's "itemId" or "nid"
    std::string price;           // the struck-through list price
    std::string shownPrice;      // the price shown; empty when the card shows none of its own
    bool shownWithIcon = false;  // the shown price stands only in priceShowWithIcon
    std::string realSales;       // UTF-8; empty on ads, which carry none
    std::string salesCount;      // the number realSales stands for; empty without one
    bool ad = false, tmall = false;
    bool tmallByIcon = false;  // marked Tmall by its icon, without a Tmall address
};

class MarketSim {
public:
    explicit MarketSim(std::uint64_t seed = 1);
    ~MarketSim();
    MarketSim(const MarketSim&) = delete;
    MarketSim& operator=(const MarketSim&) = delete;

    // Listens on host:port (0 = a free port) in a thread of its own. False when it cannot bind.
    bool start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();
    int port() const;
    std::string baseUrl() const;
    Endpoints endpoints() const;

    void setFaults(Endpoint endpoint, const FaultRates& rates);
    // The k-th request (from 0) for this item at this endpoint gets plan[k]; later ones follow the
    // rates. For the search endpoint the key is the offset s as text.
    void planFaults(Endpoint endpoint, const std::string& key, std::vector<Fault> plan);
    // The item's page carries no "&ends=" value.
    void setItemWithoutTime(const std::string& itemId);
    // The item's search entry gets this sales text instead of "N人付款" (UTF-8).
    void setSalesText(const std::string& itemId, const std::string& salesText);
    void setVersion(const std::string& version);
    // How long the huge texts of Fault::HugeText are (kHugeTextBytes unless set).
    void setHugeTextBytes(std::size_t bytes);
    void setPageQuirks(const PageQuirks& quirks);
    // The rules' counts (pages served, requests) start anew.
    void setPushBack(const PushBackRules& rules);
    // "name=value": the cookie the login page sets when a seller logs in (a POST to it), as a
    // browser would hold it.
    std::string loginCookie() const;

    // The login's rules; codes and logins made before stay as they are.
    void setLogin(const LoginRules& rules);
    // The latest code's next poll reads confirmed, as a phone would make it (the test's scan).
    void confirmLogin();
    // The last confirmed login's session ends now, as sessions do after hours or days.
    void expireSession();
    // The polls the latest code has had; the value of the session cookie (cookie2) of the last
    // confirmed login (a credential the tests look for where it must not be).
    int loginPolls() const;
    // What the latest code holds, as its QR code should draw it.
    std::string loginCodeContent() const;
    std::string sessionCookie() const;
    // The nick the sim's seller has (UTF-8).
    static constexpr const char* kSellerNick = "tb_sim店主";

    void setToday(const TodayRules& rules);
    // The k-th signed request (from 0) for the page (from 1) gets plan[k]; later ones the cards.
    void planTodayReplies(int page, std::vector<TodayReply> plan);
    // Every page's first signed request gets this answer (Cards: none).
    void setTodayFirstReply(TodayReply answer);
    // The cards of today's search page (from 1) for the keyword's GBK bytes.
    std::vector<TodayCard> todayCards(const std::string& keywordGbk, bool tmall, bool sales, int page) const;
    // A whole answer of 48 cards, as the API sends it (UTF-8).
    std::string todayAnswer(const std::string& keywordGbk, bool tmall, bool sales, int page) const;

    int requestCount(Endpoint endpoint) const;
    int requestCount(Endpoint endpoint, const std::string& key) const;
    std::vector<RecordedRequest> requests() const;
    void clearRecords();

    // The data behind the pages. keywordGbk is the keyword's GBK bytes as sent in q; fetch counts
    // the fetches of that page from 0 (they differ only with changingPages); shape is the page
    // fault the fetch got.
    std::vector<SimItem> searchItems(const std::string& keywordGbk, bool tmall, bool sales, int offset,
                                     int fetch = 0, Fault shape = Fault::None) const;
    std::string searchPage(const std::string& keywordGbk, bool tmall, bool sales, int offset, int fetch = 0,
                           Fault shape = Fault::None) const;
    std::int64_t endsMillis(const std::string& itemId) const;  // epoch ms, within the week from today
    std::int64_t startsMillis(const std::string& itemId) const;
    std::string itemPage(const std::string& itemId) const;  // GBK

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Epoch milliseconds as Beijing time "Y-MM-DD hh:mm:ss", the way the services write it.
std::string BeijingTimeText(std::int64_t millis, bool chinese);

}  // namespace shopvane::sim
