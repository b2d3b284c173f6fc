#include "collect/today_search.h"

#include "collect/collection.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

#include "collect/market_access.h"
#include "text/gbk.h"
#include "text/text.h"
#include "web/cookies.h"
#include "web/http_request.h"
#include "web/md5.h"

namespace shopvane {
namespace {

// A sign the marketplace refuses is made again at most this often a page: it sets a fresh token
// with its refusal, so a refusal of a sign made with that token means the fault lies elsewhere,
// and asking on would only bring a verification on the seller's account.
constexpr int kMaxResigns = 2;

// The text as a JSON string: quotes, backslashes and control characters escaped, the rest as is.
std::string jsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A count of the paging state goes back as the number it was, or as page 1's.
bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string jsonNumber(std::string_view text, std::string_view otherwise) {
    return isDigits(text) && text.size() < 12 ? std::string(text) : std::string(otherwise);
}

// The device template the search page itself sends, before the page's own fields.
constexpr std::pair<const char*, const char*> kDeviceTemplate[] = {{"device", "HMA-AL00"},
                                                                   {"isBeta", "false"},
                                                                   {"grayHair", "false"},
                                                                   {"from", "nt_history"},
                                                                   {"brand", "HUAWEI"},
                                                                   {"info", "wifi"},
                                                                   {"index", "4"},
                                                                   {"rainbow", ""},
                                                                   {"schemaType", "auction"},
                                                                   {"elderHome", "false"},
                                                                   {"isEnterSrpSearch", "true"},
                                                                   {"newSearch", "false"},
                                                                   {"network", "wifi"},
                                                                   {"subtype", ""},
                                                                   {"hasPreposeFilter", "false"},
                                                                   {"prepositionVersion", "v2"},
                                                                   {"client_os", "Android"},
                                                                   {"gpsEnabled", "false"},
                                                                   {"searchDoorFrom", "srp"},
                                                                   {"debug_rerankNewOpenCard", "false"},
                                                                   {"homePageVersion", "v7"},
                                                                   {"searchElderHomeOpen", "false"},
                                                                   {"search_action", "initiative"},
                                                                   {"sugg", "_4_1"},
                                                                   {"sversion", "13.6"},
                                                                   {"style", "list"},
                                                                   {"ttid", "600000@taobao_pc_10.7.0"},
                                                                   {"needTabs", "true"},
                                                                   {"areaCode", "CN"},
                                                                   {"vm", "nw"},
                                                                   {"countryNum", "156"},
                                                                   {"m", "pc"}};

std::string nowMillisText() {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

}  // namespace

std::string TodayRequestData(const TodayQuery& query) {
    std::string params = "{";
    for (const auto& [name, value] : kDeviceTemplate)
        params += jsonString(name) + ":" + jsonString(value) + ",";
    const TodayPaging& paging = query.paging;
    params += "\"page\":" + std::to_string(query.page) + ",\"n\":" + std::to_string(kTodayPageItems) +
              ",\"q\":" + jsonString(UrlComponent(GbkToUtf8(query.keyword))) +
              ",\"qSource\":\"url\",\"tab\":\"all\",\"pageSize\":" + std::to_string(kTodayPageItems) +
              ",\"totalPage\":" + jsonNumber(paging.totalPage, "100") +
              ",\"totalResults\":" + jsonNumber(paging.totalResults, "4800") +
              ",\"sourceS\":" + jsonString(paging.sourceS) +
              ",\"sort\":" + jsonString(query.bySales ? "_sale" : "_coefp") +
              ",\"bcoffset\":" + jsonString(paging.bcoffset) + ",\"ntoffset\":" + jsonString(paging.ntoffset);
    // Tmall is asked for as the API's mobile form asks; its answer is filtered again on reading.
    params +=
        query.tmall ? ",\"filterTag\":\"mall\",\"service\":\"mall\"" : ",\"filterTag\":\"\",\"service\":\"\"";
    params += ",\"prop\":\"\",\"loc\":\"\",\"start_price\":null,\"end_price\":null}";
    return "{\"appId\":\"34385\",\"params\":" + jsonString(params) + "}";
}

std::string TodayRequestAddress(std::string_view api, std::string_view t, std::string_view sign, int callback,
                                std::string_view data) {
    return MtopRequestAddress(api, "mtop.relationrecommend.wirelessrecommend.recommend", "2.0", t, sign,
                              callback, data);
}

bool IsTodaysSearchShell(int status, std::string_view body) {
    if (status != 200) return false;
    const std::size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || body[start] != '<') return false;
    // Cut off before its end, it may yet have held items: such a page is asked again. After the end
    // a server may still add a comment or two.
    constexpr std::size_t kTailBytes = 4096;
    const std::string_view tail = body.substr(body.size() - std::min(body.size(), kTailBytes));
    if (!ContainsBytesIgnoringCase(tail, "</html>")) return false;
    for (std::string_view data : {"g_page_config", "\"nid\"", "\"auctions\"", "view_price"})
        if (body.find(data) != std::string_view::npos) return false;
    // A page without items is no proof: an empty answer, a slider or a broken page are none too.
    // Only the application's own frame is: its mount point, and its script or stylesheet or the mtop
    // library that asks the API.
    auto holdsAny = [&](std::initializer_list<std::string_view> marks) {
        return std::any_of(marks.begin(), marks.end(),
                           [&](std::string_view mark) { return ContainsBytesIgnoringCase(body, mark); });
    };
    return holdsAny({"id=\"ice-container\"", "id='ice-container'"}) &&
           holdsAny({"/tb-search/", "__ICE_APP_CONTEXT__", "/lib-mtop/", "/mtop.js"});
}

TodaySearch::TodaySearch(std::string keywordGbk, bool tmall, bool bySales)
    : m_query{std::move(keywordGbk), tmall, bySales} {}

MarketAnswer TodaySearch::ask(Collection& collection, std::string_view token) {
    const Endpoints& endpoints = collection.Bench().endpoints;
    const std::string data = TodayRequestData(m_query), t = nowMillisText();
    const std::string address =
        TodayRequestAddress(endpoints.todaySearchApi, t, TodaySign(token, t, data), ++m_callback, data);
    return AskMarket(collection, address, kMaxTodayAnswerBytes,
                     "Referer: " + endpoints.searchBase +
                         "/search?q=" + UrlComponent(GbkToUtf8(m_query.keyword)) + "&tab=all");
}

FetchedPage TodaySearch::Fetch(Collection& collection, int page) {
    m_query.page = page;
    int resigns = 0;
    bool freshToken = false;  // the next sign is made with a token the last refusal set
    bool down = true;         // every attempt so far met a host that was down or out of reach
    for (PageAttempts attempts(collection, page); attempts.next();) {
        MarketAnswer answer;
        TodayAnswer read;
        std::string token = TodayToken(MarketCookie(collection));
        for (;;) {
            answer = ask(collection, token);
            read = ReadTodayAnswer(answer.body, m_query.tmall);
            // An answer for another request than this one is none.
            if (read.callback != "mtopjsonp" + std::to_string(m_callback) && !read.callback.empty())
                read = {};
            if (read.verdict != TodayVerdict::Resign || ScopedCancelFlag::cancelled()) break;
            if (freshToken || resigns == kMaxResigns) return {.signingRefused = true};
            ++resigns;
            std::string held = TodayToken(MarketCookie(collection));
            freshToken = !held.empty() && held != token;
            token = std::move(held);
        }
        // An answer that is no JSONP may be a page of the marketplace's own: a login or a slider.
        const PushBackAnswer pushBack = RecognisePushBack(answer.status, answer.headers, answer.finalUrl,
                                                          answer.body, read.verdict == TodayVerdict::Items);
        const PushBack stop = read.verdict == TodayVerdict::LoginWall      ? PushBack::LoginWall
                              : read.verdict == TodayVerdict::Verification ? PushBack::Verification
                                                                           : pushBack.kind;
        if (stop == PushBack::LoginWall || stop == PushBack::Verification) return {.stoppedBy = stop};
        down = down && HostDown(answer, stop);
        if (WaitedOut(stop)) {
            if (!attempts.waitOut(pushBack)) break;
            continue;
        }
        // A time-out, a cut or odd answer, or page 1 without any item list: again.
        if (read.verdict != TodayVerdict::Items || (page == 1 && !read.listed)) continue;
        // The answer says how many pages the search has (at most 100); one without an item list
        // past page 1 has none left.
        const std::string& total = read.next.totalPage;
        if (read.nothingFound || !read.listed)
            return {.answered = true, .lastPage = true, .nothingFound = true};
        FetchedPage fetched{.answered = true,
                            .lastPage = isDigits(total) && total.size() < 4 && page >= std::stoi(total)};
        for (SearchItem& item : read.items)
            if (m_listed.insert(item.nid).second) fetched.items.push_back(std::move(item));
        m_query.paging = std::move(read.next);
        return fetched;
    }
    return {.hostDown = down && !ScopedCancelFlag::cancelled()};
}

}  // namespace shopvane
