// Today's search in the simulator: its cards and the answers of the recommend API.
#include <algorithm>
#include <cstdio>

#include "sim/catalogue.h"
#include "sim/pages.h"
#include "text/gbk.h"

namespace shopvane::sim {
namespace {

// Positions on a page run from 0 to 47, and the two constants below are such positions.
// totalResults is also reckoned from this number.
constexpr int kCardsPerPage = 48;
constexpr int kNoItemCard = 7;       // a brand card, no item
constexpr int kAdCards[] = {2, 25};  // ads: no realSales

// Takes whole cents, zero or more, and pads the fraction to two digits: 990 gives "9.90" and 1205
// gives "12.05". Integers keep the price exact.
std::string money(int cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
    return text;
}

// Every form realSales takes, with the number a seller reads in it.
std::pair<std::string, std::string> salesForm(std::uint64_t h, int form) {
    // n is 1 to 9, so only form 0 can mean no sales. With h = 20, n is 3, and form 1 gives
    // "300+人付款" with "300".
    const int n = static_cast<int>(1 + h % 9);
    const std::string hundreds = std::to_string(n * 100);
    // The caller passes card position plus page, so neighbouring cards take different forms and
    // nine in a row go through them all.
    switch (form % 9) {
        case 0:
            return {"0人付款", "0"};
        case 1:
            return {hundreds + "+人付款", hundreds};
        case 2:
            return {"全网" + std::to_string(n * 1000) + "+人付款", std::to_string(n * 1000)};
        case 3:
            return {std::to_string(n) + "万+人付款", std::to_string(n * 10000)};
        case 4:
            // 万 is ten thousand and the text adds half of one: n = 3 reads "3.5万+人付款" and counts
            // as 35000.
            return {std::to_string(n) + ".5万+人付款", std::to_string(n * 10000 + 5000)};
        case 5:
            return {"已售" + std::to_string(n) + "万+件", std::to_string(n * 10000)};
        case 6:
            return {hundreds + "+人收货", hundreds};
        case 7:
            return {std::to_string(n * 37) + "人付款", std::to_string(n * 37)};
        default:
            return {"月销" + std::to_string(n * 10) + "+", std::to_string(n * 10)};
    }
}

// The result depends on the arguments alone, so the same search, page and position always give the
// same card. todayCards relies on this to repeat a card without storing it.
TodayCard makeCard(std::uint64_t base, bool tmallSource, int page, int j) {
    TodayCard card;
    // The card goes back with its ID empty, which is how cardJson knows to write a brand card
    // instead of an item.
    if (j == kNoItemCard) return card;
    // Each part has its own decimal digits, so cards of one search differ within pages 0 to 99.
    // With base % 1000000 = 123456, page 2 and position 5 the serial is 12345602905. Page and
    // position add at most 99999, which never carries into the search's digits.
    const std::uint64_t serial = (base % 1000000) * 100000 + static_cast<std::uint64_t>(page % 100) * 1000 +
                                 900 + static_cast<std::uint64_t>(j % 100);
    const std::uint64_t h = Mix(base + serial);
    card.id = ItemIdFor(serial);
    // The ID goes by three field names, so a reader that knows just one of them misses cards:
    // positions 4, 15, 26 and 37 use itemId, 5, 18, 31 and 44 use nid, the rest item_id.
    card.idName = j % 11 == 4 ? "itemId" : j % 13 == 5 ? "nid" : "item_id";
    // The price shown to buyers lies between 9.90 and 999.89.
    const int cents = 990 + static_cast<int>(h % 99000);
    // The full price is the shown price plus zero to 100 percent of it, so it is never lower. A
    // shown 10.00 goes with a price from 10.00 to 20.00.
    card.price = money(cents + static_cast<int>((h >> 20) % static_cast<std::uint64_t>(cents + 1)));
    // Cards 8, 27 and 46 get no shown price, which leaves price as the only one in their JSON.
    if (j % 19 != 8) card.shownPrice = money(cents);
    card.shownWithIcon = j % 9 == 3;
    card.ad = std::find(std::begin(kAdCards), std::end(kAdCards), j) != std::end(kAdCards);
    // An ad keeps both sales fields as they were made, so cardJson leaves realSales out for it
    // instead of writing an empty text.
    if (!card.ad) std::tie(card.realSales, card.salesCount) = salesForm(h >> 8, j + page);
    // The Tmall filter lets a few others through; the whole market mixes them in.
    card.tmall = tmallSource ? j % 10 != 9 : j % 3 == 1;
    // Tmall cards at even positions are known by their icon alone: cardJson then writes no
    // auctionURL. Those at odd positions are known by the host in their address.
    card.tmallByIcon = card.tmall && j % 2 == 0;
    return card;
}

// Adds the quotes and escapes nothing, so the text must hold no quote, backslash or control
// character.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A card that is no item: a brand's recommendation.
std::string brandCardJson() {
    // The nid here lies inside cardData, not at the top level where an item card has its ID. Code
    // that looks for an ID at any depth would take the brand for an item.
    return R"({"customCardType":"brandRecommend","cardData":{"title":"品牌推荐","items":[{"nid":"1"}]}})";
}

// One card as the API writes it, with the display fields a real card carries around its data.
std::string cardJson(const TodayCard& card, const std::string& keyword, int j) {
    if (card.id.empty()) return brandCardJson();
    // An ID now and then comes as a number, as older cards wrote it.
    std::string json = "{" + quoted(card.idName) + ":" + (j % 17 == 6 ? card.id : quoted(card.id));
    // The keyword stands inside highlight markup, so a reader has to strip tags to get the plain
    // title. The class attribute has no quotes and therefore needs no escaping within the JSON
    // string.
    json += R"(,"title":"新款<span class=H>)" + keyword + R"(</span>时尚百搭","price":)" + quoted(card.price);
    if (!card.shownPrice.empty()) {
        const std::string shown =
            R"({"unit":"¥","price":)" + quoted(card.shownPrice) + R"(,"preText":"","priceDesc":""})";
        // The same shown price comes under one of two names. priceShowWithIcon also holds the full
        // price, with the currency sign inside its text, while priceShow keeps the sign apart as
        // unit.
        json += card.shownWithIcon ? R"(,"priceShowWithIcon":{"price":)" + quoted(card.shownPrice) +
                                         R"(,"originPrice":"￥)" + card.price + R"(","icons":[]})"
                                   : R"(,"priceShow":)" + shown;
    }
    if (!card.realSales.empty()) json += R"(,"realSales":)" + quoted(card.realSales);
    json += R"(,"procity":"浙江 杭州","nick":"店主)" + std::to_string(j) + R"(","shopInfo":{"title":"好物)" +
            std::to_string(j) + R"(旗舰店","url":"//shop.taobao.com"})";
    // Three cases: a Tmall address, a Taobao address, or no auctionURL when only the icon tells.
    // The ampersand in the address is HTML-escaped, as in page text.
    if (card.tmall && !card.tmallByIcon)
        json += R"(,"auctionURL":"//detail.tmall.com/item.htm?id=)" + card.id + R"(&amp;ns=1")";
    else if (!card.tmallByIcon)
        json += R"(,"auctionURL":"//item.taobao.com/item.htm?id=)" + card.id + R"(&amp;ns=1")";
    json += R"(,"iconList":[)";
    // The optional icons end with a comma because the shipping icon below always follows and
    // closes the list.
    if (card.tmallByIcon) json += R"({"iconKey":"icon_service_tmall","url":"//img.alicdn.com/tmall.png"},)";
    if (card.ad) json += R"({"iconKey":"p4p","text":"广告"},)";
    json += R"({"iconKey":"icon_fest","text":"包邮"}])";
    // The ad's own addresses come on top of the usual ones. Card 2 of a Tmall search is both an ad
    // and known by its icon, so it has a click address but no auctionURL.
    if (card.ad)
        json += R"(,"isP4p":"true","clickUrl":"//click.simba.taobao.com/cc_im?p=)" + card.id +
                R"(","p4pClientUrl":"//click.mz.simba.taobao.com/brand?e=)" + std::string(120, 'x') + "\"";
    json += R"(,"pic_path":"//g.search.alicdn.com/img/bao/uploaded/i4/)" + card.id + R"(.jpg","utLogMap":")";
    // Percent-encoded log data repeats the ID 24 times in each card, so counting an ID in the raw
    // text says nothing about how many cards there are.
    for (int k = 0; k < 24; ++k)
        json += "%7B%22x_object_id%22%3A" + card.id + "%2C%22k" + std::to_string(k) + "%22%3A1%7D";
    json += R"(","moreInfo":{"deliveryDay":"48小时内发货","tags":["退货宝","极速退款","7天无理由"]}})";
    return json;
}

// paging must hold at least three texts in the order todayPaging returns them; they are read
// without a check. totalPage is a number but totalResults a text: 100 pages give 100 and "4800".
std::string mainInfoJson(const std::vector<std::string>& paging, int totalPages) {
    return R"("mainInfo":{"totalPage":)" + std::to_string(totalPages) + R"(,"totalResults":")" +
           std::to_string(totalPages * kCardsPerPage) + R"(","sourceS":)" + quoted(paging[0]) +
           R"(,"bcoffset":)" + quoted(paging[1]) + R"(,"ntoffset":)" + quoted(paging[2]) +
           R"(,"sessionid":"4f0c2e1b9a"})";
}

// An empty callback name means plain JSON. Otherwise the object is passed to the named function,
// as a script answer needs.
std::string wrap(const std::string& callback, const std::string& json) {
    // Some answers come with white space around the object.
    return callback.empty() ? json : callback + "( " + json + " )";
}

// A member without braces: each answer built from it opens the object itself and goes on with a
// comma.
constexpr const char* kApi = R"("api":"mtop.relationrecommend.wirelessrecommend.recommend")";

}  // namespace

TodayReply TodayReplyNamed(const std::string& name) {
    static const char* const kNames[] = {
        "token-expired", "illegal-access", "session-expired", "crowded",     "user-validate",
        "login-address", "timed-out",      "old-deny",        "cut",         "card-flood",
        "nothing-flood", "nothing-found",  "other-callback",  "no-item-list"};
    // The value comes from the place in the list, the first name being 1, so the names must stay
    // in the order of the TodayReply values. An unknown or misspelt name falls through to normal
    // cards.
    for (std::size_t k = 0; k < std::size(kNames); ++k)
        if (name == kNames[k]) return static_cast<TodayReply>(k + 1);
    return TodayReply::Cards;
}

std::vector<TodayCard> Catalogue::todayCards(const std::string& keywordGbk, bool tmall, bool sales,
                                             int page) const {
    // The page is left out of base on purpose: page 2 can then rebuild a card of page 1 and get
    // the same ID.
    const std::uint64_t base = searchHash(keywordGbk, tmall, sales) ^ 0x70DA7;
    std::vector<TodayCard> cards;
    // From page 2 on, position 0 repeats card 47 of the page before, with the same ID, prices and
    // sales. The fields cardJson derives from the position, such as nick, follow the new place.
    for (int j = 0; j < kCardsPerPage; ++j)
        // The real API lists an item again on the next page now and then.
        cards.push_back(j == 0 && page > 1 ? makeCard(base, tmall, page - 1, kCardsPerPage - 1)
                                           : makeCard(base, tmall, page, j));
    return cards;
}

std::vector<std::string> Catalogue::todayPaging(const std::string& keywordGbk, bool tmall, bool sales,
                                                int page) const {
    // Before the first page there is no offset yet: the same three values NothingFound puts in its
    // mainInfo.
    if (page < 1) return {"0", "", ""};
    const std::uint64_t h = searchHash(keywordGbk, tmall, sales);
    // The hash part is fixed for a search, so from page to page the values rise by 48, 3 and 5.
    // For page 2 with h % 3 = 1 the first two are "96" and "7".
    return {std::to_string(page * kCardsPerPage), std::to_string(page * 3 + static_cast<int>(h % 3)),
            std::to_string(page * 5 + static_cast<int>((h >> 8) % 5))};
}

// The page has only an empty container and scripts, no cards: those come from the API answer. The
// keyword is converted because the page declares UTF-8.
std::string TodayShellPage(const std::string& keywordGbk) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           GbkToUtf8(keywordGbk) +
           "_淘宝搜索</title>\n<link rel=\"stylesheet\" "
           "href=\"//g.alicdn.com/??tb-search/3.6.2/index.css\">\n"
           "</head>\n<body>\n<div id=\"ice-container\"></div>\n"
           "<script src=\"//g.alicdn.com/mtb/lib-mtop/2.7.2/mtop.js\"></script>\n"
           "<script src=\"//g.alicdn.com/tb-search/3.6.2/index.js\" crossorigin=\"anonymous\"></script>\n"
           "<script>window.__ICE_APP_CONTEXT__ = {\"appData\":{\"pageName\":\"srp\"}};</script>\n"
           "</body>\n</html>\n";
}

std::string TodayCardsAnswer(const Catalogue& catalogue, const std::string& keywordGbk, bool tmall,
                             bool sales, int page, const std::string& callback, TodayReply shape,
                             int totalPages) {
    const std::string keyword = GbkToUtf8(keywordGbk);
    const std::vector<TodayCard> cards = catalogue.todayCards(keywordGbk, tmall, sales, page);
    std::string items;
    // The floods repeat items until the list reaches hugeTextBytes, passing it by less than one
    // item. They pay no heed to totalPages.
    if (shape == TodayReply::CardFlood || shape == TodayReply::NothingFlood) {
        for (std::size_t k = 0; items.size() < catalogue.hugeTextBytes(); ++k)
            items +=
                (k ? "," : "") + (shape == TodayReply::NothingFlood
                                      ? std::string("{}")
                                      : cardJson(cards[k % cards.size()], keyword, static_cast<int>(k % 48)));
    } else if (page <= totalPages) {
        // A page past the last one skips this and still answers SUCCESS, with an empty itemsArray
        // and the usual mainInfo.
        for (std::size_t j = 0; j < cards.size(); ++j)
            items += (j ? "," : "") + cardJson(cards[j], keyword, static_cast<int>(j));
    }
    const std::string json = std::string("{") + kApi + R"(,"data":{"itemsArray":[)" + items + "]," +
                             mainInfoJson(catalogue.todayPaging(keywordGbk, tmall, sales, page), totalPages) +
                             R"(},"ret":["SUCCESS::调用成功"],"v":"2.0"})";
    const std::string whole = wrap(callback, json);
    // Halved after wrapping, so the end of the JSON, ret included, and the callback's closing
    // bracket are both lost. The cut counts bytes and may split a UTF-8 character.
    return shape == TodayReply::Cut ? whole.substr(0, whole.size() / 2) : whole;
}

std::string TodayRefusal(TodayReply kind, const std::string& callback) {
    constexpr const char* kPunish =
        "https://h5api.m.taobao.com:443//h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/"
        "_____tmd_____/punish?x5secdata=xc3d9b1a7&x5step=1";
    // Without an address, data is an empty object. The ret array holds one text, mostly a code and
    // a message parted by "::".
    auto refusal = [&](const std::string& ret, const std::string& url) {
        return wrap(callback, std::string("{") + kApi + R"(,"data":{)" +
                                  (url.empty() ? "" : R"("url":")" + url + "\"") + R"(},"ret":[")" + ret +
                                  R"("],"v":"2.0"})");
    };
    switch (kind) {
        case TodayReply::TokenExpired:
            return refusal("FAIL_SYS_TOKEN_EXOIRED::令牌过期", "");
        case TodayReply::IllegalAccess:
            return refusal("FAIL_SYS_ILLEGAL_ACCESS::非法请求", "");
        case TodayReply::SessionExpired:
            return refusal("FAIL_SYS_SESSION_EXPIRED::Session过期", "");
        case TodayReply::Crowded:
            return refusal("RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试!", kPunish);
        case TodayReply::UserValidate:
            return refusal("FAIL_SYS_USER_VALIDATE", kPunish);
        // The ret text is the same as for UserValidate; only the address in data tells a login
        // from a check.
        case TodayReply::LoginAddress:
            return refusal(
                "FAIL_SYS_USER_VALIDATE",
                "https://login.taobao.com/member/login.jhtml?redirectURL=https%3A%2F%2Fs.taobao.com");
        case TodayReply::TimedOut:
            return refusal("SOLUTION_EXECUTE_TIMEOUT::TPP RPC Timeout", "");
        // Takes no callback wrapper and has neither api nor ret, so a reader must recognise it by
        // rgv587_flag.
        case TodayReply::OldDeny:
            return R"({"rgv587_flag":"sm","url":"https://h5api.m.taobao.com/deny_h5.html?uuid=9f2e"})";
        // Reports SUCCESS and the list is not empty: it has one brand card. No results shows only
        // in the zero totals and the lack of item cards.
        case TodayReply::NothingFound:
            return wrap(callback,
                        std::string("{") + kApi + R"(,"data":{"itemsArray":[)" + brandCardJson() +
                            R"(],"mainInfo":{"totalPage":0,"totalResults":"0","sourceS":"0","bcoffset":"",)"
                            R"("ntoffset":""}},"ret":["SUCCESS::调用成功"],"v":"2.0"})");
        // SUCCESS with totals of 4800, yet no itemsArray at all, which is different from an empty
        // one.
        case TodayReply::NoItemList:
            return wrap(callback, std::string("{") + kApi +
                                      R"(,"data":{"mainInfo":{"totalPage":100,"totalResults":"4800"}},)"
                                      R"("ret":["SUCCESS::调用成功"],"v":"2.0"})");
        // Any kind without a case above is answered as a missing token.
        default:
            return refusal("FAIL_SYS_TOKEN_EMPTY::令牌为空", "");
    }
}

}  // namespace shopvane::sim
