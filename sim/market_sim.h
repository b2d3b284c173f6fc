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

enum class Endpoint { Search, Item, TimeService1, TimeService2, Release };
constexpr std::size_t kEndpointCount = 5;
const char* EndpointName(Endpoint endpoint);

// What a request may get instead of the normal answer.
enum class Fault {
    None,
    Empty,         // status 200, empty body
    Reset,         // the connection breaks off in the middle of the answer
    Status500,     // status 500 with an error page
    Verification,  // status 200 with a verification page that holds no data
    Drip,          // the normal answer, sent in small pieces over dripMs
};

struct FaultRates {
    double empty = 0, reset = 0, status500 = 0, verification = 0, drip = 0;  // probabilities per request
    int latencyMs = 0;      // added to every answer
    double spikeRate = 0;   // probability of a further spikeMs
    int spikeMs = 0;
    int dripMs = 2000;
};

// Every fault at once, for soak runs.
FaultRates HostileRates();

struct SimItem {
    std::string nid, reservePrice, picUrl, viewSales, viewPrice;  // as the page writes them (UTF-8)
    std::string title;
};

struct RecordedRequest {
    Endpoint endpoint;
    std::string method, target, body;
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

    int requestCount(Endpoint endpoint) const;
    int requestCount(Endpoint endpoint, const std::string& key) const;
    std::vector<RecordedRequest> requests() const;
    void clearRecords();

    // The data behind the pages. keywordGbk is the keyword's GBK bytes as sent in q.
    std::vector<SimItem> searchItems(const std::string& keywordGbk, bool tmall, bool sales, int offset) const;
    std::string searchPage(const std::string& keywordGbk, bool tmall, bool sales, int offset) const;
    std::int64_t endsMillis(const std::string& itemId) const;  // epoch ms, within the coming week
    std::int64_t startsMillis(const std::string& itemId) const;
    std::string itemPage(const std::string& itemId) const;  // GBK

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Epoch milliseconds as Beijing time "Y-MM-DD hh:mm:ss", the way the services write it.
std::string BeijingTimeText(std::int64_t millis, bool chinese);

}  // namespace shopvane::sim
