// shopvane-market-sim: the market simulator as a program, for people trying the tool by hand.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sim/market_sim.h"

using namespace shopvane::sim;

namespace {

// Turns command-line options into the simulator's rules, starts it on loopback and waits until a
// signal asks it to end. main first reads the whole command line into local values, then hands
// them to one MarketSim and starts it last, so the first request already meets the finished setup.
// The signal handlers touch nothing but this flag, which the waiting loop reads. The exit code is
// 0 after a normal run or a call for help, 1 when the port cannot be bound and 2 for a command
// line that is not understood.
volatile std::sig_atomic_t g_stop = 0;

// Writes to standard output and returns; the caller picks the exit code, since the same text
// serves a call for help and a bad option.
void usage() {
    std::puts(
        "usage: shopvane-market-sim [--port N] [--seed N] [--version V] [--latency MS] [--huge ENDPOINT]\n"
        "                           [--huge-bytes N] [--flood KIND] [--silent ENDPOINT] [--layout L]\n"
        "                           [--hostile] [--moving] [--login-after N] [--verify-every N]\n"
        "                           [--rate-limit R] [--refuse STATUS] [--today] [--today-pages N]\n"
        "                           [--token-life MS] [--today-error KIND] [--stumble PAGE]\n"
        "                           [--login-needed] [--login-confirm-after N] [--session-requests N]\n"
        "  --port N      listen on 127.0.0.1:N (default 8080; 0 picks a free port)\n"
        "  --seed N      the seed every page is made from (default 1)\n"
        "  --version V   the version the release page announces (default 1.0)\n"
        "  --latency MS  delay every answer by MS milliseconds\n"
        "  --huge ENDPOINT  every answer of ENDPOINT (search, time1, time2, release) carries a text of\n"
        "                8 MiB: the first item's price, the delisting time, the version\n"
        "  --huge-bytes N  the huge texts' length instead of 8 MiB (item pages are padded to it)\n"
        "  --flood KIND  every search page is N bytes (--huge-bytes) of \"nid\":\"1\" texts (nids) or of\n"
        "                item data holding empty objects (empty-items)\n"
        "  --silent ENDPOINT  every answer of ENDPOINT is empty\n"
        "  --layout L    how search pages write their item data: 2014 (compact, the default), 2015\n"
        "                (pretty-printed), 2018 (no fixed price, other field order) or mixed (page by page)\n"
        "  --moving      each fetch of a page is a later day: items sell more, some cut their price,\n"
        "                the page's last three items are new (to compare collections)\n"
        "  --login-after N  every search page after the first N redirects to the login page until the\n"
        "                request carries the cookie a login there sets (POST /member/login.jhtml)\n"
        "  --verify-every N  every N-th search request redirects to the punish (slider) page\n"
        "  --rate-limit R  at most R search and item requests a second, status 429 beyond\n"
        "  --refuse STATUS  every search request answered with STATUS (429, 503, 502) for ever\n"
        "  --today       today's marketplace: the search page is an application shell and the items\n"
        "                come from the signed recommend API, 48 cards a page, for a logged-in buyer\n"
        "  --today-pages N  the search has N pages (default 100); past them the API answers no cards\n"
        "  --token-life MS  the API's tokens expire MS milliseconds after it set them (default never)\n"
        "  --today-error KIND  every page's first signed request is refused: token-expired,\n"
        "                illegal-access, session-expired, crowded, user-validate, login-address,\n"
        "                timed-out, old-deny, cut, card-flood, nothing-flood, nothing-found,\n"
        "                other-callback or no-item-list\n"
        "  --login-needed  today's API and the user API answer FAIL_SYS_SESSION_EXPIRED without a login\n"
        "                by scanning (the QR login under /havanaone/ always answers)\n"
        "  --login-confirm-after N  a QR code reads scanned after its first poll and confirmed after\n"
        "                N polls, as a phone would (default 3)\n"
        "  --session-requests N  a login lapses after N requests that carry it\n"
        "  --stumble PAGE  the search page PAGE answers first an empty body, then a short slider page\n"
        "                (亲，请拖动滑块验证), then itself, as the old marketplace did now and then\n"
        "  --hostile     every fault on every endpoint: empty answers, resets, status 500,\n"
        "                verification pages, slow drips and latency spikes; short, long and\n"
        "                incomplete search pages, items without a field, pages that change\n"
        "                between fetches, stray item IDs, items repeated on the next page and\n"
        "                every layout, page by page");
}

// The layouts --layout names; none for a name it does not know.
std::vector<PageLayout> layoutsNamed(const std::string& name) {
    // "mixed" is no layout's own name, so it is answered before the names are compared. The order
    // of kEveryLayout then decides which page gets which layout.
    if (name == "mixed") return kEveryLayout;
    for (PageLayout layout : kEveryLayout)
        if (name == LayoutName(layout)) return {layout};
    // main takes the empty list as an unknown name and refuses the command line.
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8080, latency = 0, stumble = 0;
    std::uint64_t seed = 1;
    bool hostile = false, moving = false;
    PushBackRules pushBack;
    TodayRules today;
    LoginRules login;
    // Cards doubles as "no refusal asked for", both here and in what TodayReplyNamed hands back.
    TodayReply todayError = TodayReply::Cards;
    // Stays empty unless --layout is given, and the empty list is what later leaves the quirks'
    // own layouts in place.
    std::vector<PageLayout> layouts;
    std::vector<std::string> huge;
    std::size_t hugeBytes = kHugeTextBytes;
    std::string flood;
    std::vector<std::string> silent;
    std::string version = "1.0";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value matches only with an argument after it. With "--port" as
        // the last argument this is false, every branch is passed over and the final else prints
        // the usage and returns 2.
        const bool hasValue = i + 1 < argc;
        // The ++i in each of these branches consumes the value, so the loop does not read it as an
        // option next. When an option that sets a single value is repeated, the last one wins;
        // --huge and --silent collect their names instead.
        if (arg == "--port" && hasValue)
            port = std::atoi(argv[++i]);
        else if (arg == "--seed" && hasValue)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--version" && hasValue)
            version = argv[++i];
        else if (arg == "--latency" && hasValue)
            latency = std::atoi(argv[++i]);
        else if (arg == "--login-after" && hasValue)
            pushBack.loginAfter = std::atoi(argv[++i]);
        else if (arg == "--verify-every" && hasValue)
            pushBack.verifyEvery = std::atoi(argv[++i]);
        else if (arg == "--rate-limit" && hasValue)
            pushBack.rateLimit = std::atoi(argv[++i]);
        else if (arg == "--refuse" && hasValue)
            pushBack.refuseWith = std::atoi(argv[++i]);
        else if (arg == "--stumble" && hasValue)
            stumble = std::atoi(argv[++i]);
        else if (arg == "--today")
            today.on = true;
        else if (arg == "--login-needed")
            login.todayNeedsLogin = true;
        else if (arg == "--login-confirm-after" && hasValue)
            login.confirmAfterPolls = std::atoi(argv[++i]);
        else if (arg == "--session-requests" && hasValue)
            login.sessionRequests = std::atoi(argv[++i]);
        else if (arg == "--today-pages" && hasValue)
            today.totalPages = std::atoi(argv[++i]);
        else if (arg == "--token-life" && hasValue)
            today.tokenLifeMs = std::atoll(argv[++i]);
        else if (arg == "--today-error" && hasValue) {
            todayError = TodayReplyNamed(argv[++i]);
            // Cards is the ordinary answer and not an error, so getting it here means the name was
            // no refusal.
            if (todayError == TodayReply::Cards) {
                usage();
                return 2;
            }
        } else if (arg == "--moving")
            moving = true;
        else if (arg == "--hostile")
            hostile = true;
        else if (arg == "--huge" && hasValue)
            huge.push_back(argv[++i]);
        else if (arg == "--huge-bytes" && hasValue)
            hugeBytes = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--flood" && hasValue)
            flood = argv[++i];
        else if (arg == "--silent" && hasValue)
            silent.push_back(argv[++i]);
        else if (arg == "--layout" && hasValue) {
            layouts = layoutsNamed(argv[++i]);
            if (layouts.empty()) {
                usage();
                return 2;
            }
        } else {
            usage();
            // The two comparisons are joined before the ?: applies, so asking for help gives 0 and
            // anything else that lands here gives 2.
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    // The seed is fixed at construction, which is why the simulator is made after the options are
    // read.
    MarketSim sim(seed);
    sim.setVersion(version);
    sim.setHugeTextBytes(hugeBytes);
    // The hostile set is the starting point and the single options are laid over it, so --hostile
    // --layout 2015 keeps the other quirks but writes each page in that one layout.
    PageQuirks quirks = hostile ? HostileQuirks() : PageQuirks{};
    if (!layouts.empty()) quirks.layouts = layouts;
    // Assigned whether or not --moving was given, so this option alone decides it.
    quirks.movingMarket = moving;
    sim.setPushBack(pushBack);
    sim.setToday(today);
    sim.setLogin(login);
    sim.setTodayFirstReply(todayError);
    sim.setPageQuirks(quirks);
    // The cast relies on Endpoint's values running from 0 without gaps and on kEndpointCount
    // matching them, now 0 to 6.
    for (std::size_t e = 0; e < kEndpointCount; ++e) {
        FaultRates rates = hostile ? HostileRates() : FaultRates{};
        rates.latencyMs = latency;
        const std::string name = EndpointName(static_cast<Endpoint>(e));
        // A rate of 1.0 claims every draw that the faults ahead of it in admit leave over. Without
        // --hostile that is all of them; with it the earlier faults keep their share.
        if (std::find(huge.begin(), huge.end(), name) != huge.end()) rates.hugeText = 1.0;
        // Empty stands first in admit's order, so an endpoint named under both --huge and --silent
        // answers empty.
        if (std::find(silent.begin(), silent.end(), name) != silent.end()) rates.empty = 1.0;
        if (static_cast<Endpoint>(e) == Endpoint::Search) {
            // Floods replace search pages alone. A KIND other than these two leaves both rates at
            // 0.
            rates.nidFlood = flood == "nids" ? 1.0 : 0.0;
            rates.emptyItemFlood = flood == "empty-items" ? 1.0 : 0.0;
        }
        sim.setFaults(static_cast<Endpoint>(e), rates);
    }
    // Keyed by the page's offset, as the search pages ask (44 items a page).
    if (stumble > 0)
        sim.planFaults(Endpoint::Search, std::to_string((stumble - 1) * 44), {Fault::Empty, Fault::Slider});
    // ReleasePage is not told the fault, so a huge release page is made by announcing a version of
    // hugeBytes nines. It has to follow the setVersion call above, which would otherwise overwrite
    // it.
    for (const std::string& name : huge)
        if (name == EndpointName(Endpoint::Release)) sim.setVersion(std::string(hugeBytes, '9'));
    if (!sim.start("127.0.0.1", port)) {
        std::fprintf(stderr, "shopvane-market-sim: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // baseUrl holds the port really bound, which is the only way to learn it with --port 0.
    std::printf("shopvane-market-sim listening on %s (seed %llu%s%s)\n", sim.baseUrl().c_str(),
                static_cast<unsigned long long>(seed), hostile ? ", hostile" : "",
                today.on ? ", today's search" : "");
    // Output to a pipe or a file is buffered in blocks; without the flush, a script waiting for
    // this line to learn the port would see nothing while the server runs.
    std::fflush(stdout);
    // A handler may do very little, so it just sets the flag. The loop below notices within about
    // 100 ms.
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Wakes requests still sleeping in a delay, so ending does not wait for long latencies.
    sim.stop();
    return 0;
}
