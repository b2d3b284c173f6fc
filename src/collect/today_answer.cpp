// An answer of today's search API, read as JSON.
#include <algorithm>
#include <array>

#include <rapidjson/reader.h>

#include "collect/today_search.h"
#include "text/gbk.h"
#include "text/text.h"

namespace shopvane {
namespace {

// What a container of the answer is, by where it opened.
enum class Role { Other, Root, Ret, Data, MainInfo, Items, Card, ShownPrice, IconPrice, Icons, ShopInfo };

// A code of ret, a url, an address: only their start is looked at.
constexpr std::size_t kMaxMarkerBytes = 4096;
constexpr std::size_t kMaxCodes = 4;
// Nesting deeper than this is no answer of the API (its cards are about six deep).
constexpr std::size_t kMaxDepth = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One card's fields, as far as the row needs them.
struct Card {
    std::string itemId, itemIdOld, nid;  // the first of them that holds digits is the ID
    std::string price, shownPrice, iconPrice, sales;
    // Parsed in place, the texts stay where they are until the card is done: no copy of them.
    std::string_view shopTitle, nick, place;
    bool custom = false, tmall = false, ad = false;
};

class AnswerHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, AnswerHandler> {
public:
    explicit AnswerHandler(bool tmallOnly) : m_tmallOnly(tmallOnly) {}

    TodayAnswer answer;
    std::vector<std::string> codes;
    std::string url;
    bool denyFlag = false;
    std::size_t cards = 0, itemCards = 0;  // looked at, and of them items

    bool Default() { return value({}); }
    // An ad says so in "isP4p", as text or as true.
    bool Bool(bool b) {
        if (b && !m_roles.empty() && m_roles.back() == Role::Card && m_key == "isP4p") m_card.ad = true;
        return value({});
    }
    bool String(const char* text, rapidjson::SizeType length, bool) { return value({text, length}); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return value({text, length}); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        m_key = {text, length};  // parsed in place: the name stays where it is
        return ++m_values <= kMaxTodayAnswerValues;
    }
    bool StartObject() { return open(false); }
    bool StartArray() { return open(true); }
    bool EndObject(rapidjson::SizeType) {
        if (m_roles.back() == Role::Card) finishCard();
        m_roles.pop_back();
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        m_roles.pop_back();
        return true;
    }

private:
    Role roleOf(bool array) const {
        if (m_roles.empty()) return array ? Role::Other : Role::Root;
        const Role parent = m_roles.back();
        if (parent == Role::Icons) return Role::Icons;
        if (parent == Role::Root && m_key == "ret" && array) return Role::Ret;
        if (parent == Role::Root && m_key == "data" && !array) return Role::Data;
        if (parent == Role::Data && m_key == "mainInfo" && !array) return Role::MainInfo;
        if (parent == Role::Data && m_key == "itemsArray" && array) return Role::Items;
        if (parent == Role::Items && !array) return Role::Card;
        if (parent == Role::Card && m_key == "priceShow" && !array) return Role::ShownPrice;
        if (parent == Role::Card && m_key == "priceShowWithIcon" && !array) return Role::IconPrice;
        if (parent == Role::Card && m_key == "iconList") return Role::Icons;
        if (parent == Role::Card && m_key == "shopInfo" && !array) return Role::ShopInfo;
        return Role::Other;
    }

    bool open(bool array) {
        if (m_roles.size() >= kMaxDepth || ++m_values > kMaxTodayAnswerValues) return false;
        const Role role = roleOf(array);
        answer.listed |= role == Role::Items;
        if (role == Role::Card) {
            m_card = {};
            m_inCard = cards++ < kMaxPageItems;  // past the cap the cards are no page's
        }
        if (m_roles.size() > 0 && m_roles.back() == Role::Card && m_key == "customCardType")
            m_card.custom = true;
        m_roles.push_back(role);
        m_key = {};
        return true;
    }

    static void keep(std::string& field, std::string_view text) {
        if (text.size() <= kMaxItemFieldBytes) field.assign(text);
    }
    static void keepWords(std::string_view& field, std::string_view text) {
        if (text.size() <= kMaxShopBytes) field = text;
    }

    bool value(std::string_view text) {
        if (++m_values > kMaxTodayAnswerValues) return false;
        const Role role = m_roles.empty() ? Role::Other : m_roles.back();
        const std::string_view marker = text.substr(0, kMaxMarkerBytes);
        switch (role) {
            case Role::Ret:
                if (codes.size() < kMaxCodes) codes.emplace_back(marker);
                break;
            case Role::Root:
                if (m_key == "url") url = marker;
                if (m_key == "rgv587_flag") denyFlag = true;
                break;
            case Role::Data:
                if (m_key == "url") url = marker;
                break;
            case Role::MainInfo: {
                TodayPaging& p = answer.next;
                for (auto [name, field] : {std::pair{"totalPage", &p.totalPage},
                                           {"totalResults", &p.totalResults},
                                           {"sourceS", &p.sourceS},
                                           {"bcoffset", &p.bcoffset},
                                           {"ntoffset", &p.ntoffset}})
                    if (m_key == name) keep(*field, text);
                break;
            }
            case Role::Card:
                cardValue(text, marker);
                break;
            case Role::ShownPrice:
                if (m_key == "price") keep(m_card.shownPrice, text);
                break;
            case Role::IconPrice:
                if (m_key == "price") keep(m_card.iconPrice, text);
                break;
            case Role::Icons:
                m_card.tmall |= ContainsBytesIgnoringCase(marker, "tmall");
                m_card.ad |= m_key == "iconKey" && text == "p4p";
                break;
            case Role::ShopInfo:
                if (m_key == "title") keepWords(m_card.shopTitle, text);
                break;
            default:
                break;
        }
        return true;
    }

    // A card has some forty fields and a dozen matter: the first letter sorts most of the others
    // out at once.
    void cardValue(std::string_view text, std::string_view marker) {
        switch (m_key.empty() ? '\0' : m_key[0]) {
            case 'a':
                if (m_key == "auctionURL")
                    m_card.tmall |= ContainsBytesIgnoringCase(marker, "detail.tmall.com");
                break;
            case 'c':
                if (m_key == "customCardType") m_card.custom = true;
                break;
            case 'i':
                if (m_key == "item_id")
                    keep(m_card.itemId, text);
                else if (m_key == "itemId")
                    keep(m_card.itemIdOld, text);
                else if (m_key == "iconList")
                    m_card.tmall |= ContainsBytesIgnoringCase(marker, "tmall");
                else if (m_key == "isP4p")
                    m_card.ad |= text == "true";
                break;
            case 'n':
                if (m_key == "nid")
                    keep(m_card.nid, text);
                else if (m_key == "nick")
                    keepWords(m_card.nick, text);
                break;
            case 'p':
                if (m_key == "price")
                    keep(m_card.price, text);
                else if (m_key == "procity")
                    keepWords(m_card.place, text);
                break;
            case 'r':
                // The number and its 万 are at the start; a longer text counts nothing more.
                if (m_key == "realSales")
                    m_card.sales = RealSalesCount(text.substr(0, 4 * kMaxItemFieldBytes));
                break;
            default:
                break;
        }
    }

    void finishCard() {
        if (!m_inCard || m_card.custom) return;
        auto digits = [](const std::string& id) {
            return !id.empty() && std::all_of(id.begin(), id.end(), isDigit);
        };
        const std::string* id = digits(m_card.itemId)      ? &m_card.itemId
                                : digits(m_card.itemIdOld) ? &m_card.itemIdOld
                                : digits(m_card.nid)       ? &m_card.nid
                                                           : nullptr;
        if (!id) return;
        ++itemCards;
        if (m_tmallOnly && !m_card.tmall) return;
        const std::string& shown = !m_card.shownPrice.empty()  ? m_card.shownPrice
                                   : !m_card.iconPrice.empty() ? m_card.iconPrice
                                                               : m_card.price;
        SearchItem& item = answer.items.emplace_back(
            SearchItem{*id, Utf8ToGbk(m_card.price), {}, m_card.sales, Utf8ToGbk(shown)});
        item.shop = Utf8ToGbk(m_card.shopTitle.empty() ? m_card.nick : m_card.shopTitle);
        item.place = Utf8ToGbk(m_card.place);
        item.ad = m_card.ad;
    }

    const bool m_tmallOnly;
    std::vector<Role> m_roles;
    std::string_view m_key;  // the name the next value belongs to
    std::size_t m_values = 0;
    Card m_card;
    bool m_inCard = false;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The JSON inside "mtopjsonpN( ... )", or the body when it is a bare object; empty when neither.
// callback is set to the name wrapped around it ("mtopjsonp3"), empty for a bare object.
std::string_view jsonOf(std::string_view body, std::string& callback) {
    while (!body.empty() && isSpace(body.front())) body.remove_prefix(1);
    while (!body.empty() && (isSpace(body.back()) || body.back() == ';')) body.remove_suffix(1);
    if (body.starts_with('{')) return body;
    constexpr std::string_view kCallback = "mtopjsonp";
    if (!body.starts_with(kCallback) || !body.ends_with(')')) return {};
    std::size_t at = kCallback.size();
    while (at < body.size() && isDigit(body[at]) && at < kCallback.size() + 12) ++at;
    callback = body.substr(0, at);
    while (at < body.size() && isSpace(body[at])) ++at;
    if (at == body.size() || body[at] != '(') return {};
    return body.substr(at + 1, body.size() - at - 2);
}

// What ret's codes and the answer's url say, where the answer holds no success.
TodayVerdict verdictOf(const AnswerHandler& read) {
    TodayVerdict verdict = TodayVerdict::Failed;
    for (const std::string& code : read.codes) {
        if (code.starts_with("SUCCESS")) return TodayVerdict::Items;
        if (code.starts_with("FAIL_SYS_TOKEN_EMPTY") || code.starts_with("FAIL_SYS_TOKEN_EXOIRED") ||
            code.starts_with("FAIL_SYS_TOKEN_EXPIRED") || code.starts_with("FAIL_SYS_ILLEGAL_ACCESS"))
            verdict = TodayVerdict::Resign;
        else if (code.starts_with("FAIL_SYS_SESSION_EXPIRED"))
            verdict = TodayVerdict::LoginWall;
        else if (code.starts_with("FAIL_SYS_USER_VALIDATE") || code.starts_with("RGV587_ERROR"))
            verdict = TodayVerdict::Verification;
        else if (code.starts_with("SOLUTION_EXECUTE_TIMEOUT") ||
                 ContainsBytesIgnoringCase(code, "TPP RPC Timeout"))
            verdict = TodayVerdict::TimedOut;
    }
    if (verdict == TodayVerdict::Resign) return verdict;
    // Risk control names where the seller is to go; a login page there is a login wall.
    for (std::string_view login : {"login.taobao.com", "login.tmall.com"})
        if (ContainsBytesIgnoringCase(read.url, login)) return TodayVerdict::LoginWall;
    for (std::string_view punish : {"punish", "x5secdata", "captcha", "deny_h5"})
        if (ContainsBytesIgnoringCase(read.url, punish)) return TodayVerdict::Verification;
    if (read.denyFlag) return TodayVerdict::Verification;
    return verdict;
}

}  // namespace

TodayAnswer ReadTodayAnswer(std::string_view body, bool tmallOnly) {
    std::string callback;
    const std::string_view json = jsonOf(body.substr(0, kMaxTodayAnswerBytes), callback);
    if (json.empty()) return {};
    // Iterative: no recursion however deep the nesting. Numbers come as their text. In place, on a
    // copy of the answer: its texts are not copied again one by one.
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;
    std::string copy(json);
    rapidjson::InsituStringStream stream(copy.data());
    AnswerHandler handler(tmallOnly);
    rapidjson::Reader reader;
    if (reader.Parse<kFlags>(stream, handler).IsError()) return {};
    TodayAnswer answer = std::move(handler.answer);
    answer.callback = std::move(callback);
    answer.verdict = verdictOf(handler);
    if (answer.verdict == TodayVerdict::Items && handler.itemCards == 0) {
        // A page's worth of cards of which none is an item (a brand card, a hint) is a search that
        // found nothing, as is a count of none; a flood of them is no page at all.
        if (handler.cards > kMaxPageItems)
            answer.verdict = TodayVerdict::Failed;
        else
            answer.nothingFound = handler.cards > 0 || answer.next.totalResults == "0";
    }
    if (answer.verdict != TodayVerdict::Items) answer.items.clear();
    return answer;
}

std::string RealSalesCount(std::string_view utf8) {
    const std::size_t first = std::find_if(utf8.begin(), utf8.end(), isDigit) - utf8.begin();
    return first == utf8.size() ? std::string() : SalesCount(utf8.substr(first));
}

}  // namespace shopvane
