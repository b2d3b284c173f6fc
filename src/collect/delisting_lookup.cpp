#include "collect/delisting_lookup.h"

#include "collect/collection.h"
#include "collect/market_access.h"
#include "text/datetime.h"
#include "text/text.h"
#include "web/endpoints.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr int kService1Attempts = 2;
constexpr int kService2Attempts = 2;
constexpr int kItemPageAttempts = 3;

constexpr std::string_view kService1Start =
    R"(<td width="150px"  style=" width:150px; overflow:hidden" class="text_align_center">)";
constexpr std::string_view kEndsMarker = "&ends=";
constexpr std::size_t kMillisDigits = 13;
constexpr std::string_view kEpochZeroText = "1970-1-1 08:00:00";
// A delisting time is a few tens of characters; a longer text is no time (it would become a cell).
constexpr std::size_t kMaxTimeTextBytes = 64;

std::string askService1(const Endpoints& endpoints, const std::string& itemId) {
    HttpArgs args;
    args.method = HttpMethod::Post;
    args.postText = "item_id=" + itemId;
    args.maxBodyBytes = kMaxTimeServiceBytes;
    return TimeFromService1(HttpRequest(endpoints.timeService1, args));
}

std::string askService2(const Endpoints& endpoints, const std::string& address) {
    HttpArgs args;
    args.method = HttpMethod::Post;
    args.postText = "message=" + PercentEncode(address);
    args.maxBodyBytes = kMaxTimeServiceBytes;
    return TimeFromService2(HttpRequest(endpoints.timeService2, args));
}

}  // namespace

std::string TimeFromService1(std::string_view utf8Body) {
    return ReplaceAll(Utf8TextBetween(utf8Body, kService1Start, "</td>", kMaxTimeTextBytes), "-", "/");
}

std::string TimeFromService2(std::string_view utf8Body) {
    static const std::string 年 = Gbk("年"), 月 = Gbk("月"), 日 = Gbk("日");
    std::string text = Utf8TextBetween(utf8Body, "宝贝下架时间：</span>", "</li>", kMaxTimeTextBytes);
    // Only the ASCII space goes here, not the full-width one.
    const std::size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
    return ReplaceAll(ReplaceAll(ReplaceAll(text, 年, "/"), 月, "/"), 日, "");
}

// A byte search: "&" and digits are never the second byte of a GBK character, and one pass finds
// the time at any depth of the page (a lazy pattern ran out of its match limit past ~20 MiB).
std::string TimeFromItemPage(std::string_view page) {
    auto isMarker = [&page](std::size_t at) {
        if (page.size() - at < kEndsMarker.size()) return false;
        for (std::size_t k = 1; k < kEndsMarker.size(); ++k) {
            const char c = page[at + k];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) != kEndsMarker[k]) return false;
        }
        return true;
    };
    for (std::size_t at = page.find('&'); at != std::string_view::npos; at = page.find('&', at + 1)) {
        if (!isMarker(at)) continue;
        const std::string_view millis = page.substr(at + kEndsMarker.size(), kMillisDigits);
        if (millis.size() == kMillisDigits &&
            millis.find_first_not_of("0123456789") == std::string_view::npos)
            return MillisToTime(millis);
    }
    return MillisToTime("");
}

bool TimeFailed(const std::string& timeText) { return timeText.empty() || timeText == kEpochZeroText; }

std::string LookupAddress(const Endpoints& endpoints, const std::string& itemId) {
    return endpoints.itemBase + "/item.htm?&id=" + itemId;
}

std::string DelistingTimeTask(Collection& collection, std::int32_t row) {
    Workbench& bench = collection.Bench();
    ShellUse use(bench);
    ScopedCancelFlag cancel(bench.closing);
    if (bench.closing || !collection.LooksUp()) return {};
    const std::string itemId = collection.Cell(row, kItemIdColumn);
    if (itemId.empty()) return {};  // no service knows an item without an ID
    // Two tries at the first service, two at the second, three at the item page; the first
    // time found ends the search.
    const std::string address = LookupAddress(bench.endpoints, itemId);
    std::string time;
    for (int attempt = 0; attempt < kService1Attempts && TimeFailed(time); ++attempt)
        time = askService1(bench.endpoints, itemId);
    for (int attempt = 0; attempt < kService2Attempts && TimeFailed(time); ++attempt)
        time = askService2(bench.endpoints, PlainHttp(address));
    bool pageCame = false, pageTooBig = false;
    int backoffSeconds = 1;
    for (int attempt = 0; attempt < kItemPageAttempts && TimeFailed(time) && !ScopedCancelFlag::cancelled();
         ++attempt) {
        // One page at a time: the last attempt's is gone before the next is read.
        UrlReading reading;
        reading.cookie = MarketCookie(collection);
        const std::string page = ReadUrl(address, 0, kMaxItemPageBytes, &reading);
        pageCame = !page.empty();
        // The same page comes as large again: asking once more would only fetch it once more.
        pageTooBig = reading.tooBig;
        if (pageTooBig) break;
        time = TimeFromItemPage(page);
        if (!TimeFailed(time)) break;
        const PushBackAnswer pushBack =
            RecognisePushBack(reading.status, reading.headers, reading.finalUrl, page, false);
        // A login wall or a verification asked again only grows; the second chance asks later.
        if (pushBack.kind == PushBack::LoginWall || pushBack.kind == PushBack::Verification) break;
        if (WaitedOut(pushBack.kind))
            collection.Pause(RateLimitWaitSeconds(pushBack.retryAfterSeconds, backoffSeconds) * 1000);
    }
    // A lookup the seller's stop or the closing window cut off found nothing: its cell stays empty.
    if (ScopedCancelFlag::cancelled() && TimeFailed(time)) return {};
    // A page that held no time (the epoch-zero text) leaves the cell empty for the second chance.
    return !TimeFailed(time) ? time
           : pageTooBig      ? Gbk("页面过大！")
           : !pageCame       ? Gbk("连接错误！")
           : time.empty()    ? Gbk("错误时间！")
                             : std::string();
}

}  // namespace shopvane
