/*
 * Builds as text the pages and service answers that a simulated marketplace sends. Each builder
 * takes its item data from the const Catalogue it is handed, or returns fixed text, and gives back
 * a whole body, so callers on several threads share just two statics, the GBK description piece
 * and the cache of long descriptions. Search pages gather their item data as JSON in one string,
 * then lay it out and wrap it in a page with bulk before and after. Page faults are worked into
 * the text here, while faults of the connection are left to the caller. Literals are UTF-8, and
 * the item pages are converted to GBK before they are returned.
 */
#include "sim/pages.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "text/gbk.h"

namespace shopvane::sim {
namespace {

// JSON laid out as people's tools print it: a member or element a line, four spaces a level, a
// space after each colon.
std::string prettyJson(const std::string& json) {
    // One pass over compact JSON, without a parser. Brackets must balance: depth is cast to an
    // unsigned size for the indent, so one closing bracket too many would ask for an enormous
    // string.
    std::string out;
    out.reserve(json.size() * 2);
    int depth = 0;
    auto newLine = [&] {
        out += '\n';
        out.append(static_cast<std::size_t>(4 * depth), ' ');
    };
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            // Copy the whole text, escapes included.
            std::size_t end = i + 1;
            while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
            // The scan steps over a backslash and the character after it, so an escaped quote does
            // not end the text. Setting i to the closing quote lets the loop's own step pass it,
            // and commas, colons or brackets inside a text add no line breaks.
            out.append(json, i, end - i + 1);
            i = end;
        } else if ((c == '{' || c == '[') && i + 1 < json.size() &&
                   (json[i + 1] == '}' || json[i + 1] == ']')) {
            // An empty object or array stays on one line and leaves depth alone. The i++ here and
            // the loop's step together pass both characters.
            out.append(json, i++, 2);
        } else if (c == '{' || c == '[') {
            out += c;
            ++depth;
            newLine();
        } else if (c == '}' || c == ']') {
            // Depth drops before the line break, so the closing bracket lines up with the line
            // that opened it.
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

// A search answer of the given length: the piece again and again, between the item data's head and
// tail where there are any.
std::string flood(std::size_t bytes, const std::string& head, const std::string& piece,
                  const std::string& tail) {
    // The length stays at or below bytes unless head and tail alone exceed it, in which case no
    // piece is added. With the 9-byte nid piece and 100 bytes, the loop stops at 11 pieces, 99
    // bytes. The piece must not be empty, or the loop would not end.
    std::string p = head;
    p.reserve(bytes + piece.size());
    while (p.size() + piece.size() + tail.size() <= bytes) p += piece;
    p += tail;
    return p;
}

// What an item page's huge description repeats: text a lazy pattern must walk.
const std::string& descriptionPiece() {
    // Converted once, on the first call. The reference stays valid until the program ends, and its
    // size is counted in GBK bytes, which the padding sums in ItemPage rely on.
    static const std::string piece = Utf8ToGbk("<p>宝贝描述 &amp; 详情 ends starts &ends= </p>\n");
    return piece;
}
// The huge description: whole pieces to at most bytes, made once per length (built piece by piece
// for each of a page's 44 items, it cost the simulator more than the reader it tests).
std::shared_ptr<const std::string> description(std::size_t bytes) {
    static std::mutex mutex;
    static std::map<std::size_t, std::shared_ptr<const std::string>> made;
    // Held while the text is built too, so requests that ask for the same length at once wait for
    // one copy and then share it. Entries are not removed, so each distinct length used stays in
    // memory.
    std::lock_guard lock(mutex);
    auto& text = made[bytes];
    if (!text) {
        // A length shorter than one piece yields an empty but non-null text, so callers can
        // dereference the result without a check.
        const std::string& piece = descriptionPiece();
        auto pieces = std::make_shared<std::string>();
        pieces->reserve(bytes);
        while (pieces->size() + piece.size() <= bytes) *pieces += piece;
        text = std::move(pieces);
    }
    return text;
}

// A service's time text for the item, or a huge one.
std::string timeText(const Catalogue& catalogue, Fault fault, const std::string& itemId, bool chinese) {
    // The huge text is a run of the digit 2, so it looks like the start of a year and goes on
    // without a separator.
    return fault == Fault::HugeText ? std::string(catalogue.hugeTextBytes(), '2')
                                    : BeijingTimeText(catalogue.ends(itemId), chinese);
}

}  // namespace

std::string BeijingTimeText(std::int64_t millis, bool chinese) {
    // Beijing time is UTC+8 all year, so a fixed shift is enough and no time zone data is needed.
    // Zero milliseconds gives 1970-01-01 08:00:00.
    constexpr std::int64_t kOffsetSeconds = 8 * 3600;
    std::int64_t seconds = millis / 1000 + kOffsetSeconds;
    // Division truncates toward zero, so a negative time with a part of a second left must go one
    // second down: -1 ms belongs to second -1, not to second 0.
    if (millis % 1000 < 0) --seconds;
    // Rounds down for negative seconds as well, which keeps rest within 0 to 86399. For seconds =
    // -1 this gives day -1 and rest 86399, the last second of the day before.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t rest = seconds - days * 86400;
    // Civil date from days since 1970-01-01.
    std::int64_t z = days + 719468;
    // Counts 400-year eras of 146097 days from 1 March of year 0. Starting the year in March puts
    // the leap day last, so month lengths follow one formula.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. For day 0, z is 719468, era 4 and doe
    // 135080, which gives yoe 369 and, on the next line, doy 306.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February of the next civil year,
    // which is why the year gains one when m <= 2. Continuing day 0: mp 10, d 1, m 1, y 369 + 1600
    // + 1 = 1970.
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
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

std::string SearchPage(const Catalogue& catalogue, const std::string& keywordGbk, bool tmall, bool sales,
                       int offset, int fetch, Fault shape) {
    // The two floods stand in for the whole answer and return before any item is listed. This one
    // has no page around it at all, just the repeated member.
    if (shape == Fault::NidFlood) return flood(catalogue.hugeTextBytes(), "", "\"nid\":\"1\"", "");
    if (shape == Fault::EmptyItemFlood)
        return flood(catalogue.hugeTextBytes(),
                     "<script>g_page_config = {\"mods\":{\"itemlist\":{\"data\":{\"auctions\":[{}", ",{}",
                     "]}}}};</script>");
    // The keyword arrives in GBK and the page is UTF-8. The catalogue below still gets the GBK
    // form.
    const std::string keyword = GbkToUtf8(keywordGbk);
    const std::vector<SimItem> list = catalogue.items(keywordGbk, tmall, sales, offset, fetch, shape);
    const PageQuirks q = catalogue.quirks();
    const PageLayout layout = Catalogue::layoutOf(q, offset);
    // Leaves out the member the item marks as absent. Each field brings its own trailing comma, so
    // fields can be chained in any order as long as a member without one closes the object. Values
    // are pasted unescaped and must already be fit for a JSON text.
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
    // Puts an nid member outside the item data and ahead of it, so a reader that takes the first
    // nid on the page gets one that does not come from the list.
    if (q.strayNids)
        p += "<script>var g_srp_loadCss={\"nid\":\"" + ItemIdFor(7) + "\",\"spm\":\"a230r.1.0\"};</script>\n";
    std::string data =
        "{\"pageName\":\"mainsrp\",\"mods\":{\"itemlist\":{\"status\":\"show\","
        "\"data\":{\"postFeeText\":\"运费\",\"trace\":\"msrp_auction\",\"auctions\":[";
    for (std::size_t j = 0; j < list.size(); ++j) {
        const SimItem& it = list[j];
        // The filler values hang on the item's ID alone, so an item keeps its shop, place and fee
        // on whatever page or fetch it appears. The ID must be a decimal number, since stoull
        // throws otherwise.
        const std::uint64_t h = Mix(std::stoull(it.nid));
        const std::string detail = "\"detail_url\":\"//item.taobao.com/item.htm?id=" + it.nid +
                                   "&ns=1&abbucket=" + std::to_string(h % 20) + "\",";
        const std::string comments = "\"comment_count\":\"" + std::to_string(h % 5000) + "\",";
        const std::string fee = std::string("\"view_fee\":\"") + (h % 3 ? "0.00" : "10.00") +
                                "\",\"item_loc\":\"" + kPlaces[h % 7] + "\",";
        if (j) data += ",";
        // Items that are not ads still get p4p 1 when h % 11 is 0. The title is split after six
        // bytes, two Chinese characters in UTF-8, to put the marked keyword inside; a title
        // shorter than that would make substr throw. raw_title carries it unsplit.
        data += "{\"p4p\":" + std::string(it.ad || h % 11 == 0 ? "1" : "0") + ",\"nid\":\"" + it.nid +
                "\",\"category\":\"" + std::to_string(50000000 + h % 1000) + "\",\"pid\":\"\",\"title\":\"" +
                it.title.substr(0, 6) + "<span class=H>" + keyword + "</span>" + it.title.substr(6) +
                "\",\"raw_title\":\"" + it.title + "\",";
        // The layouts differ in which members they carry and in what order: the 2018 one has no
        // reserve_price and puts view_price before view_sales, the others the reverse.
        if (layout == PageLayout::Compact2018)
            data += field(it, "pic_url", it.picUrl) + detail + field(it, "view_price", it.viewPrice) + fee +
                    field(it, "view_sales", it.viewSales) + comments;
        else
            data += field(it, "reserve_price", it.reservePrice) + field(it, "pic_url", it.picUrl) + detail +
                    field(it, "view_sales", it.viewSales) + comments + field(it, "view_price", it.viewPrice) +
                    fee;
        data +=
            "\"user_id\":\"" + std::to_string(100000000 + h % 900000000) + "\",\"nick\":\"" + kShops[h % 6] +
            "\",\"shopcard\":{\"levelClasses\":[{\"levelClass\":\"icon-supple-level-guan\"}],"
            "\"isTmall\":" +
            (tmall ? "true" : "false") + ",\"delivery\":[" + std::to_string(480 + h % 40) +
            ",1,1],\"description\":[" + std::to_string(480 + h % 30) +
            ",1,1]},\"icon\":[{\"title\":\"尚天猫，就购了\","
            "\"dom_class\":\"icon-service-tianmao\",\"position\":\"1\",\"show_type\":\"0\"}],"
            "\"comment_url\":"
            "\"//item.taobao.com/item.htm?id=" +
            it.nid + "&on_comment=1\",\"shopLink\":\"//store.taobao.com/shop/view_shop.htm?user_number_id=" +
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
    // The three closing braces end data, itemlist and mods, so pager is a member of the root.
    // Pages hold 44 items, so offset 88 is page 3.
    data += "}}},\"pager\":{\"pageSize\":44,\"totalPage\":100,\"currentPage\":" +
            std::to_string(offset / 44 + 1) + ",\"totalCount\":4400}}";
    // The data is built compact for all layouts and spread over lines just for the 2015 one, so
    // both spellings carry the same values.
    p += "<script>\ng_page_config = " + (layout == PageLayout::Pretty2015 ? prettyJson(data) : data) +
         ";\n</script>\n";
    for (int k = 0; k < 1200; ++k)
        p += "<div class=\"recommend-" + std::to_string(k) +
             "\"><a href=\"//s.taobao.com/search?q=" + keyword + "\">相关搜索：" + keyword + kWords[k % 20] +
             "</a></div>\n";
    p += "</div>\n</body>\n</html>\n";
    return p;
}

std::string UnknownItemPage() {
    return Utf8ToGbk(
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>淘宝网 - 宝贝不存在</title></head>"
        "<body><p>很抱歉，您查看的宝贝不存在，可能已下架或者被转移。</p></body></html>\n");
}

std::string ItemPage(const Catalogue& catalogue, const std::string& itemId, Fault fault) {
    const std::int64_t e = catalogue.ends(itemId);
    std::string head = Utf8ToGbk(
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>宝贝详情 - 淘宝网</title></head><body>\n"
        "<div class=\"tb-detail-hd\"><h3>商品 " +
        itemId + "</h3></div>\n");
    // The padding goes into head, which is GBK already, so bytes counts what is sent and not UTF-8
    // text.
    if (const std::size_t bytes = catalogue.hugeTextBytes(); fault == Fault::HugeText) {
        // A description of megabytes (in the page's own bytes) before the time, with text a lazy
        // pattern must walk: whole pieces, the page's head and all below bytes.
        const std::size_t piece = descriptionPiece().size();
        // One byte is held back so that head and padding stay below bytes. Zero room adds no
        // padding.
        const std::size_t room = bytes > head.size() ? bytes - head.size() - 1 : 0;
        head.reserve(bytes + 1024);
        // Cuts at a piece boundary so no two-byte GBK character is split: with room 1000 and a
        // 70-byte piece, 980 bytes are added. The cached text is made for bytes, which is more
        // than room, so it holds enough pieces.
        head.append(*description(bytes), 0, room / piece * piece);
    }
    std::string p = "<script>\n";
    // An item without a time still has a normal page with its ID; just the address carrying ends
    // and starts is missing.
    if (catalogue.withoutTime(itemId))
        p += "var g_config={itemId:\"" + itemId + "\",sold:\"已下架\"};\n";
    else
        p += "var g_config={itemId:\"" + itemId +
             "\",apiItemInfo:\"//tds.alicdn.com/json/item_hi.htm?cat=50010850&ends=" + std::to_string(e) +
             "&starts=" + std::to_string(e - kWeekMs) + "&id=" + itemId + "&ip=&ap=1\"};\n";
    p += "</script>\n<p>最近30天成交0件</p></body></html>\n";
    // Converts the new part alone. Head is GBK by now and would be garbled by a second conversion.
    head += Utf8ToGbk(p);
    return head;
}

std::string Service1Answer(const Catalogue& catalogue, const std::string& id, Fault fault) {
    std::string body =
        "<html><head><meta charset=\"utf-8\"><title>宝贝下架时间查询</title></head><body><table>"
        "<tr><td>宝贝ID</td><td>" +
        id + "</td></tr><tr><td>下架时间</td>";
    // An unknown ID and an item without a time get the same failure row, so the two cannot be told
    // apart from this answer.
    if (KnownItemId(id) && !catalogue.withoutTime(id))
        body += "<td width=\"150px\"  style=\" width:150px; overflow:hidden\" class=\"text_align_center\">" +
                timeText(catalogue, fault, id, false) + "</td>";
    else
        body += "<td>查询失败，请检查宝贝ID</td>";
    return body + "</tr></table></body></html>";
}

std::string Service2Answer(const Catalogue& catalogue, const std::string& id, Fault fault) {
    std::string body = "<html><head><meta charset=\"utf-8\"></head><body><ul class=\"result\">";
    // Unlike the first service, this one writes the time with Chinese date marks and a space on
    // either side, which a reader has to trim.
    if (KnownItemId(id) && !catalogue.withoutTime(id))
        body +=
            "<li><span class=\"t\">宝贝下架时间：</span> " + timeText(catalogue, fault, id, true) + " </li>";
    else
        body += "<li>没有查到该宝贝</li>";
    return body + "</ul></body></html>";
}

std::string ReleasePage(const Catalogue& catalogue) {
    return "<html><head><meta charset=\"utf-8\"><title>Shopvane 发布</title></head><body><h2>Shopvane</h2>"
           "<p>版本：" +
           catalogue.version() + "</p><p>更新内容：修复若干问题</p></body></html>";
}

std::string VerificationPage() {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>验证码拦截</title></head><body>"
           "<div class=\"nc-container\"><p>亲，请拖动下方滑块完成验证</p><div "
           "id=\"nc_1_wrapper\"></div></div>"
           "<script>var NCAPPKEY=\"X82Y__abcdef\";</script></body></html>";
}

std::string SliderPage() {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>淘宝网</title></head><body>"
           "<p>亲，请拖动滑块验证</p></body></html>";
}

std::string LoginPage() {
    // The form posts to the path whose POST handler in the server sets the login cookie.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>淘宝网 - "
           "淘！我喜欢</title></head><body>"
           "<form id=\"login-form\" action=\"/member/login.jhtml\" method=\"post\">"
           "<input name=\"fm-login-id\" id=\"fm-login-id\" placeholder=\"会员名/邮箱/手机号\">"
           "<input name=\"fm-login-password\" id=\"fm-login-password\" type=\"password\">"
           "<button type=\"submit\">登录</button></form></body></html>";
}

}  // namespace shopvane::sim
