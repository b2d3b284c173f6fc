#pragma once

// The simulator's catalogue: what the marketplace sells, as a function of the seed and the
// settings. Internal to sim/: the pages write what it holds, the server serves them.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/market_sim.h"

namespace shopvane::sim {

constexpr std::int64_t kWeekMs = 7LL * 24 * 3600 * 1000;
constexpr int kItemsPerPage = 44;
constexpr int kItemsOnFirstPopularPage = 48;

// SplitMix64: a small, good hash to derive every served value from the seed.
std::uint64_t Mix(std::uint64_t x);
std::uint64_t HashText(std::uint64_t h, std::string_view text);
// A hash as a number in [0, 1).
double Unit(std::uint64_t h);

// Words the items' titles, places and shops are made of.
extern const char* const kWords[20];
extern const char* const kPlaces[7];
extern const char* const kShops[6];

class Catalogue {
public:
    explicit Catalogue(std::uint64_t seed);

    std::uint64_t seed() const { return m_seed; }

    // The settings; any thread, any time.
    void setQuirks(const PageQuirks& quirks);
    PageQuirks quirks() const;
    void setItemWithoutTime(const std::string& itemId);
    bool withoutTime(const std::string& itemId) const;
    void setSalesText(const std::string& itemId, const std::string& salesText);
    void setVersion(const std::string& version);
    std::string version() const;
    void setHugeTextBytes(std::size_t bytes);
    std::size_t hugeTextBytes() const;

    // The items of the search page at offset, as MarketSim::searchItems tells.
    std::vector<SimItem> items(const std::string& keywordGbk, bool tmall, bool sales, int offset, int fetch,
                               Fault shape) const;
    // The cards of today's search page (from 1), as MarketSim::todayCards tells.
    std::vector<TodayCard> todayCards(const std::string& keywordGbk, bool tmall, bool sales, int page) const;
    // The paging state the page's answer gives (sourceS, bcoffset, ntoffset): the next page's
    // request must echo it.
    std::vector<std::string> todayPaging(const std::string& keywordGbk, bool tmall, bool sales,
                                         int page) const;
    // The layout the page at offset is written in.
    static PageLayout layoutOf(const PageQuirks& quirks, int offset);
    // The item's delisting time, epoch milliseconds in the week from the start of today.
    std::int64_t ends(const std::string& itemId) const;

private:
    std::uint64_t searchHash(const std::string& keyword, bool tmall, bool sales) const;

    const std::uint64_t m_seed;
    const std::int64_t m_epochMs;  // "now": item times fall in the week after it
    mutable std::mutex m_mutex;    // guards the settings below
    PageQuirks m_quirks;
    std::map<std::string, std::string> m_salesTexts;
    std::vector<std::string> m_itemsWithoutTime;
    std::string m_version = "1.0";
    std::size_t m_hugeTextBytes = kHugeTextBytes;
};

}  // namespace shopvane::sim
