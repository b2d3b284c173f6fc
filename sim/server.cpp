// The simulator's server: its routes, the faults it injects and the requests it counts.
#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "sim/catalogue.h"
#include "sim/market_sim.h"
#include "sim/pages.h"
#include "text/gbk.h"
#include "web/md5.h"

namespace shopvane::sim {
namespace {

// Serves the simulated marketplace over HTTP and lets its owner steer and inspect it while it
// runs. The constructor registers the routes. The shop's handlers ask pushedBack first, and those
// that play an endpoint then call answer, which has admit count and record the request and choose
// a fault, builds the body for that fault and lets deliver send it. Rules, counts, tokens, QR
// codes and the session sit in Impl behind one mutex, which handlers must have released before
// they call answer. start binds the port and runs the listener in a thread; stop wakes sleeping
// requests and joins it.
constexpr std::size_t kServerThreads = 64;

// Decodes form text: %XX becomes a byte and + a space. A percent sign without two hex digits after
// it stays as it is, so "a%20b+c%4" gives "a b c%4".
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits are checked first because std::stoi throws on text that does not start with
        // a number. The casts matter too: isxdigit is undefined for negative char values, which
        // bytes above 127 can be.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            // Skips the two digits; the loop's own step passes the percent sign.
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
    // Fields are split at & before they are decoded, so an encoded & stays inside its value: with
    // key q, "tab=mall&q=a%26b" gives "a&b". Of repeated keys the first wins.
    while (pos <= text.size()) {
        std::size_t end = text.find('&', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view field = text.substr(pos, end - pos);
        // The = must follow the key directly, which keeps "s" from matching "sort=sale-desc". The
        // size test comes first so that field[key.size()] exists.
        if (field.size() > key.size() && field.substr(0, key.size()) == key && field[key.size()] == '=')
            return percentDecode(field.substr(key.size() + 1));
        // After the last field pos becomes text.size() + 1, which ends the loop.
        pos = end + 1;
    }
    return {};
}

// Keeps the leading digits and stops at the first other character: "12a3" gives "12", and "a12"
// gives an empty text.
std::string digitsOnly(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9')
            out.push_back(c);
        else
            break;
    return out;
}

}  // namespace

// These names are also what main compares --huge and --silent with, so changing one changes the
// command line. The switch has no default, which lets a compiler warn when an endpoint is added
// without a name.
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
        case Endpoint::TodayApi:
            return "today";
        case Endpoint::Login:
            return "login";
    }
    return "?";
}

// Together the rates below take 0.56 of the draws. Off the search pages the three page faults
// (0.11) give the normal answer, so 0.45 of the answers there are disturbed.
FaultRates HostileRates() {
    FaultRates r;
    r.shortPage = 0.03;
    r.longPage = 0.03;
    r.incompleteLast = 0.05;
    // No verification pages: the program stops asking on those, and the seller is asked what to
    // do; the soak runs unattended.
    r.empty = 0.25;
    r.reset = 0.10;
    r.status500 = 0.05;
    r.drip = 0.05;
    r.dripMs = 1500;
    // Spikes come from a draw of their own in deliver, so they add to any fault instead of taking
    // a share of the 0.56.
    r.spikeRate = 0.03;
    r.spikeMs = 1000;
    return r;
}

// What the code named ck holds: the address the phone app opens.
std::string QrCodeContent(const std::string& ck) {
    // A pure function of ck, so loginCodeContent can rebuild exactly the text that the generate
    // answer carried, and nothing has to be stored.
    return "https://login.m.taobao.com/qrcodeCheck.htm?lgToken=" + Md5Hex(ck) +
           "&tbScanOpenType=Notification";
}

// All the state behind a MarketSim. The route handlers hold references to it, so it lives on the
// heap at a fixed address for as long as the server runs.
struct MarketSim::Impl {
    Catalogue catalogue;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Not recursive: a method that takes it must not be called by code already holding it.
    // pushedBack can call loginCookieValue under the lock because that one reads the seed alone.
    mutable std::mutex mutex;
    // Signalled by stop, so pause can end early; stopped is the condition it waits on.
    std::condition_variable stopping;
    bool stopped = false;
    std::array<FaultRates, kEndpointCount> rates{};
    // Planned faults by endpoint and key; the index into a plan is the request's number in counts.
    std::map<std::pair<Endpoint, std::string>, std::vector<Fault>> plans;
    std::map<std::pair<Endpoint, std::string>, int> counts;
    std::array<int, kEndpointCount> totals{};
    std::vector<RecordedRequest> records;
    PushBackRules rules;
    std::chrono::steady_clock::time_point windowStart{};
    TodayRules today;
    // Answers a page's first signed request when the page's own plan has no entry for it.
    TodayReply todayFirst = TodayReply::Cards;
    std::map<int, std::vector<TodayReply>> todayPlans;
    std::map<int, int> todaySigned;              // signed requests per page
    std::map<std::string, std::int64_t> tokens;  // every token set, with when it expires (0: never)
    // Counts the tokens handed out and goes into each one's hash, so tokens differ from each other
    // but repeat from run to run.
    int tokensSet = 0;
    int windowRequests = 0, searchRequests = 0, searchPagesServed = 0;
    // The QR login: its rules, the polls of each code (by ck) and whether a test confirmed it, the
    // latest code, and the session of the last confirmation with the requests that carried it.
    LoginRules login;
    // Each code's value is the number of polls so far and whether confirmLogin was called for it.
    std::map<std::string, std::pair<int, bool>> qrCodes;
    std::string latestCode, session;
    int codesMade = 0, sessionUses = 0;

    explicit Impl(std::uint64_t seed) : catalogue(seed) {}

    // Counts the request, records it and decides its fault.
    Fault admit(Endpoint e, const std::string& key, const httplib::Request& req, FaultRates& outRates,
                int& attempt) {
        std::lock_guard lock(mutex);
        // Numbered from 0 per endpoint and key, so each item and each search offset has its own
        // sequence of attempts.
        attempt = counts[{e, key}]++;
        ++totals[static_cast<std::size_t>(e)];
        records.push_back({e, req.method, req.target, req.body, req.get_header_value("Cookie")});
        // A copy taken under the lock, so setFaults can change the rates while this answer is
        // still being made.
        outRates = rates[static_cast<std::size_t>(e)];
        auto plan = plans.find({e, key});
        // A planned None counts too and forces a normal answer. Slider and Blank have no rate in
        // the list below, so a plan is the one way to get them.
        if (plan != plans.end() && static_cast<std::size_t>(attempt) < plan->second.size())
            return plan->second[static_cast<std::size_t>(attempt)];
        // Decided by the request's identity, not by arrival order, so threads cannot change it.
        const double r =
            Unit(Mix(HashText(Mix(catalogue.seed() ^ (static_cast<std::uint64_t>(e) << 56)), key) + attempt));
        // The rates are laid end to end and the draw falls into one stretch. With HostileRates,
        // below 0.25 is Empty, below 0.35 Reset, below 0.40 Status500, below 0.45 Drip, and so on
        // up to 0.56; from there on it is None. The order matters once the sum passes 1: later
        // entries are cut short or not reached.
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
        // Zero or less returns without touching the mutex, the usual case when no latency is set.
        if (ms <= 0) return;
        std::unique_lock lock(mutex);
        // The wait gives up the mutex, so other requests go on while this one sleeps. The
        // predicate covers spurious wake-ups and a stop that came before the wait began.
        stopping.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped; });
    }

    // Counts the request and decides its fault first, since the answer is made for it (a page
    // changed by a page fault, a fetch that lists other items), then sends it.
    template <typename MakeBody>
    void answer(Endpoint e, const std::string& key, const httplib::Request& req, httplib::Response& res,
                MakeBody&& makeBody, const char* contentType, int status = 200) {
        // No lock is held while makeBody runs, and it must stay so: the bodies for today's API
        // call knownToken, totalPages and newTokenCookies, each of which takes the mutex.
        FaultRates r;
        int attempt = 0;
        const Fault fault = admit(e, key, req, r, attempt);
        // The body is built whatever the fault, so headers that makeBody sets on res go out even
        // when deliver replaces the text.
        deliver(fault, r, key, attempt, res, makeBody(fault, attempt), contentType, status);
    }

    // Sends the answer the fault asks for; the page faults were applied to the body already. The
    // body is moved, never copied: a huge answer copied costs more than the reader it tests.
    void deliver(Fault fault, const FaultRates& r, const std::string& key, int attempt,
                 httplib::Response& res, std::string body, const char* contentType, int status = 200) {
        // The spike's draw mixes another constant into the seed, so it does not follow the fault's
        // draw. With latencyMs 200 and spikeMs 1000, a request that spikes waits 1200 ms.
        int delay = r.latencyMs;
        if (Unit(Mix(HashText(catalogue.seed() ^ 0x5A5A, key) + static_cast<std::uint64_t>(attempt))) <
            r.spikeRate)
            delay += r.spikeMs;
        pause(delay);
        switch (fault) {
            case Fault::None:
            case Fault::ShortPage:
            case Fault::LongPage:
            case Fault::IncompleteLast:
            case Fault::HugeText:
            case Fault::NidFlood:
            case Fault::EmptyItemFlood:
                // The page faults were settled when the body was made, so they are sent as a
                // normal answer. The caller's status, such as 404 for an unknown item, is used in
                // this branch alone.
                res.status = status;
                res.body = std::move(body);
                res.set_header("Content-Type", contentType);
                return;
            case Fault::Empty:
                // No status is set here, and the library then sends 200.
                res.set_content("", contentType);
                return;
            case Fault::Status500:
                res.status = 500;
                res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
                return;
            case Fault::Verification:
                res.set_content(VerificationPage(), "text/html; charset=utf-8");
                return;
            case Fault::Slider:
                res.set_content(SliderPage(), "text/html; charset=utf-8");
                return;
            case Fault::Blank:
                res.set_content(
                    "<!DOCTYPE html>\n<html><head><title>淘宝搜索</title></head><body><div "
                    "id=\"root\"></div></body></html>\n",
                    "text/html; charset=utf-8");
                return;
            case Fault::Reset:
                // Headers promise the whole body; the provider gives up at once and the connection closes.
                res.set_content_provider(body.size() + 1, contentType,
                                         [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return;
            case Fault::Drip: {
                // The provider runs after deliver has returned, so it must own the text. A shared
                // pointer lets the callback object be copied without copying the body.
                auto shared = std::make_shared<std::string>(std::move(body));
                constexpr int pieces = 20;
                // dripMs is spread over 20 pieces: 2000 gives 100 ms a step and the hostile 1500
                // gives 75. The floor of 1 keeps small values from rounding to no pause.
                const int step = std::max(1, r.dripMs / pieces);
                res.set_chunked_content_provider(
                    contentType, [this, shared, step](std::size_t offset, httplib::DataSink& sink) {
                        // Rounded up by one so that 20 pieces suffice: 1000 bytes go out as 19
                        // pieces of 51 and one of 31. It also keeps the piece above zero for an
                        // empty body.
                        const std::size_t piece = shared->size() / pieces + 1;
                        pause(step);
                        // The library calls again after the last piece, with the offset at the
                        // end; done then closes the chunked answer. An empty body gets here on the
                        // first call.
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

    // Answers the request with the marketplace's push-back when a rule asks for it: a rate limit
    // (search and item pages), the punish page's redirect or the login page's (search pages).
    bool pushedBack(Endpoint e, const httplib::Request& req, httplib::Response& res) {
        // Held to the end, so the counts and the decision made from them belong together. A
        // refused request is added to records but not to counts or totals, because admit is not
        // reached; planned faults therefore wait for requests that get through.
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (rules.rateLimit > 0) {
            // A fixed window that opens with the first request arriving a second or more after the
            // last one opened. With a limit of 2, requests at 0.0, 0.1 and 0.2 s get two answers
            // and a 429, and one at 1.0 s starts afresh.
            if (now - windowStart >= std::chrono::seconds(1)) {
                windowStart = now;
                windowRequests = 0;
            }
            // Refused requests are counted as well, but they do not move the window, so a client
            // that keeps knocking is still let in when the second is over.
            if (++windowRequests > rules.rateLimit) {
                records.push_back({e, req.method, req.target, req.body, req.get_header_value("Cookie")});
                res.status = 429;
                res.set_header("Retry-After", "1");
                res.set_content("<html><body>Too Many Requests</body></html>", "text/html");
                return true;
            }
        }
        // The rate limit above is shared by search, item and today's API requests; the rules from
        // here on are for search alone.
        if (e != Endpoint::Search) return false;
        if (rules.refuseWith > 0) {
            records.push_back({e, req.method, req.target, req.body, req.get_header_value("Cookie")});
            res.status = rules.refuseWith;
            res.set_content("<html><body><h1>" + std::to_string(rules.refuseWith) + "</h1></body></html>",
                            "text/html");
            return true;
        }
        // Records the request itself, under the lock already held, and returns true so that
        // callers can return its result.
        auto redirect = [&](const std::string& to) {
            records.push_back({e, req.method, req.target, req.body, req.get_header_value("Cookie")});
            res.status = 302;
            res.set_header("Location", to);
            return true;
        };
        // Counts requests that are redirected below too: with verifyEvery 3 the 3rd, 6th and 9th
        // go to the punish page, whatever happened to those between.
        ++searchRequests;
        if (rules.verifyEvery > 0 && searchRequests % rules.verifyEvery == 0)
            return redirect("/_____tmd_____/punish?x5secdata=" + std::to_string(searchRequests));
        // With loginAfter 2, two pages are served and the next request without the cookie is
        // redirected. The redirect leaves searchPagesServed alone, so the rule holds until the
        // cookie arrives. The "_sim_login=0" that the login page sets does not match.
        if (rules.loginAfter >= 0 && searchPagesServed >= rules.loginAfter &&
            req.get_header_value("Cookie").find(loginCookieValue()) == std::string::npos)
            return redirect("/member/login.jhtml?redirectURL=" + std::to_string(searchPagesServed));
        // Counts pages let through to answer, even when a fault then spoils them.
        ++searchPagesServed;
        return false;
    }

    // A new token as the API sets it: the token and its expiry, and the cookie that goes with it.
    std::string newTokenCookies() {
        std::lock_guard lock(mutex);
        // Made from the seed and the running count, so the n-th token of a run is the same for the
        // same seed.
        const std::string token =
            Md5Hex(std::to_string(catalogue.seed()) + "/" + std::to_string(++tokensSet));
        // Less than none: expired when set (at the epoch's first millisecond).
        const std::int64_t expires = today.tokenLifeMs > 0   ? nowMs() + today.tokenLifeMs
                                     : today.tokenLifeMs < 0 ? 1
                                                             : 0;
        tokens[token] = expires;
        // The cookie is the token, an underscore and an expiry. A token that never expires (stored
        // as 0) shows one a day ahead, so a client reading the cookie sees a time to come.
        const std::string shown = std::to_string(expires ? expires : nowMs() + 24LL * 3600 * 1000);
        return "_m_h5_tk=" + token + "_" + shown + "; Path=/; Domain=.taobao.com";
    }

    static std::int64_t nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // What a request to the API gets: a token refusal, its sign refused, or the page's plan.
    TodayReply admitToday(const std::string& token, bool signMatches, int page) {
        std::lock_guard lock(mutex);
        const auto known = tokens.find(token);
        if (known == tokens.end()) return TodayReply::Cards;  // answered as an empty token below
        // 0 means no expiry and has to be tested first, since it is also less than the present
        // time.
        if (known->second != 0 && known->second < nowMs()) return TodayReply::TokenExpired;
        if (!signMatches) return TodayReply::IllegalAccess;
        // Reached only with a live token and a matching sign, so requests refused for either
        // reason use up no entry of the page's plan.
        const int k = todaySigned[page]++;
        const auto plan = todayPlans.find(page);
        if (plan != todayPlans.end() && static_cast<std::size_t>(k) < plan->second.size())
            return plan->second[static_cast<std::size_t>(k)];
        // The plan comes before todayFirst, which fills in when the plan has no entry for the
        // first signed request.
        return k == 0 ? todayFirst : TodayReply::Cards;
    }

    bool knownToken(const std::string& token) const {
        std::lock_guard lock(mutex);
        return tokens.count(token) > 0;
    }

    void serveToday(const httplib::Request& req, httplib::Response& res);
    void serveLogin();

    // Derived from the seed alone, so the login page can hand it out and generate.do can check it
    // with nothing stored in between.
    std::string csrf() const { return Md5Hex(std::to_string(catalogue.seed()) + "/csrf"); }

    // Whether the request carries the live login, counted as one of its uses.
    bool sessionLive(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        // The test for an empty session comes first: without it the search would be for a bare
        // "cookie2=", which any request with such a cookie would pass.
        if (session.empty() || req.get_header_value("Cookie").find("cookie2=" + session) == std::string::npos)
            return false;
        // Each call counts a use, so a handler should ask once per request. With sessionRequests 2
        // the first two are live and the third is not; at 0 nothing is counted.
        return login.sessionRequests <= 0 || ++sessionUses <= login.sessionRequests;
    }
    bool loginNeeded() const {
        std::lock_guard lock(mutex);
        return login.todayNeedsLogin;
    }

    // The next state of the code ck, one poll on: NEW, SCANED, CONFIRMED, EXPIRED, CANCELED.
    std::string pollCode(const std::string& ck) {
        std::lock_guard lock(mutex);
        const auto code = qrCodes.find(ck);
        // A ck that was never made reads the same as one that ran out.
        if (code == qrCodes.end()) return "EXPIRED";
        // The number of polls before this one. Under the default rules poll 0 reads NEW, 1 and 2
        // read SCANED, and 3 and later read CONFIRMED.
        const int polls = code->second.first++;
        // Expiry is tested before confirmation, so it wins even over a code that confirmLogin has
        // marked.
        if (login.expireAfterPolls >= 0 && polls >= login.expireAfterPolls) return "EXPIRED";
        if (code->second.second || (login.confirmAfterPolls >= 0 && polls >= login.confirmAfterPolls))
            return login.cancel ? "CANCELED" : "CONFIRMED";
        if (login.scanAfterPolls >= 0 && polls >= login.scanAfterPolls) return "SCANED";
        return "NEW";
    }

    std::string loginCookieValue() const {
        // The whole name=value pair, as a request carries it: seed 1 gives 7919 + 17 = 7936, so
        // "_sim_login=7936". It takes no lock, which pushedBack depends on.
        return "_sim_login=" + std::to_string(catalogue.seed() * 7919 + 17);
    }

    int totalPages() const {
        std::lock_guard lock(mutex);
        return today.totalPages;
    }

    bool todayOn() const {
        std::lock_guard lock(mutex);
        return today.on;
    }

    int requestCountOf(Endpoint e, const std::string& key) const {
        std::lock_guard lock(mutex);
        // Looks the key up without inserting it, so asking about a key never requested leaves
        // counts unchanged.
        auto it = counts.find({e, key});
        return it == counts.end() ? 0 : it->second;
    }
};

// Answers one call of the recommend API. It decodes the query, finds the page asked for, checks
// the token and its sign and chooses the kind of reply; the body is made inside answer, so the
// injected faults apply on top of the API's own refusals.
void MarketSim::Impl::serveToday(const httplib::Request& req, httplib::Response& res) {
    if (pushedBack(Endpoint::TodayApi, req, res)) return;
    // Without a ? find gives npos, and adding 1 wraps it to 0, so the whole target is taken as the
    // query. It then holds no key=value field and each value comes out empty.
    const std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
    const std::string data = formValue(query, "data"), t = formValue(query, "t");
    const std::string callback = formValue(query, "callback");
    // The params travel as a JSON string inside data.
    rapidjson::Document outer, params;
    // If this fails or params is no string, params stays a null value and param gives an empty
    // text for each name, which leads to page 1 of an empty keyword.
    outer.Parse(data.c_str());
    if (!outer.HasParseError() && outer.IsObject() && outer.HasMember("params") && outer["params"].IsString())
        params.Parse(outer["params"].GetString());
    // Accepts a number as well as a string, so "page":2 and "page":"2" read alike. Anything else
    // counts as absent.
    auto param = [&params](const char* name) -> std::string {
        if (!params.IsObject() || !params.HasMember(name)) return {};
        const rapidjson::Value& v = params[name];
        return v.IsString() ? v.GetString() : v.IsInt() ? std::to_string(v.GetInt()) : std::string();
    };
    // formValue has undone the URL's encoding, but q is encoded once more inside the JSON:
    // %E6%9D%AF becomes the UTF-8 bytes of 杯, and these become GBK, the form in which the
    // catalogue takes keywords.
    const std::string keyword = Utf8ToGbk(percentDecode(param("q")));
    const bool tmall = param("service") == "mall", sales = param("sort") == "_sale";
    // atoi gives 0 for a missing page, which the clamp makes 1; 250 becomes 100.
    int page = std::clamp(std::atoi(param("page").c_str()), 1, 100);
    // A request that does not carry the previous page's state has lost its place: page 1 again.
    if (std::vector<std::string>{param("sourceS"), param("bcoffset"), param("ntoffset")} !=
        catalogue.todayPaging(keyword, tmall, sales, page - 1))
        page = 1;
    // The token is the part of the cookie between = and the first underscore, so
    // "_m_h5_tk=ab12_1700000000000; t=1" gives "ab12". The = in the search text keeps
    // "_m_h5_tk_enc=" from matching.
    const std::string cookie = req.get_header_value("Cookie");
    const std::size_t at = cookie.find("_m_h5_tk=");
    const std::string token = at == std::string::npos
                                  ? std::string()
                                  : cookie.substr(at + 9, cookie.find_first_of("_;", at + 9) - at - 9);
    // The sign covers the token, the time, the fixed number and data after URL decoding, so a
    // client must sign the text as it was before encoding. Params that do not parse count as a
    // wrong sign.
    const bool signMatches =
        formValue(query, "sign") == Md5Hex(token + "&" + t + "&12574478&" + data) && !params.HasParseError();
    // An unknown token is left at Cards here, and the body below turns it into the refusal that
    // sets a first token.
    TodayReply kind = knownToken(token) ? admitToday(token, signMatches, page) : TodayReply::Cards;
    // sessionLive stands last because it counts a use of the login: a request already refused for
    // another reason, or one that needs no login, does not wear the session down.
    if (kind == TodayReply::Cards && knownToken(token) && loginNeeded() && !sessionLive(req))
        kind = TodayReply::SessionExpired;
    answer(
        Endpoint::TodayApi, std::to_string(page), req, res,
        [&](Fault, int) {
            if (!knownToken(token) || kind == TodayReply::TokenExpired) {
                // set_header adds to the headers rather than replacing, so both cookies are sent.
                // The client is expected to sign again with the new token and repeat the request.
                res.set_header("Set-Cookie", newTokenCookies());
                res.set_header("Set-Cookie", "_m_h5_tk_enc=" + Md5Hex(token + "enc") + "; Path=/");
                // token is still the one the request carried. An expired one is known and keeps
                // its kind; for one never set, Cards stands for the empty-token refusal.
                return TodayRefusal(knownToken(token) ? kind : TodayReply::Cards, callback);
            }
            if (kind == TodayReply::Cards || kind == TodayReply::Cut || kind == TodayReply::CardFlood ||
                kind == TodayReply::NothingFlood)
                return TodayCardsAnswer(catalogue, keyword, tmall, sales, page, callback, kind, totalPages());
            // The real cards under a callback the request did not name, so a client that checks
            // the wrapper must turn them down.
            if (kind == TodayReply::OtherCallback)
                return TodayCardsAnswer(catalogue, keyword, tmall, sales, page, "mtopjsonp999", kind,
                                        totalPages());
            return TodayRefusal(kind, callback);
        },
        "application/javascript; charset=utf-8");
}

// Registers the routes and opens no port; start does that. The handlers keep a reference to Impl,
// not to this object.
MarketSim::MarketSim(std::uint64_t seed) : m_impl(std::make_unique<Impl>(seed)) {
    Impl& d = *m_impl;
    // A request sleeping in pause or dripping its answer holds its thread, so there are many
    // threads to keep slow answers from blocking the others. The library takes ownership of the
    // pool.
    d.server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    d.server.Get("/search", [&d](const httplib::Request& req, httplib::Response& res) {
        if (d.pushedBack(Endpoint::Search, req, res)) return;
        const std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
        // Percent-decoded but not converted: the keyword's GBK bytes go on as sent.
        const std::string keyword = formValue(query, "q");
        const bool tmall = formValue(query, "tab") == "mall";
        const bool sales = formValue(query, "sort") == "sale-desc";
        const std::string s = formValue(query, "s");
        // The offset also becomes the key for counts and plans, so a missing s and s=0 count as
        // the same page.
        const int offset = s.empty() ? 0 : std::atoi(s.c_str());
        // Read per request, so setToday switches a running server over. Faults and counts work for
        // the shell page as for the old one, under the same key.
        if (d.todayOn()) {
            d.answer(
                Endpoint::Search, std::to_string(offset), req, res,
                [&](Fault, int) { return TodayShellPage(keyword); }, "text/html; charset=utf-8");
            return;
        }
        d.answer(
            Endpoint::Search, std::to_string(offset), req, res,
            [&](Fault fault, int fetch) {
                return SearchPage(d.catalogue, keyword, tmall, sales, offset, fetch, fault);
            },
            "text/html; charset=utf-8");
    });
    d.server.Get(kTodaySearchApiPath,
                 [&d](const httplib::Request& req, httplib::Response& res) { d.serveToday(req, res); });
    d.server.Get("/item.htm", [&d](const httplib::Request& req, httplib::Response& res) {
        if (d.pushedBack(Endpoint::Item, req, res)) return;
        const std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
        const std::string id = digitsOnly(formValue(query, "id"));
        // An ID whose check digit fails gets the unknown-item page with 404, but still goes
        // through answer, so it is counted and can be given faults.
        const bool known = KnownItemId(id);
        d.answer(
            Endpoint::Item, id, req, res,
            [&](Fault fault, int) { return known ? ItemPage(d.catalogue, id, fault) : UnknownItemPage(); },
            "text/html; charset=gbk", known ? 200 : 404);
    });
    // The path needs exactly 32 lower-case hex digits at its end; any other path misses the route
    // and gets the library's 404.
    d.server.Post(R"(/stock_oper/([0-9a-f]{32}))", [&d](const httplib::Request& req, httplib::Response& res) {
        const std::string id = digitsOnly(formValue(req.body, "item_id"));
        d.answer(
            Endpoint::TimeService1, id, req, res,
            [&](Fault fault, int) { return Service1Answer(d.catalogue, id, fault); },
            "text/html; charset=utf-8");
    });
    d.server.Post("/xjsj/taobao_time.php", [&d](const httplib::Request& req, httplib::Response& res) {
        const std::string address = formValue(req.body, "message");
        // The form carries an item's address rather than its ID. From "item.htm?id=123&x=1"
        // digitsOnly takes "123"; without an id= the key is empty.
        const std::size_t idAt = address.find("id=");
        const std::string id =
            idAt == std::string::npos ? std::string() : digitsOnly(address.substr(idAt + 3));
        d.answer(
            Endpoint::TimeService2, id, req, res,
            [&](Fault fault, int) { return Service2Answer(d.catalogue, id, fault); },
            "text/html; charset=utf-8");
    });
    d.server.Get("/release.html", [&d](const httplib::Request& req, httplib::Response& res) {
        // One fixed key, so requests for the release page are numbered in a single sequence.
        d.answer(
            Endpoint::Release, "release", req, res, [&](Fault, int) { return ReleasePage(d.catalogue); },
            "text/html; charset=utf-8");
    });
    // The marketplace's login page and the punish page its redirects lead to. Only a login (a POST,
    // as a seller's browser sends it) sets the cookie: a client that merely follows the redirect
    // stays logged out.
    d.server.Get("/member/login.jhtml", [](const httplib::Request&, httplib::Response& res) {
        // As the real one, it marks the client it sees as logged out.
        res.set_header("Set-Cookie", "_sim_login=0; Path=/");
        res.set_content(LoginPage(), "text/html; charset=utf-8");
    });
    // The body is not looked at; the POST itself is the login. This handler, the GET above and the
    // punish page go past answer, so they are neither counted nor recorded and get no faults.
    d.server.Post("/member/login.jhtml", [&d](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", d.loginCookieValue() + "; Path=/");
        res.set_content("<html><body>登录成功</body></html>", "text/html; charset=utf-8");
    });
    d.server.Get("/_____tmd_____/punish", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(VerificationPage(), "text/html; charset=utf-8");
    });
    d.serveLogin();
}

void MarketSim::Impl::serveLogin() {
    constexpr const char* kJson = "application/json;charset=UTF-8";
    // Captured by value in the handlers, because they run long after this function has returned.
    auto cookie = [](httplib::Response& res, const std::string& nameValue, bool sameSiteNone = false) {
        res.set_header("Set-Cookie", nameValue + "; Domain=.taobao.com; Path=/" +
                                         (sameSiteNone ? "; Secure; SameSite=None; HttpOnly" : ""));
    };
    server.Get("/havanaone/login/login.htm",
               [this, cookie](const httplib::Request& req, httplib::Response& res) {
                   cookie(res, "t=" + Md5Hex("t" + csrf()));
                   cookie(res, "XSRF-TOKEN=" + csrf().substr(0, 16));
                   answer(
                       Endpoint::Login, "page", req, res, [&](Fault, int) { return QrLoginPage(csrf()); },
                       "text/html; charset=utf-8");
               });
    server.Get("/havanaone/loginLegacy/qrCode/generate.do", [this](const httplib::Request& req,
                                                                   httplib::Response& res) {
        const std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
        std::string ck;
        // A wrong _csrf makes no code: ck stays empty, latestCode keeps its value and the answer
        // below is the refusal. The lock ends with this block, before answer takes it again.
        if (formValue(query, "_csrf") == csrf()) {
            std::lock_guard lock(mutex);
            ck = "qr_code_sm2_" +
                 Md5Hex(std::to_string(catalogue.seed()) + "/code/" + std::to_string(++codesMade));
            // No polls yet and not confirmed, which pollCode counts on from here.
            qrCodes[ck] = {0, false};
            latestCode = ck;
        }
        answer(
            Endpoint::Login, "generate", req, res,
            [&](Fault, int) {
                if (ck.empty())
                    return std::string(R"({"hasError":true,"content":{"data":{"titleMsg":"非法访问"}}})");
                return QrGeneratedAnswer(std::to_string(nowMs()), ck, QrCodeContent(ck));
            },
            kJson);
    });
    server.Post("/havanaone/loginLegacy/qrCode/query.do",
                [this, cookie](const httplib::Request& req, httplib::Response& res) {
                    // The poll is counted before a fault is chosen, so a code moves on even when
                    // the client receives an empty or broken answer.
                    const std::string status = pollCode(formValue(req.body, "ck"));
                    bool unknownShape = false, verify = false;
                    std::string outside;
                    {
                        // Copies the rules this answer needs, so setLogin cannot change them
                        // halfway and the body can be built without the lock.
                        std::lock_guard lock(mutex);
                        unknownShape = login.unknownShape;
                        verify = login.verifyAfterScan;
                        outside = login.outsideHost;
                    }
                    // Taken from the request, so the addresses in the answer lead back to the
                    // simulator under the name and port the client used.
                    const std::string base = "http://" + req.get_header_value("Host");
                    std::string made;
                    if (status == "CONFIRMED" && !unknownShape) {
                        {
                            std::lock_guard lock(mutex);
                            // A function of the code, so polling a confirmed code again gives the
                            // same session, with its uses counted from 0 again.
                            session = Md5Hex(latestCode + "/session");
                            sessionUses = 0;
                            made = session;
                        }
                        // The cookies are set before answer is called, so they arrive with the
                        // answer even if a fault empties its body.
                        cookie(res, "cookie2=" + made, true);
                        cookie(res, "unb=2200814", true);
                        cookie(res, "_nk_=tb_sim%5Cu5E97%5Cu4E3B");
                        cookie(res, "tracknick=tb_sim%5Cu5E97%5Cu4E3B");
                        cookie(res, "sgcookie=E100" + made.substr(0, 12), true);
                        cookie(res, "_tb_token_=" + made.substr(8, 10));
                    }
                    answer(
                        Endpoint::Login, "query", req, res,
                        [&](Fault, int) {
                            // Comes first because made is empty in this case too and would
                            // otherwise give an ordinary poll answer.
                            if (unknownShape) return QrUnknownAnswer();
                            if (made.empty()) return QrPollAnswer(status);
                            std::vector<std::string> async{base + "/pass/add?st=" + made,
                                                           "https://pass.tmall.com/add?st=" + made};
                            // Added last, after the simulator's own address and the Tmall one; a
                            // client has to tell that this host is not among those it may visit.
                            if (!outside.empty()) async.push_back(outside + "/add?st=" + made);
                            return QrPollAnswer(status, async,
                                                verify ? base + "/havanaone/login_unusual.htm?st=1"
                                                       : base + "/my_taobao.htm?nekot=" + made.substr(0, 6));
                        },
                        kJson);
                });
    server.Get("/pass/add", [this, cookie](const httplib::Request& req, httplib::Response& res) {
        // Derived from the whole target, so the cookie's value shows which st the client followed.
        cookie(res, "csg=" + Md5Hex(req.target).substr(0, 8));
        answer(
            Endpoint::Login, "pass", req, res, [](Fault, int) { return std::string("{}"); }, kJson);
    });
    server.Get("/my_taobao.htm", [this, cookie](const httplib::Request& req, httplib::Response& res) {
        cookie(res, "lgc=tb_sim%5Cu5E97%5Cu4E3B");
        answer(
            Endpoint::Login, "shop", req, res,
            [](Fault, int) { return std::string("<html>我的淘宝</html>"); }, "text/html; charset=utf-8");
    });
    server.Get("/havanaone/login_unusual.htm", [this](const httplib::Request& req, httplib::Response& res) {
        answer(
            Endpoint::Login, "unusual", req, res, [](Fault, int) { return VerificationPage(); },
            "text/html; charset=utf-8");
    });
    server.Get(kUserApiPath, [this](const httplib::Request& req, httplib::Response& res) {
        const std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
        const std::string callback = formValue(query, "callback");
        const std::string cookies = req.get_header_value("Cookie");
        const std::size_t at = cookies.find("_m_h5_tk=");
        const std::string token = at == std::string::npos
                                      ? std::string()
                                      : cookies.substr(at + 9, cookies.find_first_of("_;", at + 9) - at - 9);
        // Both APIs share tokens, so a token obtained from either is known to the other. A first
        // call without one is refused but sets the cookie for the next.
        if (!knownToken(token)) {
            res.set_header("Set-Cookie", newTokenCookies());
            answer(
                Endpoint::Login, "user", req, res, [&](Fault, int) { return UserTokenRefusal(callback); },
                "application/javascript; charset=utf-8");
            return;
        }
        // Asked once, outside the body, because each call uses up one of the login's requests.
        const bool live = sessionLive(req);
        answer(
            Endpoint::Login, "user", req, res,
            [&](Fault, int) { return UserAnswer(callback, live ? MarketSim::kSellerNick : ""); },
            "application/javascript; charset=utf-8");
    });
}

// The thread must be joined before Impl goes, both because it uses the server in it and because
// destroying a joinable std::thread ends the program.
MarketSim::~MarketSim() { stop(); }

bool MarketSim::start(const std::string& host, int port) {
    Impl& d = *m_impl;
    // Binding happens in the caller's thread, so a taken port is reported by the return value.
    // With port 0 the library picks one and returns it; a failure leaves -1.
    d.port = port == 0 ? d.server.bind_to_any_port(host) : (d.server.bind_to_port(host, port) ? port : -1);
    if (d.port <= 0) return false;
    // The port is bound already, so the thread only has to accept. The wait below returns once the
    // server really runs, which also means that a stop right afterwards takes effect.
    d.thread = std::thread([&d] { d.server.listen_after_bind(); });
    while (!d.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// May be called more than once: main calls it and the destructor does so again, when the thread is
// no longer joinable.
void MarketSim::stop() {
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        // Set under the mutex, so a request about to sleep in pause either sees it or is already
        // waiting when the notification comes.
        d.stopped = true;
    }
    // Comes before the join: the server waits for its running handlers, and one asleep in a long
    // delay would hold it up.
    d.stopping.notify_all();
    d.server.stop();
    if (d.thread.joinable()) d.thread.join();
}

int MarketSim::port() const { return m_impl->port; }
// Meaningful after a successful start, which is where the port is stored.
std::string MarketSim::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_impl->port); }
Endpoints MarketSim::endpoints() const { return Endpoints::OnHost(baseUrl()); }

void MarketSim::setFaults(Endpoint e, const FaultRates& rates) {
    // Replaces all rates of the endpoint at once; requests already past admit finish with their
    // old copy.
    std::lock_guard lock(m_impl->mutex);
    m_impl->rates[static_cast<std::size_t>(e)] = rates;
}

void MarketSim::planFaults(Endpoint e, const std::string& key, std::vector<Fault> plan) {
    std::lock_guard lock(m_impl->mutex);
    // The count for the key is not reset: after two requests for it, the next one takes plan[2].
    // clearRecords sets the count back to 0.
    m_impl->plans[{e, key}] = std::move(plan);
}

void MarketSim::setItemWithoutTime(const std::string& itemId) {
    m_impl->catalogue.setItemWithoutTime(itemId);
}

void MarketSim::setSalesText(const std::string& itemId, const std::string& salesText) {
    m_impl->catalogue.setSalesText(itemId, salesText);
}

void MarketSim::setHugeTextBytes(std::size_t bytes) { m_impl->catalogue.setHugeTextBytes(bytes); }

void MarketSim::setPageQuirks(const PageQuirks& quirks) { m_impl->catalogue.setQuirks(quirks); }

void MarketSim::setPushBack(const PushBackRules& rules) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rules = rules;
    // New rules count from now.
    m_impl->windowRequests = m_impl->searchRequests = m_impl->searchPagesServed = 0;
}

// Tokens already handed out keep the expiry they were given; a new tokenLifeMs applies to those
// set from now on.
void MarketSim::setToday(const TodayRules& rules) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->today = rules;
}

void MarketSim::planTodayReplies(int page, std::vector<TodayReply> plan) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->todayPlans[page] = std::move(plan);
    // Unlike planFaults, this starts the page's count anew, so the next signed request gets
    // plan[0].
    m_impl->todaySigned[page] = 0;
}

void MarketSim::setTodayFirstReply(TodayReply answer) {
    std::lock_guard lock(m_impl->mutex);
    // Takes effect on pages whose signed requests stand at zero; a page already asked for is past
    // its first.
    m_impl->todayFirst = answer;
}

std::vector<TodayCard> MarketSim::todayCards(const std::string& keywordGbk, bool tmall, bool sales,
                                             int page) const {
    return m_impl->catalogue.todayCards(keywordGbk, tmall, sales, page);
}

std::string MarketSim::todayAnswer(const std::string& keywordGbk, bool tmall, bool sales, int page) const {
    // Made without the server, and with TodayCardsAnswer's default of 100 pages rather than the
    // totalPages from setToday.
    return TodayCardsAnswer(m_impl->catalogue, keywordGbk, tmall, sales, page, "mtopjsonp1",
                            TodayReply::Cards);
}

std::string MarketSim::loginCookie() const { return m_impl->loginCookieValue(); }

void MarketSim::setLogin(const LoginRules& rules) {
    std::lock_guard lock(m_impl->mutex);
    // Polls so far and the live session are kept, while the new numbers apply from the next poll,
    // even of a code made earlier.
    m_impl->login = rules;
}

void MarketSim::confirmLogin() {
    std::lock_guard lock(m_impl->mutex);
    const auto code = m_impl->qrCodes.find(m_impl->latestCode);
    // Just marks the code; the next poll makes the session and its cookies. Without a code nothing
    // happens.
    if (code != m_impl->qrCodes.end()) code->second.second = true;
}

void MarketSim::expireSession() {
    std::lock_guard lock(m_impl->mutex);
    // sessionLive treats an empty session as no login, so the client's old cookie stops working at
    // once.
    m_impl->session.clear();
}

int MarketSim::loginPolls() const {
    std::lock_guard lock(m_impl->mutex);
    const auto code = m_impl->qrCodes.find(m_impl->latestCode);
    return code == m_impl->qrCodes.end() ? 0 : code->second.first;
}

std::string MarketSim::loginCodeContent() const {
    std::lock_guard lock(m_impl->mutex);
    // Empty before the first code, instead of the content for an empty ck.
    return m_impl->latestCode.empty() ? std::string() : QrCodeContent(m_impl->latestCode);
}

std::string MarketSim::sessionCookie() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->session;
}

void MarketSim::setVersion(const std::string& version) { m_impl->catalogue.setVersion(version); }

int MarketSim::requestCount(Endpoint e) const {
    std::lock_guard lock(m_impl->mutex);
    // Counts requests that reached admit; those pushedBack turned away show up in requests()
    // alone.
    return m_impl->totals[static_cast<std::size_t>(e)];
}

int MarketSim::requestCount(Endpoint e, const std::string& key) const {
    return m_impl->requestCountOf(e, key);
}

std::vector<RecordedRequest> MarketSim::requests() const {
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy, which stays valid while the server goes on recording.
    return m_impl->records;
}

void MarketSim::clearRecords() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->records.clear();
    // Attempts start from 0 again, so planned faults are played once more and the drawn ones
    // repeat. Tokens, codes, the session and the push-back counts are left as they are.
    m_impl->counts.clear();
    m_impl->totals = {};
}

std::vector<SimItem> MarketSim::searchItems(const std::string& keywordGbk, bool tmall, bool sales, int offset,
                                            int fetch, Fault shape) const {
    return m_impl->catalogue.items(keywordGbk, tmall, sales, offset, fetch, shape);
}

std::string MarketSim::searchPage(const std::string& keywordGbk, bool tmall, bool sales, int offset,
                                  int fetch, Fault shape) const {
    // The same function the /search route uses, so a test can compare a served page with this one
    // if offset, fetch and fault agree.
    return SearchPage(m_impl->catalogue, keywordGbk, tmall, sales, offset, fetch, shape);
}

std::int64_t MarketSim::endsMillis(const std::string& itemId) const { return m_impl->catalogue.ends(itemId); }
std::int64_t MarketSim::startsMillis(const std::string& itemId) const {
    // An item's listing period is one week, so its start follows from its end and the two cannot
    // drift apart.
    return m_impl->catalogue.ends(itemId) - kWeekMs;
}
std::string MarketSim::itemPage(const std::string& itemId) const {
    return ItemPage(m_impl->catalogue, itemId);
}

}  // namespace shopvane::sim
