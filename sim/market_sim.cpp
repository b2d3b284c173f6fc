/*
 * Serves a make-believe marketplace over local HTTP: search and item pages, two delisting-time
 * services and a release page, with items and times computed from the seed instead of stored. A
 * request handler reads its key, has admit count the request and choose a fault under the mutex,
 * builds a body to suit and gives it to deliver, which waits and sends it. The query methods at
 * the end use the same generators as the handlers, so a caller can work out what a page should
 * hold. Settings may change while the server runs, since setters and handlers share that mutex or
 * an atomic. stop must finish before the state is destroyed, as the handlers hold references to
 * it.
 */
#include "sim/market_sim.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "text/gbk.h"

namespace shopvane::sim {
namespace {

// Both the span in which delisting times fall and the length of a listing: an item starts exactly
// one week before it ends.
constexpr std::int64_t kWeekMs = 7LL * 24 * 3600 * 1000;
// Delays and drips sleep on the worker thread that serves the request, so the pool is large enough
// for many slow answers to wait without holding up the others.
constexpr std::size_t kServerThreads = 64;
// Also the step between page offsets. page() writes the number 44 out in its pager data and main
// uses it for --stumble, so these change together.
constexpr int kItemsPerPage = 44;
// Applies to offset 0 with neither the tmall filter nor the sales order. The next page still
// starts at offset 44.
constexpr int kItemsOnFirstPopularPage = 48;

// SplitMix64: a small, good hash to derive every served value from the seed.
std::uint64_t mix(std::uint64_t x) {
    // The shifts and multiplications alone would turn 0 into 0; this addition prevents that. The
    // sums and products are meant to wrap, and changing a constant changes the served items and
    // times.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Feeds the bytes in one after another, so their order counts, and an empty text returns h
// unchanged. Reading them as unsigned char gives bytes above 127 the same value on platforms where
// char is signed.
std::uint64_t hashText(std::uint64_t h, std::string_view text) {
    for (unsigned char c : text) h = mix(h ^ c);
    return h;
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd. The
// result never reaches 1, so a rate of 1.0 always fires and a rate of 0 never does.
double unit(std::uint64_t h) { return static_cast<double>(h >> 11) / 9007199254740992.0; }

// Works on bytes and knows no charset: a keyword sent in GBK comes out in GBK. For example
// %D0%C2+a gives the bytes D0 and C2, a space and an a.
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A percent sign without two hex digits after it is copied as it stands, also at the end
        // of the text. The casts are needed because isxdigit is undefined for negative char
        // values.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            // stoi cannot throw here, as both characters were just found to be hex digits.
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i] == '+' ? ' ' : s[i]);
        }
    }
    return out;
}

// The value of key in a form or query text, percent-decoded; empty when absent.
std::string formValue(std::string_view text, std::string_view key) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('&', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view field = text.substr(pos, end - pos);
        // The equals sign must follow the key directly, so key s matches s=44 but not
        // sort=sale-desc. The first match wins, and an empty value looks the same as a missing
        // key.
        if (field.size() > key.size() && field.substr(0, key.size()) == key && field[key.size()] == '=')
            return percentDecode(field.substr(key.size() + 1));
        // After the last field this lands one past the end of the text, which is what ends the
        // loop.
        pos = end + 1;
    }
    return {};
}

// Takes the leading digits and stops at the first other character: 12a34 gives 12, and a text that
// starts with a letter gives an empty ID, which KnownItemId refuses.
std::string digitsOnly(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9')
            out.push_back(c);
        else
            break;
    return out;
}

// The length must stay 20, as the code indexes with a remainder of 20. Each word is two
// characters, six bytes in UTF-8, and page() relies on that when it cuts the title after its first
// word.
const char* const kWords[] = {"新款", "韩版", "修身", "显瘦", "包邮", "正品", "清仓", "特价", "时尚", "百搭",
                              "夏季", "加厚", "纯棉", "大码", "简约", "复古", "潮流", "春装", "女士", "男士"};
// page() picks from this list with h % 7 and from the shops with h % 6, so the lengths and those
// remainders belong together.
const char* const kPlaces[] = {"浙江 杭州", "广东 广州", "上海",     "江苏 苏州",
                               "福建 泉州", "北京",      "广东 深圳"};
const char* const kShops[] = {"优品小铺", "时尚衣橱", "品质生活馆", "潮流前线", "官方旗舰店", "好物精选"};

// Goes out in place of any endpoint's body, without an error status and in UTF-8 even where the
// item page would be GBK, so a client has to recognise it by its content.
std::string verificationPage() {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>验证码拦截</title></head><body>"
           "<div class=\"nc-container\"><p>亲，请拖动下方滑块完成验证</p><div "
           "id=\"nc_1_wrapper\"></div></div>"
           "<script>var NCAPPKEY=\"X82Y__abcdef\";</script></body></html>";
}

}  // namespace

// main compares these names with the values of --huge and --silent, so renaming one changes the
// command line.
const char* EndpointName(Endpoint e) {
    switch (e) {
        case Endpoint::Search:
            return "search";
        case Endpoint::Item:
            return "item";
        case Endpoint::TimeService1:
            return "time1";
        case Endpoint::TimeService2:
            return "time2";
        case Endpoint::Release:
            return "release";
    }
    return "?";
}

// The rates from shortPage to drip add up to 0.56, leaving about 44 of 100 requests without a
// fault. admit lays them end to end below 1, so their sum must not pass 1. spikeRate is drawn
// separately and does not count towards it.
FaultRates HostileRates() {
    FaultRates r;
    r.shortPage = 0.03;
    r.longPage = 0.03;
    r.incompleteLast = 0.05;
    r.empty = 0.20;
    r.reset = 0.10;
    r.verification = 0.05;
    r.status500 = 0.05;
    r.drip = 0.05;
    r.dripMs = 1500;
    r.spikeRate = 0.03;
    r.spikeMs = 1000;
    return r;
}

// These are also the names --layout accepts, apart from mixed. The empty text covers a value
// outside the enumeration.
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
    // A chance for each generated item, not for the page: with 44 items a page, a little under one
    // item a page loses a field.
    q.missingField = 0.02;
    q.oddLastSales = true;
    q.changingPages = true;
    q.strayNids = true;
    q.sharedItems = true;
    return q;
}

namespace {

// JSON laid out as people's tools print it: a member or element a line, four spaces a level, a
// space after each colon.
std::string prettyJson(const std::string& json) {
    std::string out;
    out.reserve(json.size() * 2);
    // Returns to 0 when the brackets balance, as they must: a closing bracket too many would make
    // it negative, and the cast in newLine would turn that into an enormous indent.
    int depth = 0;
    auto newLine = [&] {
        out += '\n';
        out.append(static_cast<std::size_t>(4 * depth), ' ');
    };
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Texts are copied whole so that the colons, commas and brackets inside them, in addresses
        // for instance, are not taken for structure.
        if (c == '"') {
            // Copy the whole text, escapes included.
            std::size_t end = i + 1;
            while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
            // end stands on the closing quote, hence the + 1. The scan steps over a backslash
            // together with the character after it, so an escaped quote does not end the text.
            out.append(json, i, end - i + 1);
            i = end;
        } else if ((c == '{' || c == '[') && i + 1 < json.size() &&
                   (json[i + 1] == '}' || json[i + 1] == ']')) {
            // An empty object or array stays on one line. The i++ passes its closing bracket,
            // which would otherwise lower the depth without a matching rise.
            out.append(json, i++, 2);
        } else if (c == '{' || c == '[') {
            out += c;
            ++depth;
            newLine();
        } else if (c == '}' || c == ']') {
            // The depth falls before the line break so that the closing bracket lines up with the
            // line that opened it.
            --depth;
            newLine();
            out += c;
        } else if (c == ',') {
            out += c;
            newLine();
        } else if (c == ':') {
            out += ": ";
        } else {
            out += c;
        }
    }
    return out;
}

// Weights the digits 7, 3, 7, 3 from the left and keeps the last digit of the sum. For 50000000007
// that is 5 * 7 + 7 * 7 = 84, so 4. Neither weight shares a factor with 10, so changing any single
// digit changes the result.
char checkDigit(const std::string& digits) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += static_cast<unsigned>(digits[i] - '0') * (i % 2 ? 3 : 7);
    return static_cast<char>('0' + sum % 10);
}

}  // namespace

// The large base keeps IDs at 12 or 13 digits for the serials items() makes. Serial 7 becomes
// 50000000007 and, with its check digit, 500000000074.
std::string ItemIdFor(std::uint64_t serial) {
    const std::string core = std::to_string(50000000000ULL + serial);
    return core + checkDigit(core);
}

// Decides by the check digit alone, so the server keeps no list of the IDs it has handed out. An
// ID needs at least one digit besides the check digit, which also rules out the empty text.
bool KnownItemId(const std::string& id) {
    if (id.size() < 2 || id.find_first_not_of("0123456789") != std::string::npos) return false;
    return checkDigit(id.substr(0, id.size() - 1)) == id.back();
}

// Adds a fixed eight hours and works out the date by arithmetic, so the host's time zone plays no
// part. Zero gives 1970-01-01 08:00:00.
std::string BeijingTimeText(std::int64_t millis, bool chinese) {
    constexpr std::int64_t kOffsetSeconds = 8 * 3600;
    std::int64_t seconds = millis / 1000 + kOffsetSeconds;
    // Division in C++ rounds towards zero; this turns it into rounding down for times before 1970,
    // so -1 ms belongs to the second before, not to second 0.
    if (millis % 1000 < 0) --seconds;
    // Rounds down as well: second -1 gives day -1, and the rest is 86399, which is 23:59:59.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t rest = seconds - days * 86400;
    // Civil date from days since 1970-01-01.
    std::int64_t z = days + 719468;
    // The days are now counted from 1 March of year 0, which puts the leap day at the end of a
    // year, and split into eras of 400 years, 146097 days each. Day 0 of 1970 is 719468, so era 4
    // and day 135080 within it.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are numbered from March as 0. For 1 January 1970 doy is 306, so mp is 10, d is 1 and
    // m is 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they need one more:
    // 369 + 1600 + 1 = 1970.
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    char buffer[128];
    if (chinese)
        std::snprintf(buffer, sizeof buffer, "%lld年%02lld月%02lld日 %02lld:%02lld:%02lld",
                      static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                      static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                      static_cast<long long>(rest % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%lld-%02lld-%02lld %02lld:%02lld:%02lld",
                      static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                      static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                      static_cast<long long>(rest % 60));
    return buffer;
}

// Everything the handlers and the public methods share. The seed and epochMs never change and need
// no lock, hugeTextBytes is atomic, and the counters, records and settings are guarded by the
// mutex.
struct MarketSim::Impl {
    const std::uint64_t seed;
    const std::int64_t epochMs;  // "now" for this simulator: item times fall in the week after it
    httplib::Server server;
    std::thread thread;
    // 0 until start has run, and -1 after a failed bind to a given port.
    int port = 0;

    // Not recursive: a method that holds it must not call another that locks, such as admit,
    // withoutTime or currentQuirks.
    mutable std::mutex mutex;
    std::condition_variable stopping;
    // Nothing sets this back to false, so after stop the delays in pause end at once.
    bool stopped = false;
    std::array<FaultRates, kEndpointCount> rates{};
    // The faults for an endpoint and key, indexed by the attempt number. Past the end of a plan
    // the rates decide again.
    std::map<std::pair<Endpoint, std::string>, std::vector<Fault>> plans;
    std::map<std::pair<Endpoint, std::string>, int> counts;
    std::array<int, kEndpointCount> totals{};
    std::vector<RecordedRequest> records;
    std::map<std::string, std::string> salesTexts;
    std::vector<std::string> itemsWithoutTime;
    std::string version = "1.0";
    PageQuirks quirks;
    std::atomic<std::size_t> hugeTextBytes{kHugeTextBytes};

    // "Now" is the start of today in Beijing time, so that runs on one day, in any zone, serve the
    // same times.
    explicit Impl(std::uint64_t s) : seed(s), epochMs(beijingDayStart()) {}

    // Shifts to Beijing time, cuts to whole days and shifts back, which gives 16:00 UTC of the day
    // before. It is read once at construction, so a simulator that runs past midnight keeps its
    // times.
    static std::int64_t beijingDayStart() {
        constexpr std::int64_t kDayMs = 24LL * 3600 * 1000, kOffsetMs = 8LL * 3600 * 1000;
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        return (now + kOffsetMs) / kDayMs * kDayMs - kOffsetMs;
    }

    // Counts the request, records it and decides its fault.
    Fault admit(Endpoint e, const std::string& key, const httplib::Request& req, FaultRates& outRates,
                int& attempt) {
        // One lock covers the count, the record and the choice, so simultaneous requests for a
        // page get different attempt numbers.
        std::lock_guard lock(mutex);
        // The increment comes after the read, so the first request is attempt 0 and takes the
        // first entry of a plan.
        attempt = counts[{e, key}]++;
        ++totals[static_cast<std::size_t>(e)];
        records.push_back({e, req.method, req.target, req.body});
        outRates = rates[static_cast<std::size_t>(e)];
        auto plan = plans.find({e, key});
        // A plan goes before the rates, so Fault::None in it forces a normal answer even at
        // hostile rates.
        if (plan != plans.end() && static_cast<std::size_t>(attempt) < plan->second.size())
            return plan->second[static_cast<std::size_t>(attempt)];
        // Decided by the request's identity, not by arrival order, so threads cannot change it.
        const double r =
            unit(mix(hashText(mix(seed ^ (static_cast<std::uint64_t>(e) << 56)), key) + attempt));
        // The rates are laid end to end and r falls into one stretch. With the hostile rates 0.25
        // lies between 0.20 and 0.30 and gives Reset, while 0.9 lies beyond all of them and gives
        // None. Reordering the list changes which requests fail.
        double edge = 0;
        for (auto [p, f] : {std::pair{outRates.empty, Fault::Empty},
                            {outRates.reset, Fault::Reset},
                            {outRates.status500, Fault::Status500},
                            {outRates.verification, Fault::Verification},
                            {outRates.drip, Fault::Drip},
                            {outRates.shortPage, Fault::ShortPage},
                            {outRates.longPage, Fault::LongPage},
                            {outRates.incompleteLast, Fault::IncompleteLast},
                            {outRates.hugeText, Fault::HugeText},
                            {outRates.nidFlood, Fault::NidFlood},
                            {outRates.emptyItemFlood, Fault::EmptyItemFlood}}) {
            edge += p;
            if (r < edge) return f;
        }
        return Fault::None;
    }

    // Sleeps unless the server is stopping.
    void pause(int ms) {
        if (ms <= 0) return;
        std::unique_lock lock(mutex);
        // The wait gives the mutex up while it sleeps, so other requests carry on. The predicate
        // also guards against waking too early.
        stopping.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped; });
    }

    // For bodies that do not depend on the fault. Handlers whose page changes with it call admit
    // themselves, build the page and then call deliver.
    void answer(Endpoint e, const std::string& key, const httplib::Request& req, httplib::Response& res,
                const std::string& body, const char* contentType, int status = 200) {
        FaultRates r;
        int attempt = 0;
        const Fault fault = admit(e, key, req, r, attempt);
        deliver(fault, r, key, attempt, res, body, contentType, status);
    }

    // Sends the answer the fault asks for; the page faults were applied to the body already.
    void deliver(Fault fault, const FaultRates& r, const std::string& key, int attempt,
                 httplib::Response& res, const std::string& body, const char* contentType, int status = 200) {
        int delay = r.latencyMs;
        // The constant keeps this draw apart from the one in admit, so a spike can meet any fault.
        // The endpoint is not part of it: the same key and attempt draw the same number
        // everywhere.
        if (unit(mix(hashText(seed ^ 0x5A5A, key) + static_cast<std::uint64_t>(attempt))) < r.spikeRate)
            delay += r.spikeMs;
        // Comes before the switch, so empty and broken answers are late too.
        pause(delay);
        switch (fault) {
            case Fault::None:
            case Fault::ShortPage:
            case Fault::LongPage:
            case Fault::IncompleteLast:
            case Fault::HugeText:
            case Fault::NidFlood:
            case Fault::EmptyItemFlood:
                // The caller's status, such as 404 for an unknown item, is applied on this path.
                res.status = status;
                res.set_content(body, contentType);
                return;
            case Fault::Empty:
                res.set_content("", contentType);
                return;
            case Fault::Status500:
                res.status = 500;
                res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
                return;
            case Fault::Verification:
                res.set_content(verificationPage(), "text/html; charset=utf-8");
                return;
            // The + 1 keeps the promised length above zero even when the body is empty.
            case Fault::Reset:
                // Headers promise the whole body; the provider gives up at once and the connection closes.
                res.set_content_provider(body.size() + 1, contentType,
                                         [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return;
            case Fault::Drip: {
                // The provider runs after the handler has returned and its body is gone, so it
                // needs a copy that it owns.
                auto shared = std::make_shared<std::string>(body);
                constexpr int pieces = 20;
                // 1500 ms over 20 pieces makes 75 ms a piece. The lower bound keeps a pause when
                // dripMs is under 20.
                const int step = std::max(1, r.dripMs / pieces);
                res.set_chunked_content_provider(
                    contentType, [this, shared, step](std::size_t offset, httplib::DataSink& sink) {
                        // The + 1 makes 20 pieces enough: 1000 bytes go out as 19 pieces of 51 and
                        // one of 31. It also keeps the piece above zero for bodies shorter than 20
                        // bytes.
                        const std::size_t piece = shared->size() / pieces + 1;
                        pause(step);
                        if (offset >= shared->size()) {
                            sink.done();
                            return true;
                        }
                        const std::size_t n = std::min(piece, shared->size() - offset);
                        return sink.write(shared->data() + offset, n);
                    });
                return;
            }
        }
    }

    int requestCountOf(Endpoint e, const std::string& key) const {
        std::lock_guard lock(mutex);
        // Looks up with find, since the index operator would add an entry for a key nobody has
        // requested.
        auto it = counts.find({e, key});
        return it == counts.end() ? 0 : it->second;
    }

    // The two flags set different bits, so the four combinations of filter and order start from
    // different hashes and list different items. The keyword goes in with its GBK bytes.
    std::uint64_t searchHash(const std::string& keyword, bool tmall, bool sales) const {
        return hashText(mix(seed ^ (tmall ? 2 : 0) ^ (sales ? 1 : 0)), keyword);
    }

    PageQuirks currentQuirks() const {
        std::lock_guard lock(mutex);
        return quirks;
    }

    static PageLayout layoutOf(const PageQuirks& q, int offset) {
        if (q.layouts.empty()) return PageLayout::Compact2014;
        // Goes round the list by page: with three layouts, offsets 0, 44 and 88 use one each and
        // 132 starts again.
        return q.layouts[static_cast<std::size_t>(offset / kItemsPerPage) % q.layouts.size()];
    }

    std::vector<SimItem> items(const std::string& keywordGbk, bool tmall, bool sales, int offset, int fetch,
                               Fault shape) const {
        const std::uint64_t base = searchHash(keywordGbk, tmall, sales);
        const int block = (!tmall && !sales && offset == 0) ? kItemsOnFirstPopularPage : kItemsPerPage;
        // A short first popular page has 35 items and a long one 55; other pages have 31 or 51.
        const int count = shape == Fault::ShortPage  ? block - 13
                          : shape == Fault::LongPage ? block + 7
                                                     : block;
        const PageQuirks q = currentQuirks();
        // Offsets within one page give the same page, so 50 counts as page 1. The upper limit
        // keeps the page number within its two digits of the serial below.
        const int pageIndex = std::clamp(offset / kItemsPerPage, 0, 99);
        // One digit, so the changing versions of a page come round again after ten fetches.
        const int variant = q.changingPages ? fetch % 10 : 0;
        const std::string keywordUtf8 = GbkToUtf8(keywordGbk);
        std::map<std::string, std::string> customSales;
        {
            // Copied in a block of its own so that the lock is gone before the call below, which
            // runs this same method again and would wait for itself for ever.
            std::lock_guard lock(mutex);
            customSales = salesTexts;
        }
        std::vector<SimItem> out;
        if (q.sharedItems && offset >= kItemsPerPage) {
            // The real marketplace lists an item again on the next page now and then.
            const auto previous = items(keywordGbk, tmall, sales, offset - kItemsPerPage, fetch, Fault::None);
            // Fault::None asks for a full previous page, so there are always four items to take.
            // They keep their IDs and texts, as a repeated listing would.
            out.assign(previous.end() - 4, previous.end());
        }
        // Starts after the items carried over, so they take the place of new ones and the page
        // keeps its length.
        for (int j = static_cast<int>(out.size()); j < count; ++j) {
            // Packs the search, page, variant and position into separate digits. Search 123456,
            // page 2, variant 3 and position 7 give 12345602307. A page has at most 55 items, so
            // the position never runs into the variant.
            const std::uint64_t serial =
                (base % 1000000) * 100000 + static_cast<std::uint64_t>(pageIndex) * 1000 +
                static_cast<std::uint64_t>(variant) * 100 + static_cast<std::uint64_t>(j);
            // One hash supplies all the fields, taken from different parts of it, so an item looks
            // the same whenever its page is asked for again.
            const std::uint64_t h = mix(base + serial);
            SimItem item;
            item.nid = ItemIdFor(serial);
            // Gives prices from 9.90 to 999.89, kept in whole cents to avoid rounding.
            const int cents = 990 + static_cast<int>(h % 99000);
            char price[32];
            std::snprintf(price, sizeof price, "%d.%02d", cents / 100, cents % 100);
            item.viewPrice = price;
            // Adds between nothing and the whole price, so the reserve price is never below the
            // selling price and at most double it.
            const int reserve = cents + static_cast<int>((h >> 20) % static_cast<std::uint64_t>(cents + 1));
            std::snprintf(price, sizeof price, "%d.%02d", reserve / 100, reserve % 100);
            item.reservePrice = price;
            item.picUrl = "//g-search" + std::to_string(1 + h % 3) + ".alicdn.com/img/bao/uploaded/i4/i" +
                          std::to_string(h % 4) + "/" + std::to_string(1000000 + h % 9000000) + "/TB2" +
                          std::to_string(h >> 40) + "_!!0-item_pic.jpg";
            // About one item in seven has no sales. The others stay below 3000, or below 20000
            // when the search is ordered by sales.
            const int sold = (h >> 8) % 7 == 0 ? 0 : static_cast<int>((h >> 24) % (sales ? 20000 : 3000));
            auto custom = customSales.find(item.nid);
            item.viewSales = custom != customSales.end() ? custom->second : std::to_string(sold) + "人付款";
            item.title =
                std::string(kWords[h % 20]) + keywordUtf8 + kWords[(h >> 5) % 20] + kWords[(h >> 10) % 20];
            // A second hash, so that losing a field has nothing to do with the item's price or
            // sales.
            const std::uint64_t odd = mix(h ^ 0xF1E1D);
            if (unit(odd) < q.missingField) {
                // Both arrays are indexed by the same number and must keep the same order. The
                // chosen value is always cleared, and about half the time its name is also noted
                // as absent: the page then leaves the member out instead of writing it empty.
                static const char* const kFields[] = {"reserve_price", "pic_url", "view_sales", "view_price"};
                std::string* values[] = {&item.reservePrice, &item.picUrl, &item.viewSales, &item.viewPrice};
                values[odd % 4]->clear();
                if ((odd >> 8) % 2) item.absent = kFields[odd % 4];
            }
            out.push_back(std::move(item));
        }
        // A sales text set by the caller and a member meant to be missing both take precedence
        // over this one.
        if (q.oddLastSales && !customSales.count(out.back().nid) && out.back().absent != "view_sales")
            out.back().viewSales = "月销300+";
        if (layoutOf(q, offset) == PageLayout::Compact2018) {
            // page() writes no reserve price in this layout, so the list must not claim one
            // either.
            for (SimItem& item : out) item.reservePrice.clear();
            // The first item is an ad, listed again as the eleventh, as the marketplace did then.
            if (out.size() > 10) {
                // Marked before it is copied, so both entries carry the mark. The eleventh item is
                // overwritten, which leaves the length alone but one ID fewer on the page.
                out[0].ad = true;
                out[10] = out[0];
            }
        }
        if (shape == Fault::IncompleteLast) out.back().picUrl.clear();
        // Comes after the ad was copied, so just one entry grows to the huge size.
        if (shape == Fault::HugeText) out.front().viewPrice.assign(hugeTextBytes, '9');
        return out;
    }

    // A search answer of hugeTextBytes made of the given piece, the item data's head and tail around
    // it where there are any.
    std::string flood(const std::string& head, const std::string& piece, const std::string& tail) const {
        // Pieces are added while the tail still fits, so the result can fall short of the size by
        // less than one piece: at 100 bytes, the nine-byte nid text is repeated 11 times for 99.
        std::string p = head;
        p.reserve(hugeTextBytes + piece.size());
        while (p.size() + piece.size() + tail.size() <= hugeTextBytes) p += piece;
        return p + tail;
    }

    std::string page(const std::string& keywordGbk, bool tmall, bool sales, int offset, int fetch,
                     Fault shape) const {
        // The floods return before any item is made, so the keyword and the quirks have no effect
        // on them.
        if (shape == Fault::NidFlood) return flood("", "\"nid\":\"1\"", "");
        if (shape == Fault::EmptyItemFlood)
            return flood("<script>g_page_config = {\"mods\":{\"itemlist\":{\"data\":{\"auctions\":[{}", ",{}",
                         "]}}}};</script>");
        const std::string keyword = GbkToUtf8(keywordGbk);
        const std::vector<SimItem> list = items(keywordGbk, tmall, sales, offset, fetch, shape);
        const PageQuirks q = currentQuirks();
        const PageLayout layout = layoutOf(q, offset);
        // The comma belongs to the member, so leaving one out needs no repair; user_id always
        // follows. The value is written as it is, so a quote or backslash in a sales text would
        // break the item data.
        auto field = [](const SimItem& it, const char* name, const std::string& value) {
            return it.absent == name ? std::string() : std::string("\"") + name + "\":\"" + value + "\",";
        };
        std::string p;
        p.reserve(400000);
        p += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + keyword +
             "_淘宝搜索</title>\n<link rel=\"stylesheet\" href=\"//g.alicdn.com/tb/search/index.css\">\n";
        // Style and script bulk, as a real search page carries before its data.
        for (int k = 0; k < 2000; ++k)
            p += ".m-itemlist .item-" + std::to_string(k) + "{margin:0 " + std::to_string(k % 13) +
                 "px;color:#3c3c3c;font:12px/1.5 tahoma,arial,\"Hiragino Sans GB\",\\5b8b\\4f53;}\n";
        p += "</head>\n<body class=\"" + std::string(tmall ? "tmall" : "all") + "\">\n<div id=\"main\">\n";
        // A well-formed ID that is not a listed item, placed ahead of the item data, where a
        // reader that just looks for nid would pick it up first.
        if (q.strayNids)
            p += "<script>var g_srp_loadCss={\"nid\":\"" + ItemIdFor(7) +
                 "\",\"spm\":\"a230r.1.0\"};</script>\n";
        // Kept apart from the page so that prettyJson can be applied to the JSON alone.
        std::string data =
            "{\"pageName\":\"mainsrp\",\"mods\":{\"itemlist\":{\"status\":\"show\","
            "\"data\":{\"postFeeText\":\"运费\",\"trace\":\"msrp_auction\",\"auctions\":[";
        for (std::size_t j = 0; j < list.size(); ++j) {
            const SimItem& it = list[j];
            // Hashes the ID and not the position, so these side values stay with an item that is
            // repeated on another page.
            const std::uint64_t h = mix(std::stoull(it.nid));
            const std::string detail = "\"detail_url\":\"//item.taobao.com/item.htm?id=" + it.nid +
                                       "&ns=1&abbucket=" + std::to_string(h % 20) + "\",";
            const std::string comments = "\"comment_count\":\"" + std::to_string(h % 5000) + "\",";
            const std::string fee = std::string("\"view_fee\":\"") + (h % 3 ? "0.00" : "10.00") +
                                    "\",\"item_loc\":\"" + kPlaces[h % 7] + "\",";
            if (j) data += ",";
            // An ad always has p4p set to 1, and about one in eleven of the other items has it
            // too.
            data += "{\"p4p\":" + std::string(it.ad || h % 11 == 0 ? "1" : "0") + ",\"nid\":\"" + it.nid +
                    "\",\"category\":\"" + std::to_string(50000000 + h % 1000) +
                    "\",\"pid\":\"\",\"title\":\"" + it.title.substr(0, 6) + "<span class=H>" + keyword +
                    "</span>" + it.title.substr(6) + "\",\"raw_title\":\"" + it.title + "\",";
            // The order of the members differs as well: this layout puts the price before the
            // sales, the others the sales before the price, so a reader cannot rely on one order.
            if (layout == PageLayout::Compact2018)
                data += field(it, "pic_url", it.picUrl) + detail + field(it, "view_price", it.viewPrice) +
                        fee + field(it, "view_sales", it.viewSales) + comments;
            else
                data += field(it, "reserve_price", it.reservePrice) + field(it, "pic_url", it.picUrl) +
                        detail + field(it, "view_sales", it.viewSales) + comments +
                        field(it, "view_price", it.viewPrice) + fee;
            // The seller's number is computed again for the shop link below, and both expressions
            // must stay the same.
            data += "\"user_id\":\"" + std::to_string(100000000 + h % 900000000) + "\",\"nick\":\"" +
                    kShops[h % 6] +
                    "\",\"shopcard\":{\"levelClasses\":[{\"levelClass\":\"icon-supple-level-guan\"}],"
                    "\"isTmall\":" +
                    (tmall ? "true" : "false") + ",\"delivery\":[" + std::to_string(480 + h % 40) +
                    ",1,1],\"description\":[" + std::to_string(480 + h % 30) +
                    ",1,1]},\"icon\":[{\"title\":\"尚天猫，就购了\","
                    "\"dom_class\":\"icon-service-tianmao\",\"position\":\"1\",\"show_type\":\"0\"}],"
                    "\"comment_url\":"
                    "\"//item.taobao.com/item.htm?id=" +
                    it.nid +
                    "&on_comment=1\",\"shopLink\":\"//store.taobao.com/shop/view_shop.htm?user_number_id=" +
                    std::to_string(100000000 + h % 900000000) + "\"}";
        }
        data += "]";
        if (q.strayNids) {
            // An index of the listed IDs after the data, as real pages carry one.
            data += ",\"dynamic\":{";
            for (std::size_t j = 0; j < list.size(); ++j)
                data += (j ? ",\"" : "\"") + list[j].nid + "\":{\"nid\":\"" + list[j].nid + "\"}";
            data += "}";
        }
        // The first three braces close data, itemlist and mods, the last two pager and the whole.
        // Offset 88 gives page 3, and the total of 100 matches the limit on the page number in
        // items().
        data += "}}},\"pager\":{\"pageSize\":44,\"totalPage\":100,\"currentPage\":" +
                std::to_string(offset / 44 + 1) + ",\"totalCount\":4400}}";
        p += "<script>\ng_page_config = " + (layout == PageLayout::Pretty2015 ? prettyJson(data) : data) +
             ";\n</script>\n";
        for (int k = 0; k < 1200; ++k)
            p += "<div class=\"recommend-" + std::to_string(k) +
                 "\"><a href=\"//s.taobao.com/search?q=" + keyword + "\">相关搜索：" + keyword +
                 kWords[k % 20] + "</a></div>\n";
        p += "</div>\n</body>\n</html>\n";
        return p;
    }

    // Depends on the seed and the ID alone, not on the search, so the item page and both time
    // services name the same moment. It is at least epochMs and less than a week later.
    std::int64_t ends(const std::string& itemId) const {
        return epochMs +
               static_cast<std::int64_t>(mix(hashText(seed, itemId)) % static_cast<std::uint64_t>(kWeekMs));
    }

    bool withoutTime(const std::string& itemId) const {
        std::lock_guard lock(mutex);
        return std::find(itemsWithoutTime.begin(), itemsWithoutTime.end(), itemId) != itemsWithoutTime.end();
    }

    // A service's time text for the item, or a huge one.
    std::string timeText(Fault fault, const std::string& itemId, bool chinese) const {
        // The huge text is nothing but digits, with no separators that would make it a date.
        return fault == Fault::HugeText ? std::string(hugeTextBytes, '2')
                                        : BeijingTimeText(ends(itemId), chinese);
    }

    // Converted because the page declares GBK and is sent under that charset.
    std::string unknownItem() const {
        return Utf8ToGbk(
            "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>淘宝网 - 宝贝不存在</title></head>"
            "<body><p>很抱歉，您查看的宝贝不存在，可能已下架或者被转移。</p></body></html>\n");
    }

    std::string item(const std::string& itemId, Fault fault = Fault::None) const {
        const std::int64_t e = ends(itemId);
        std::string head = Utf8ToGbk(
            "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>宝贝详情 - 淘宝网</title></head><body>\n"
            "<div class=\"tb-detail-hd\"><h3>商品 " +
            itemId + "</h3></div>\n");
        if (fault == Fault::HugeText) {
            // A description of megabytes (in the page's own bytes) before the time, with text a lazy
            // pattern must walk.
            const std::string filler = Utf8ToGbk("<p>宝贝描述 &amp; 详情 ends starts &ends= </p>\n");
            // The filler stops short of the size, and the extra kilobyte is room for the script
            // that carries the time, which follows it.
            head.reserve(hugeTextBytes + 1024);
            while (head.size() + filler.size() < hugeTextBytes) head += filler;
        }
        std::string p = "<script>\n";
        // An item without a time still gets its page, just without the address that holds ends and
        // starts.
        if (withoutTime(itemId))
            p += "var g_config={itemId:\"" + itemId + "\",sold:\"已下架\"};\n";
        else
            p += "var g_config={itemId:\"" + itemId +
                 "\",apiItemInfo:\"//tds.alicdn.com/json/item_hi.htm?cat=50010850&ends=" + std::to_string(e) +
                 "&starts=" + std::to_string(e - kWeekMs) + "&id=" + itemId + "&ip=&ap=1\"};\n";
        p += "</script>\n<p>最近30天成交0件</p></body></html>\n";
        return head + Utf8ToGbk(p);
    }
};

MarketSim::MarketSim(std::uint64_t seed) : m_impl(std::make_unique<Impl>(seed)) {
    // The handlers below capture this reference. It stays valid because the state lives on the
    // heap and does not move.
    Impl& d = *m_impl;
    // The server takes ownership of the pool it is given here, so nothing in this code deletes it.
    d.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    d.server.Get("/search", [&d](const httplib::Request& req, httplib::Response& res) {
        // Cuts the query from the raw target so that formValue does the decoding. Without a
        // question mark, find returns npos and the + 1 wraps to 0; the path then holds no matching
        // field and the values come out empty.
        const std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
        const std::string keyword = formValue(query, "q");
        const bool tmall = formValue(query, "tab") == "mall";
        const bool sales = formValue(query, "sort") == "sale-desc";
        const std::string s = formValue(query, "s");
        const int offset = s.empty() ? 0 : std::atoi(s.c_str());
        // The fault comes first: it may change the page itself.
        const std::string key = std::to_string(offset);
        // The key is the offset alone, so searches for different keywords share the attempt count
        // and the plan of a page.
        FaultRates rates;
        int fetch = 0;
        const Fault fault = d.admit(Endpoint::Search, key, req, rates, fetch);
        // The fetch number goes into the page as well, so a changing page shows a new variant on a
        // retry.
        d.deliver(fault, rates, key, fetch, res, d.page(keyword, tmall, sales, offset, fetch, fault),
                  "text/html; charset=utf-8");
    });
    d.server.Get("/item.htm", [&d](const httplib::Request& req, httplib::Response& res) {
        const std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
        const std::string id = digitsOnly(formValue(query, "id"));
        FaultRates rates;
        int attempt = 0;
        const Fault fault = d.admit(Endpoint::Item, id, req, rates, attempt);
        // Unknown IDs are admitted like the others, so they are counted and can meet the same
        // faults.
        if (KnownItemId(id))
            d.deliver(fault, rates, id, attempt, res, d.item(id, fault), "text/html; charset=gbk");
        else
            d.deliver(fault, rates, id, attempt, res, d.unknownItem(), "text/html; charset=gbk", 404);
    });
    // The path must end in 32 lowercase hex digits. Other paths never reach admit, so they are
    // neither counted nor recorded.
    d.server.Post(R"(/stock_oper/([0-9a-f]{32}))", [&d](const httplib::Request& req, httplib::Response& res) {
        const std::string id = digitsOnly(formValue(req.body, "item_id"));
        FaultRates rates;
        int attempt = 0;
        const Fault fault = d.admit(Endpoint::TimeService1, id, req, rates, attempt);
        std::string body =
            "<html><head><meta charset=\"utf-8\"><title>宝贝下架时间查询</title></head><body><table>"
            "<tr><td>宝贝ID</td><td>" +
            id + "</td></tr><tr><td>下架时间</td>";
        // A failed lookup is told in the page text with the usual status, so a client has to read
        // the body.
        if (KnownItemId(id) && !d.withoutTime(id))
            body +=
                "<td width=\"150px\"  style=\" width:150px; overflow:hidden\" class=\"text_align_center\">" +
                d.timeText(fault, id, false) + "</td>";
        else
            body += "<td>查询失败，请检查宝贝ID</td>";
        body += "</tr></table></body></html>";
        d.deliver(fault, rates, id, attempt, res, body, "text/html; charset=utf-8");
    });
    d.server.Post("/xjsj/taobao_time.php", [&d](const httplib::Request& req, httplib::Response& res) {
        const std::string address = formValue(req.body, "message");
        // The form carries a whole item address. From item.htm?id=123&x=1 the digits after id=
        // give 123, provided the ampersand was sent percent-encoded; formValue would end the field
        // there otherwise.
        const std::size_t idAt = address.find("id=");
        const std::string id =
            idAt == std::string::npos ? std::string() : digitsOnly(address.substr(idAt + 3));
        FaultRates rates;
        int attempt = 0;
        const Fault fault = d.admit(Endpoint::TimeService2, id, req, rates, attempt);
        std::string body = "<html><head><meta charset=\"utf-8\"></head><body><ul class=\"result\">";
        if (KnownItemId(id) && !d.withoutTime(id))
            body += "<li><span class=\"t\">宝贝下架时间：</span> " + d.timeText(fault, id, true) + " </li>";
        else
            body += "<li>没有查到该宝贝</li>";
        body += "</ul></body></html>";
        d.deliver(fault, rates, id, attempt, res, body, "text/html; charset=utf-8");
    });
    d.server.Get("/release.html", [&d](const httplib::Request& req, httplib::Response& res) {
        std::string version;
        {
            // The copy lets the lock go before answer, which locks the same mutex in admit.
            std::lock_guard lock(d.mutex);
            version = d.version;
        }
        d.answer(
            Endpoint::Release, "release", req, res,
            "<html><head><meta charset=\"utf-8\"><title>Shopvane 发布</title></head><body><h2>Shopvane</h2>"
            "<p>版本：" +
                version + "</p><p>更新内容：修复若干问题</p></body></html>",
            "text/html; charset=utf-8");
    });
}

// Destroying a thread that was not joined would end the program, and running handlers would be
// left with dangling references.
MarketSim::~MarketSim() { stop(); }

bool MarketSim::start(const std::string& host, int port) {
    Impl& d = *m_impl;
    // Binding happens here and not on the thread, so a port in use is reported to the caller and
    // the port number is known on return.
    d.port = port == 0 ? d.server.bind_to_any_port(host) : (d.server.bind_to_port(host, port) ? port : -1);
    if (d.port <= 0) return false;
    // Listening blocks until stop, so it gets a thread of its own.
    d.thread = std::thread([&d] { d.server.listen_after_bind(); });
    while (!d.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // By now the server is running, so the caller may send a request at once.
    return true;
}

void MarketSim::stop() {
    Impl& d = *m_impl;
    {
        // Set under the mutex so that a pause about to sleep cannot miss the notification.
        std::lock_guard lock(d.mutex);
        d.stopped = true;
    }
    d.stopping.notify_all();
    // The sleepers were woken first because the thread ends after the requests in progress do. The
    // check for a joinable thread lets stop run twice, or without a start.
    d.server.stop();
    if (d.thread.joinable()) d.thread.join();
}

int MarketSim::port() const { return m_impl->port; }
std::string MarketSim::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_impl->port); }
Endpoints MarketSim::endpoints() const { return Endpoints::OnHost(baseUrl()); }

void MarketSim::setFaults(Endpoint e, const FaultRates& rates) {
    std::lock_guard lock(m_impl->mutex);
    // Replaces all the rates of the endpoint. Answers already under way keep the copy admit gave
    // them.
    m_impl->rates[static_cast<std::size_t>(e)] = rates;
}

// The key is the offset as text for the search, the item ID for the item page and time services,
// and release for the release page. Entries count from the first request since construction or
// clearRecords: after two requests, a new plan starts at its third entry.
void MarketSim::planFaults(Endpoint e, const std::string& key, std::vector<Fault> plan) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->plans[{e, key}] = std::move(plan);
}

// Affects the item page and both time services alike.
void MarketSim::setItemWithoutTime(const std::string& itemId) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->itemsWithoutTime.push_back(itemId);
}

void MarketSim::setSalesText(const std::string& itemId, const std::string& salesText) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->salesTexts[itemId] = salesText;
}

void MarketSim::setHugeTextBytes(std::size_t bytes) { m_impl->hugeTextBytes = bytes; }

void MarketSim::setPageQuirks(const PageQuirks& quirks) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->quirks = quirks;
}

void MarketSim::setVersion(const std::string& version) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->version = version;
}

int MarketSim::requestCount(Endpoint e) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->totals[static_cast<std::size_t>(e)];
}

int MarketSim::requestCount(Endpoint e, const std::string& key) const {
    return m_impl->requestCountOf(e, key);
}

std::vector<RecordedRequest> MarketSim::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->records;
}

// The attempts start from 0 again, so existing plans run once more from their beginning. The
// rates, plans and other settings stay.
void MarketSim::clearRecords() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->records.clear();
    m_impl->counts.clear();
    m_impl->totals = {};
}

std::vector<SimItem> MarketSim::searchItems(const std::string& keywordGbk, bool tmall, bool sales, int offset,
                                            int fetch, Fault shape) const {
    // With the fetch number and fault of a served page, and the settings unchanged, this gives the
    // list behind that page without counting a request.
    return m_impl->items(keywordGbk, tmall, sales, offset, fetch, shape);
}

std::string MarketSim::searchPage(const std::string& keywordGbk, bool tmall, bool sales, int offset,
                                  int fetch, Fault shape) const {
    return m_impl->page(keywordGbk, tmall, sales, offset, fetch, shape);
}

std::int64_t MarketSim::endsMillis(const std::string& itemId) const { return m_impl->ends(itemId); }
std::int64_t MarketSim::startsMillis(const std::string& itemId) const {
    return m_impl->ends(itemId) - kWeekMs;
}
// Returns the page in GBK without a fault, and does not check whether the ID is a known one.
std::string MarketSim::itemPage(const std::string& itemId) const { return m_impl->item(itemId); }

}  // namespace shopvane::sim
