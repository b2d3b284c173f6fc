#include <gtest/gtest.h>

#include "collect/search_items.h"
#include "support/fixtures.h"
#include "text/gbk.h"
#include "text/text.h"

using namespace shopvane;
using shopvane::testing::ReadRealFixture;

namespace shopvane {
void PrintTo(const SearchItem& item, std::ostream* out) {
    *out << "{" << item.nid << ", " << item.reservePrice << ", " << item.picUrl << ", " << item.sales << ", "
         << item.viewPrice << ", " << GbkToUtf8(item.shop) << ", " << GbkToUtf8(item.place)
         << (item.ad ? ", ad" : "") << "}";
}
}  // namespace shopvane

namespace {

// The cells an item gives: its picture address is written nowhere.
SearchItem cells(SearchItem item) {
    item.picUrl.clear();
    return item;
}

// The five fields the pattern reads too: the shop, the place and the ad mark only whole item data.
SearchItem fiveFields(SearchItem item) {
    item = cells(item);
    item.shop.clear();
    item.place.clear();
    item.ad = false;
    return item;
}

// An item of a page with its shop, its place (UTF-8, as the page shows them) and its ad mark.
SearchItem sold(SearchItem item, const char* shop, const char* place, bool ad = false) {
    item.shop = Utf8ToGbk(shop);
    item.place = Utf8ToGbk(place);
    item.ad = ad;
    return item;
}

// The items of the page's item data where it reads whole.
std::vector<SearchItem> itemData(std::string_view page) { return ReadItemData(page).read.items; }

}  // namespace

TEST(ItemPattern, ExtractsEveryItemOfTheRealSearchPage) {
    RegexObject r;
    // The page's slashes are escaped ("\/") and its Chinese is \u-escaped; the groups are ASCII.
    const auto items = ExtractItems(r, ReadRealFixture("search_2014_gpc_compact.json"));
    ASSERT_EQ(items.size(), 48u);
    for (const SearchItem& item : items) {
        EXPECT_FALSE(item.nid.empty());
        EXPECT_EQ(item.nid.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_GE(TextToNumber(item.reservePrice), TextToNumber(item.viewPrice)) << item.nid;
        EXPECT_TRUE(item.picUrl.starts_with("http:")) << item.picUrl;
        EXPECT_FALSE(item.sales.empty());
    }
    const SearchItem& first = items.front();
    EXPECT_EQ(first.nid, "38208452495");
    EXPECT_EQ(first.reservePrice, "29.90");
    EXPECT_EQ(
        first.picUrl,
        R"(http:\/\/g.search.alicdn.com\/img\/bao\/uploaded\/i4\/i4\/TB1eVpCGFXXXXbkaXXXXXXXXXXX_!!0-item_pic.jpg)");
    EXPECT_EQ(first.sales, "5326");
    EXPECT_EQ(first.viewPrice, "7.80");
    const SearchItem& last = items.back();
    EXPECT_EQ(last.nid, "20414408997");
    EXPECT_EQ(last.reservePrice, "588.00");
    EXPECT_EQ(last.sales, "2");
    EXPECT_EQ(last.viewPrice, "588.00");
}

// The 2018 pages have no reserve_price: each item keeps its own fields (the pattern over the whole
// page would give nothing, or take a later item's fields), checked by hand against the files.
// Sales texts of the later years: "+" after the count, and counts in ten thousands (万).
TEST(ItemPattern, SalesTextsCountWhatTheySay) {
    const std::pair<std::string, std::string> cases[] = {
        {Gbk("5326人付款"), "5326"},
        {Gbk("300+人付款"), "300"},
        {Gbk("2.0万+人付款"), "20000"},
        {Gbk("2万人付款"), "20000"},
        {Gbk("1.25万人收货"), "12500"},
        {Gbk("0.5万"), "5000"},
        {"2.0\\u4e07+\\u4eba", "20000"},
        {"2.0\xE4\xB8\x87+\xE4\xBA\xBA", "20000"},  // a UTF-8 page
        {Gbk("万人付款"), ""},
        {"", ""},
        {"12.5", "12"},
        {Gbk("2.万"), "2"},
        {"7", "7"},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(SalesCount(text), count) << GbkToUtf8(text);

    // Both readers use it: the pattern (all five fields) and field by field (no reserve_price).
    RegexObject r;
    const std::string page =
        Gbk(R"({"nid":"11","reserve_price":"9","pic_url":"p","view_sales":"2.0万+人付款",)"
            R"("view_price":"5"},{"nid":"12","pic_url":"p","view_price":"6","view_sales":"3万人付款"})");
    const auto items = ExtractItems(r, page);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].sales, "20000");
    EXPECT_EQ(items[1].sales, "30000");
}

// A field longer than any ID, price or count is no value: it would become a cell of megabytes.
TEST(ItemPattern, OverlongFieldsAreNoValues) {
    const std::string huge(5 << 20, '9');
    const std::string page =
        "{\"nid\":\"" + huge + "\",\"reserve_price\":\"" + huge +
        "\",\"pic_url\":\"//p.jpg\",\"view_sales\":\"" + huge + "人付款\",\"view_price\":\"12.00\"}," +
        "{\"nid\":\"2\",\"reserve_price\":\"3\",\"pic_url\":\"//q.jpg\",\"view_sales\":\"4人付款\"," +
        "\"view_price\":\"" + huge + "\"}";
    RegexObject r;
    const auto items = ExtractItems(r, page);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (SearchItem{"", "", "//p.jpg", "", "12.00"}));
    EXPECT_EQ(items[1], (SearchItem{"2", "3", "//q.jpg", "4", ""}));
}

// A "nid" outside the item data, before it or in an index of IDs after it, is no item; an item
// without a field, the promotional price included, keeps its own row and cells, however the data
// is written: compact, pretty-printed, or cut off after the items (then read by the pattern).
TEST(SearchPage, OnlyItemDataMakesItemsAndEveryItemKeepsItsRow) {
    auto entry = [](const char* nid, const char* reserve, const char* sales, const char* price) {
        std::string e = std::string("{\"nid\":\"") + nid + "\",";
        if (reserve) e += std::string("\"reserve_price\":\"") + reserve + "\",";
        e += "\"pic_url\":\"//p/" + std::string(nid) + ".jpg\"";
        if (sales) e += std::string(",\"view_sales\":\"") + sales + "\"";
        if (price) e += std::string(",\"view_price\":\"") + price + "\"";
        return e + "}";
    };
    const std::string data = "{\"auctions\":[" + entry("11", "20.00", "5人付款", "10.00") + "," +
                             entry("12", "21.00", "6人付款", nullptr) + "," +
                             entry("13", "22.00", nullptr, "12.00") + "," +
                             entry("14", "23.00", "月销300+", "13.00") +
                             "],\"dynamic\":{\"11\":{\"nid\":\"11\"},\"12\":{\"nid\":\"12\"}}}";
    std::string pretty = data;
    for (std::size_t at = pretty.find("\":"); at != std::string::npos; at = pretty.find("\":", at + 3))
        pretty.replace(at, 2, "\": ");
    const std::string before = "<script>var ad={\"nid\":\"999\",\"title\":\"x\"};</script>g_page_config=";
    const struct {
        const char* form;
        std::string page;
    } cases[] = {
        {"compact", Gbk(before + data + ";")},
        {"pretty", Gbk(before + pretty + ";")},
        {"cut off after the items", Gbk(before + data.substr(0, data.find(",\"dynamic\"") + 14))},
    };
    const std::vector<SearchItem> expected = {{"11", "20.00", "//p/11.jpg", "5", "10.00"},
                                              {"12", "21.00", "//p/12.jpg", "6", ""},
                                              {"13", "22.00", "//p/13.jpg", "", "12.00"},
                                              {"14", "23.00", "//p/14.jpg", "", "13.00"}};
    RegexObject r;
    for (const auto& c : cases) EXPECT_EQ(ReadSearchPage(r, c.page).items, expected) << c.form;
}

// The item pattern ignores the case of its names; so do the readings around it, in both layouts.
TEST(SearchPage, FieldNamesAreReadInAnyCase) {
    const std::string data = Gbk(
        R"({"Auctions":[{"NID":"11","Reserve_Price":"20.00","PIC_URL":"//p/11.jpg","View_Sales":"2.0万+人付款",)"
        R"("VIEW_PRICE":"10.00"},{"Nid":"12","reserve_price":"21.00","pic_url":"//p/12.jpg",)"
        R"("view_sales":"6人付款","View_Price":"11.00"}]})");
    const std::vector<SearchItem> expected = {{"11", "20.00", "//p/11.jpg", "20000", "10.00"},
                                              {"12", "21.00", "//p/12.jpg", "6", "11.00"}};
    std::string pretty = data;  // read as JSON only
    for (std::size_t at = pretty.find("\":"); at != std::string::npos; at = pretty.find("\":", at + 3))
        pretty.replace(at, 2, "\": ");
    RegexObject r;
    for (const std::string& page : {"g_page_config = " + pretty + ";", data.substr(0, data.size() - 1)}) {
        const PageItems read = ReadSearchPage(r, page);
        EXPECT_EQ(read.items, expected) << page;
        EXPECT_TRUE(read.complete) << page;
    }
}

// A page is complete when its last item has an ID and text in every field the page's items carry,
// whichever reading read it: a page without fixed prices and a sales text that counts nothing
// ("月销300+") are whole pages; an empty picture address or a field the others have is not.
TEST(SearchPage, OneRuleSaysWhetherAPageCameWhole) {
    const std::string first =
        R"({"nid":"11","reserve_price":"20.00","pic_url":"//p/11.jpg","view_sales":"5人付款",)"
        R"("view_price":"10.00"})";
    const struct {
        const char* what;
        std::string first, last;
        bool complete;
    } cases[] = {
        {"every field", first,
         R"({"nid":"12","reserve_price":"21","pic_url":"//p/12.jpg","view_sales":"6人付款","view_price":"11"})",
         true},
        {"a sales text without a count", first,
         R"({"nid":"12","reserve_price":"21","pic_url":"//p/12.jpg","view_sales":"月销300+","view_price":"11"})",
         true},
        {"an empty picture address", first,
         R"({"nid":"12","reserve_price":"21","pic_url":"","view_sales":"6人付款","view_price":"11"})", false},
        {"no fixed price where the first has one", first,
         R"({"nid":"12","pic_url":"//p/12.jpg","view_sales":"6人付款","view_price":"11"})", false},
        {"no promotional price", first,
         R"({"nid":"12","reserve_price":"21","pic_url":"//p/12.jpg","view_sales":"6人付款"})", false},
        {"an ID that is no number", first,
         R"({"nid":"x12","reserve_price":"21","pic_url":"//p/12.jpg","view_sales":"6人付款","view_price":"11"})",
         false},
        {"no fixed prices on the page",
         R"({"nid":"11","pic_url":"//p/11.jpg","view_price":"10.00","view_sales":"5人付款"})",
         R"({"nid":"12","pic_url":"//p/12.jpg","view_price":"11","view_sales":"月销300+"})", true},
    };
    RegexObject r;
    for (const auto& c : cases) {
        const std::string data = Gbk("{\"auctions\":[" + c.first + "," + c.last + "]");
        const PageItems asJson = ReadSearchPage(r, "g_page_config = " + data + "};");
        ASSERT_EQ(asJson.items.size(), 2u) << c.what;
        EXPECT_EQ(asJson.complete, c.complete) << c.what << " (item data)";
        // Cut off after the items, the page is read by the pattern, where the pattern reads its layout.
        const PageItems byPattern = ReadSearchPage(r, "g_page_config = " + data);
        if (byPattern.items.empty()) continue;
        EXPECT_EQ(byPattern.items, asJson.items) << c.what;
        EXPECT_EQ(byPattern.complete, c.complete) << c.what << " (pattern)";
    }
}

// A GBK page reads as its UTF-8 twin, also where a character's second byte is a backslash (運 is
// DF 5C), at the start of a text, inside it and just before its closing quote.
TEST(SearchPage, GbkPagesReadLikeTheirUtf8Twins) {
    RegexObject r;
    for (const char* file : {"search_2015_gpc_pretty.json", "search_2018_gpc_assign.txt"}) {
        std::string page = ReadRealFixture(file);
        for (std::size_t at = page.find("\"nick\": \""); at != std::string::npos;
             at = page.find("\"nick\": \"", at + 1)) {
            page.insert(at + 9, "運誠");
            page.insert(page.find('"', at + 9), "錦衆運");
        }
        const PageItems utf8 = ReadSearchPage(r, page);
        const PageItems gbk = ReadSearchPage(r, Utf8ToGbk(page));
        ASSERT_GE(utf8.items.size(), 36u) << file;
        EXPECT_TRUE(gbk.items == utf8.items) << file;
        EXPECT_TRUE(gbk.complete) << file;
    }
}

// Pages write control characters raw inside their texts: a tab, a line break, even a NUL byte in
// a title leaves every item in its place.
TEST(SearchPage, ControlCharactersInTextsAreTakenAsTheyCome) {
    const std::string page = ReadRealFixture("search_2018_gpc_assign.txt");
    RegexObject r;
    const PageItems plain = ReadSearchPage(r, page);
    ASSERT_EQ(plain.items.size(), 36u);
    for (const std::string& control :
         {std::string("\t"), std::string("\n\r"), std::string(1, '\0'), std::string("\x01\x1f")}) {
        std::string odd = page;
        for (std::size_t at = odd.find("\"title\": \""); at != std::string::npos;
             at = odd.find("\"title\": \"", at + 1))
            odd.insert(at + 10, control);
        const PageItems read = ReadSearchPage(r, odd);
        EXPECT_TRUE(read.items == plain.items) << static_cast<int>(control[0]);
        EXPECT_TRUE(read.complete);
    }
}

// Pages made of what costs a reader most give what they hold and no more: "nid" texts without
// items give none, objects without an ID are no items, and past kMaxPageItems the items stop.
TEST(SearchPage, PagesOfNothingButMentionsGiveNoItems) {
    std::string nids;
    while (nids.size() < kMaxSearchPageBytes) nids += "\"nid\":\"1\"";
    std::string empties = "g_page_config = {\"auctions\":[{}";
    while (empties.size() < kMaxSearchPageBytes / 2) empties += ",{},[],{\"x\":{}}";
    const std::string item =
        R"({"nid":"7","reserve_price":"2","pic_url":"//p","view_sales":"1","view_price":"1"})";
    std::string many = "g_page_config = {\"auctions\":[" + item;
    for (std::size_t k = 0; k < 2 * kMaxPageItems; ++k) many += "," + item;
    RegexObject r;
    EXPECT_TRUE(ReadSearchPage(r, nids).items.empty());
    EXPECT_TRUE(ReadSearchPage(r, empties + "]};").items.empty());
    const PageItems some = ReadSearchPage(r, empties + "," + item + "]};");
    ASSERT_EQ(some.items.size(), 1u);
    EXPECT_EQ(some.items[0].nid, "7");
    EXPECT_TRUE(some.complete);
    EXPECT_EQ(ReadSearchPage(r, many + "]};").items.size(), kMaxPageItems);
    EXPECT_EQ(ReadSearchPage(r, many).items.size(), kMaxPageItems) << "cut off: read by the pattern";
}

// A mention's closing quote can open another ("nid":"nid":"): one mention, never a piece shorter
// than its own name (found by the fuzzer).
TEST(ItemPattern, MentionsDoNotOverlap) {
    RegexObject r;
    const auto items = ExtractItems(r, R"({"nid":"nid":"5","view_price":"2"},{"nid":"6","view_price":"3"})");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].nid, "");
    EXPECT_EQ(items[0].viewPrice, "2");
    EXPECT_EQ(items[1].nid, "6");
}

// Every saved page of the marketplace, 2014 to 2018, each in its own layout: compact with all five
// fields, pretty-printed, and without reserve_price in another field order. First and last items
// checked by hand against the files.
TEST(SearchPage, EveryRealLayoutGivesItsItems) {
    const struct {
        const char* file;
        std::size_t count;
        SearchItem first, last;
    } cases[] = {
        // Each item's shop ("nick") and place ("item_loc") as the fixtures write them; the 2018
        // mainsrp page and the 2018 assignment list a paid ad ("p4p":1) first.
        {"search_2014_gpc_compact.json", 48,
         sold({"38208452495", "29.90", "", "5326", "7.80"}, "赛卡尔车品专营店", "天津"),
         sold({"20414408997", "588.00", "", "2", "588.00"}, "琳阳旗舰店", "天津")},
        {"search_2015_gpc_pretty.json", 48,
         sold({"35613606503", "98.00", "", "4984", "25.80"}, "诚饰旗舰店", "浙江 杭州"),
         sold({"39855232489", "52.00", "", "28", "28.00"}, "御衣靖汽车用品旗舰店", "浙江 杭州")},
        {"search_2018_listsrp_page.html", 60,
         sold({"571575866125", "", "", "11623", "99.00"}, "machael_go", "浙江 宁波"),
         sold({"571272658213", "", "", "3371", "98.00"}, "helixhouse", "浙江 杭州")},
        {"search_2018_mainsrp_page.html", 36,
         sold({"564892185165", "", "", "7318", "138.00"}, "马克华菲官方旗舰店", "上海", true),
         sold({"567060114563", "", "", "10694", "39.00"}, "帝亚奇旗舰店", "上海")},
        {"search_2018_rendered_dom.html", 36,
         sold({"566741234264", "", "", "51601", "2288.00"}, "苏宁易购官方旗舰店", "江苏 南京"),
         sold({"556958778959", "", "", "13", "4698.00"}, "环球机库官方旗舰店", "江苏 扬州")},
        {"search_2018_gpc_assign.txt", 36,
         sold({"10609596736", "", "", "7261", "52.90"}, "老金磨方旗舰店", "浙江 杭州", true),
         sold({"570589863203", "", "", "1661", "39.90"}, "回头客叮叮商城", "山东 淄博")},
    };
    RegexObject r;
    for (const auto& c : cases) {
        const PageItems read = ReadSearchPage(r, ReadRealFixture(c.file));
        ASSERT_EQ(read.items.size(), c.count) << c.file;
        EXPECT_TRUE(read.complete) << c.file;
        EXPECT_EQ(cells(read.items.front()), c.first) << c.file;
        EXPECT_EQ(cells(read.items.back()), c.last) << c.file;
        for (const SearchItem& item : read.items) {
            EXPECT_TRUE(!item.nid.empty() && item.nid.find_first_not_of("0123456789") == std::string::npos)
                << c.file << " " << item.nid;
            EXPECT_FALSE(item.viewPrice.empty() || item.picUrl.empty()) << c.file << " " << item.nid;
        }
    }
}

// Where both readers can read a page they agree item by item: the 2018 pages without reserve_price
// are read field by field, each item keeping its own fields. Pretty-printed data ("nid": "1") is
// a layout only the item data's reader reads. The item data keeps what the page lists: an
// advertised item twice, an item without a sales text with no count.
TEST(SearchPage, BothReadersAgreeAndKeepThePagesOwnList) {
    RegexObject r;
    for (const char* file : {"search_2015_gpc_pretty.json", "search_2018_gpc_assign.txt"})
        EXPECT_TRUE(ExtractItems(r, ReadRealFixture(file)).empty()) << file;
    for (const char* file : {"search_2014_gpc_compact.json", "search_2018_listsrp_page.html",
                             "search_2018_mainsrp_page.html", "search_2018_rendered_dom.html"}) {
        const std::string page = ReadRealFixture(file);
        const auto byPattern = ExtractItems(r, page);
        const auto asData = itemData(page);
        ASSERT_EQ(byPattern.size(), asData.size()) << file;
        for (std::size_t k = 0; k < asData.size(); ++k) {
            EXPECT_EQ(cells(byPattern[k]), fiveFields(asData[k])) << file << " item " << k;
            EXPECT_FALSE(byPattern[k].picUrl.empty()) << file << " item " << k;
        }
    }
    const auto mainsrp = itemData(ReadRealFixture("search_2018_mainsrp_page.html"));
    EXPECT_EQ(mainsrp[10].nid, mainsrp[0].nid);
    const auto assign = itemData(ReadRealFixture("search_2018_gpc_assign.txt"));
    EXPECT_EQ(assign[2].nid, assign[0].nid);
    const auto dom = itemData(ReadRealFixture("search_2018_rendered_dom.html"));
    std::vector<std::size_t> withoutSales;
    for (std::size_t k = 0; k < dom.size(); ++k)
        if (dom[k].sales.empty()) withoutSales.push_back(k);
    EXPECT_EQ(withoutSales, (std::vector<std::size_t>{3, 11, 27, 31}));
}

// JSON read as JSON: any spacing, escaped names and values, numbers, another field order, GBK
// text; values at the item's own level only (a tag's "nid" is not the item's); the first
// "auctions" array only; elements that are no object are no item; "g_page_config ==" is no data.
TEST(ItemData, ReadsWhatTheJsonSays) {
    const std::string page =
        "<script>if (window.g_page_config == null) {}\n window.g_page_config\t=\r\n" +
        Gbk(R"({"title":"连衣裙","mods":{"itemlist":{"data":{"auctions" : [ )"
            R"({"view_sales":"2.0\u4e07+\u4eba\u4ed8\u6b3e", "view_price":"1\u002e50", "n\u0069d":"21",)"
            R"("pic_url":"\/\/p\/21.jpg","p4pTags":{"nid":"1","view_price":"0.01"}}, null, 7,)"
            R"({"nid":22,"reserve_price":"30.00","view_price":"19.90","view_sales":"3万人付款"},)"
            R"({"nid":"2x3","view_price":"5","view_sales":"月销300+"} ]}},)"
            R"("other":{"auctions":[{"nid":"99","view_price":"1"}]}}};</script>)");
    const auto items = itemData(page);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], (SearchItem{"21", "", "//p/21.jpg", "20000", "1.50"}));
    EXPECT_EQ(items[1], (SearchItem{"22", "30.00", "", "30000", "19.90"}));
    EXPECT_EQ(items[2], (SearchItem{"", "", "", "", "5"}));
    RegexObject r;
    const PageItems read = ReadSearchPage(r, page);
    EXPECT_EQ(read.items, items);
    EXPECT_FALSE(read.complete) << "the last item has no ID";
}

// The item data is the assignment that holds items: one inside a script's text, or an empty
// placeholder set before the real data, is passed over.
TEST(ItemData, IsFoundAmongOtherMentionsOfItsName) {
    const std::string data = R"(g_page_config = {"mods":{"auctions":[{"nid":"7","view_price":"9.90"}]}};)";
    for (const std::string& before : {std::string(R"(var help = "write g_page_config = {...} here";)"),
                                      std::string("window.g_page_config = {};"),
                                      std::string("g_page_config = {\"pageName\":\"mainsrp\",")}) {
        const auto items = itemData("<script>" + before + "</script>\n<script>" + data + "</script>");
        ASSERT_EQ(items.size(), 1u) << before;
        EXPECT_EQ(items[0], (SearchItem{"7", "", "", "", "9.90"})) << before;
    }
}

// Item data that is cut off, not JSON, absurdly deep or far too long gives no items, and no crash.
TEST(ItemData, BadDataGivesNoItems) {
    const std::string real = ReadRealFixture("search_2018_mainsrp_page.html");
    const std::size_t dataEnd = real.find("};", real.find("g_page_config"));
    const std::string item = R"({"nid":"11","view_price":"2.00","view_sales":"3人付款"})";
    auto nested = [&](int depth) {
        return "g_page_config = {\"deep\":" + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + ",\"auctions\":[" + item + "]};";
    };
    std::string huge = "g_page_config = {\"auctions\":[" + item;
    while (huge.size() <= kMaxItemDataBytes) huge += "," + item;
    huge += "]}";
    ASSERT_EQ(itemData(nested(kMaxItemDataDepth - 1)).size(), 1u);  // deep, but not absurdly
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"cut inside the items", real.substr(0, real.rfind("\"nid\":\"") + 20)},
        {"cut after the items", real.substr(0, dataEnd)},
        {"not JSON", "g_page_config = {pageName:'mainsrp',\"auctions\":[" + item + "]};"},
        {"absurdly deep", nested(kMaxItemDataDepth)},
        {"a million deep", nested(1'000'000)},
        {"far too long", huge},
        {"nothing after the name", "g_page_config = "},
    };
    RegexObject r;
    for (const auto& c : cases) {
        EXPECT_TRUE(itemData(c.page).empty()) << c.what;
        EXPECT_TRUE(ReadSearchPage(r, c.page).items.empty()) << c.what;
    }
}
