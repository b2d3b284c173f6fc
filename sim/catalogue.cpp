/*
 * Builds the listings of a simulated marketplace from hashes instead of stored data: the seed,
 * keyword, filters and offset give each position a serial, and the serial's hash decides its
 * price, sales and title. Equal arguments under equal settings therefore give equal items. The
 * generated values come first, then the quirks of the last item and the layout, then faults that
 * spoil single fields. Settings that can change while pages are served are read and written under
 * one mutex, while the seed and the day's start come from the constructor.
 */
#include "sim/catalogue.h"

#include <algorithm>
#include <chrono>

#include "text/gbk.h"

namespace shopvane::sim {
namespace {

// The check digit that makes an ID one the simulator listed.
char checkDigit(const std::string& digits) {
    // Weights 7 and 3 alternate from the left: "50000000000" sums to 5 * 7 = 35, so its check
    // digit is '5'.
    unsigned sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += static_cast<unsigned>(digits[i] - '0') * (i % 2 ? 3 : 7);
    return static_cast<char>('0' + sum % 10);
}

// The start of today in Beijing time: runs on one day, in any zone, serve the same times.
std::int64_t beijingDayStart() {
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000, kOffsetMs = 8LL * 3600 * 1000;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // Shifts to Beijing time, cuts to whole days and shifts back: 20:00 UTC is already 04:00
    // tomorrow there, so the result is 16:00 UTC of the same UTC day.
    return (now + kOffsetMs) / kDayMs * kDayMs - kOffsetMs;
}

}  // namespace

// The SplitMix64 step; its unsigned additions and multiplications are meant to wrap around.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t HashText(std::uint64_t h, std::string_view text) {
    // Mixing after each byte makes the order of bytes count. Empty text returns h unchanged.
    for (unsigned char c : text) h = Mix(h ^ c);
    return h;
}

// Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so the result is at
// least 0 and below 1.
double Unit(std::uint64_t h) { return static_cast<double>(h >> 11) / 9007199254740992.0; }

const char* const kWords[20] = {"新款", "韩版", "修身", "显瘦", "包邮", "正品", "清仓",
                                "特价", "时尚", "百搭", "夏季", "加厚", "纯棉", "大码",
                                "简约", "复古", "潮流", "春装", "女士", "男士"};
const char* const kPlaces[7] = {"浙江 杭州", "广东 广州", "上海",     "江苏 苏州",
                                "福建 泉州", "北京",      "广东 深圳"};
const char* const kShops[6] = {"优品小铺", "时尚衣橱", "品质生活馆", "潮流前线", "官方旗舰店", "好物精选"};

const char* LayoutName(PageLayout layout) {
    switch (layout) {
        case PageLayout::Compact2014:
            return "2014";
        case PageLayout::Pretty2015:
            return "2015";
        case PageLayout::Compact2018:
            return "2018";
    }
    return "";
}

PageQuirks HostileQuirks() {
    PageQuirks q;
    q.layouts = kEveryLayout;
    q.missingField = 0.02;
    q.oddLastSales = true;
    q.changingPages = true;
    q.strayNids = true;
    q.sharedItems = true;
    return q;
}

std::string ItemIdFor(std::uint64_t serial) {
    const std::string core = std::to_string(50000000000ULL + serial);
    return core + checkDigit(core);
}

bool KnownItemId(const std::string& id) {
    if (id.size() < 2 || id.find_first_not_of("0123456789") != std::string::npos) return false;
    // Tests the form only: about one in ten digit strings passes, whether or not a page ever
    // listed it.
    return checkDigit(id.substr(0, id.size() - 1)) == id.back();
}

// The day is fixed here, so a catalogue that lives past midnight keeps its times.
Catalogue::Catalogue(std::uint64_t seed) : m_seed(seed), m_epochMs(beijingDayStart()) {}

void Catalogue::setQuirks(const PageQuirks& quirks) {
    std::lock_guard lock(m_mutex);
    m_quirks = quirks;
}

PageQuirks Catalogue::quirks() const {
    std::lock_guard lock(m_mutex);
    return m_quirks;
}

void Catalogue::setItemWithoutTime(const std::string& itemId) {
    std::lock_guard lock(m_mutex);
    m_itemsWithoutTime.push_back(itemId);
}

bool Catalogue::withoutTime(const std::string& itemId) const {
    std::lock_guard lock(m_mutex);
    return std::find(m_itemsWithoutTime.begin(), m_itemsWithoutTime.end(), itemId) !=
           m_itemsWithoutTime.end();
}

void Catalogue::setSalesText(const std::string& itemId, const std::string& salesText) {
    std::lock_guard lock(m_mutex);
    m_salesTexts[itemId] = salesText;
}

void Catalogue::setVersion(const std::string& version) {
    std::lock_guard lock(m_mutex);
    m_version = version;
}

std::string Catalogue::version() const {
    std::lock_guard lock(m_mutex);
    return m_version;
}

void Catalogue::setHugeTextBytes(std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_hugeTextBytes = bytes;
}

std::size_t Catalogue::hugeTextBytes() const {
    std::lock_guard lock(m_mutex);
    return m_hugeTextBytes;
}

std::uint64_t Catalogue::searchHash(const std::string& keyword, bool tmall, bool sales) const {
    // The two flags give four different starting hashes, so one keyword has a separate listing for
    // each filter and order.
    return HashText(Mix(m_seed ^ (tmall ? 2 : 0) ^ (sales ? 1 : 0)), keyword);
}

PageLayout Catalogue::layoutOf(const PageQuirks& q, int offset) {
    if (q.layouts.empty()) return PageLayout::Compact2014;
    return q.layouts[static_cast<std::size_t>(offset / kItemsPerPage) % q.layouts.size()];
}

std::vector<SimItem> Catalogue::items(const std::string& keywordGbk, bool tmall, bool sales, int offset,
                                      int fetch, Fault shape) const {
    const std::uint64_t base = searchHash(keywordGbk, tmall, sales);
    const int block = (!tmall && !sales && offset == 0) ? kItemsOnFirstPopularPage : kItemsPerPage;
    const int count = shape == Fault::ShortPage ? block - 13 : shape == Fault::LongPage ? block + 7 : block;
    const PageQuirks q = quirks();
    // Limits the page to two digits of the serial; pages beyond the hundredth reuse the last page
    // number.
    const int pageIndex = std::clamp(offset / kItemsPerPage, 0, 99);
    const int variant = q.changingPages ? fetch % 10 : 0;
    const std::string keywordUtf8 = GbkToUtf8(keywordGbk);
    std::map<std::string, std::string> customSales;
    {
        // The lock must end with this block, because the calls to items() and hugeTextBytes()
        // below take the same mutex.
        std::lock_guard lock(m_mutex);
        customSales = m_salesTexts;
    }
    std::vector<SimItem> out;
    if (q.sharedItems && offset >= kItemsPerPage) {
        // The real marketplace lists an item again on the next page now and then.
        const auto previous = items(keywordGbk, tmall, sales, offset - kItemsPerPage, fetch, Fault::None);
        out.assign(previous.end() - 4, previous.end());
    }
    const int day = q.movingMarket ? fetch : 0;
    for (int j = static_cast<int>(out.size()); j < count; ++j) {
        // In a moving market the last three places get variants 1 to 9 by fetch, so new IDs appear
        // there while the other places keep theirs.
        const int itemVariant = q.movingMarket && j >= count - 3 ? 1 + day % 9 : variant;
        // Each part has its own digits: base part 123456, page 2, variant 3 and place 7 give
        // 12345602307, and the ID 623456023070. Places must stay below 100 or they run into the
        // variant.
        const std::uint64_t serial =
            (base % 1000000) * 100000 + static_cast<std::uint64_t>(pageIndex) * 1000 +
            static_cast<std::uint64_t>(itemVariant) * 100 + static_cast<std::uint64_t>(j);
        const std::uint64_t h = Mix(base + serial);
        SimItem item;
        item.nid = ItemIdFor(serial);
        int cents = 990 + static_cast<int>(h % 99000);
        // The hash doesn't depend on the day, so the same fifth of the items is a tenth cheaper on
        // every later fetch: 2000 cents become 1800.
        if (day > 0 && (h >> 12) % 5 == 0) cents -= cents / 10;
        char price[32];
        std::snprintf(price, sizeof price, "%d.%02d", cents / 100, cents % 100);
        item.viewPrice = price;
        // Lies between the selling price and twice that price, so it is never the lower of the
        // two.
        const int reserve = cents + static_cast<int>((h >> 20) % static_cast<std::uint64_t>(cents + 1));
        std::snprintf(price, sizeof price, "%d.%02d", reserve / 100, reserve % 100);
        item.reservePrice = price;
        item.picUrl = "//g-search" + std::to_string(1 + h % 3) + ".alicdn.com/img/bao/uploaded/i4/i" +
                      std::to_string(h % 4) + "/" + std::to_string(1000000 + h % 9000000) + "/TB2" +
                      std::to_string(h >> 40) + "_!!0-item_pic.jpg";
        // About one item in seven starts at zero; each fetch of a moving market adds the item's
        // own 1 to 40 sales.
        const int sold = ((h >> 8) % 7 == 0 ? 0 : static_cast<int>((h >> 24) % (sales ? 20000 : 3000))) +
                         day * static_cast<int>(1 + (h >> 16) % 40);
        auto custom = customSales.find(item.nid);
        item.viewSales = custom != customSales.end() ? custom->second : std::to_string(sold) + "人付款";
        item.title =
            std::string(kWords[h % 20]) + keywordUtf8 + kWords[(h >> 5) % 20] + kWords[(h >> 10) % 20];
        // A second hash picks the field to empty, and in about half the cases also names it in
        // absent, which tells a missing field from an empty one.
        const std::uint64_t odd = Mix(h ^ 0xF1E1D);
        if (Unit(odd) < q.missingField) {
            static const char* const kFields[] = {"reserve_price", "pic_url", "view_sales", "view_price"};
            std::string* values[] = {&item.reservePrice, &item.picUrl, &item.viewSales, &item.viewPrice};
            values[odd % 4]->clear();
            if ((odd >> 8) % 2) item.absent = kFields[odd % 4];
        }
        out.push_back(std::move(item));
    }
    // A sales text set by setSalesText wins over this quirk, and a field marked absent stays so.
    if (q.oddLastSales && !customSales.count(out.back().nid) && out.back().absent != "view_sales")
        out.back().viewSales = "月销300+";
    if (layoutOf(q, offset) == PageLayout::Compact2018) {
        for (SimItem& item : out) item.reservePrice.clear();
        // The first item is an ad, listed again as the eleventh, as the marketplace did then.
        if (out.size() > 10) {
            // The copy replaces the eleventh item, so the page keeps its length but holds one ID
            // twice.
            out[0].ad = true;
            out[10] = out[0];
        }
    }
    if (shape == Fault::IncompleteLast) out.back().picUrl.clear();
    if (shape == Fault::HugeText) out.front().viewPrice.assign(hugeTextBytes(), '9');
    return out;
}

std::int64_t Catalogue::ends(const std::string& itemId) const {
    // Adds an offset below kWeekMs taken from the seed and ID, so an item keeps its time across
    // calls, and unlisted IDs get one too.
    return m_epochMs +
           static_cast<std::int64_t>(Mix(HashText(m_seed, itemId)) % static_cast<std::uint64_t>(kWeekMs));
}

}  // namespace shopvane::sim
