#include <gtest/gtest.h>

#include "collect/delisting_lookup.h"
#include "text/gbk.h"

using namespace shopvane;

TEST(ServiceAnswers, AreCutAsEachServiceWritesThem) {
    EXPECT_EQ(TimeFromService1("<tr><td width=\"150px\"  style=\" width:150px; overflow:hidden\" "
                               "class=\"text_align_center\">2014-11-27 10:00:00</td>"),
              "2014/11/27 10:00:00");
    EXPECT_EQ(TimeFromService1("<td width=\"150px\" style=\" width:150px; overflow:hidden\" "
                               "class=\"text_align_center\">2014-11-27 10:00:00</td>"),
              "");  // one space before style is another tag
    EXPECT_EQ(GbkToUtf8(TimeFromService2("<li><span>宝贝下架时间：</span>  2014年11月27日 10:00:00 </li>")),
              "2014/11/27 10:00:00");
    EXPECT_EQ(TimeFromService2("<li>nothing</li>"), "");
    // A time text longer than any time is no time: the next source is asked.
    const std::string start =
        "<td width=\"150px\"  style=\" width:150px; overflow:hidden\" class=\"text_align_center\">";
    EXPECT_EQ(TimeFromService1(start + std::string(64, '1') + "</td>"), std::string(64, '1'));
    EXPECT_EQ(TimeFromService1(start + std::string(65, '1') + "</td>"), "");
    EXPECT_EQ(TimeFromService2("<li><span>宝贝下架时间：</span>" + std::string(5 << 20, '1') + "</li>"), "");
    // The item page: the first "&ends=" with 13 digits after it, in any case, however deep in the
    // page (a lazy pattern gave up past about 20 MiB).
    const struct {
        std::string page;
        const char* time;
    } pages[] = {
        {"x&ends=1416477429000&starts=1", "2014-11-20 17:57:09"},
        {"x&ends=141647742900", "1970-1-1 08:00:00"},
        {"&ends=abc&ENDS=1416477429000", "2014-11-20 17:57:09"},
        {"ends=1416477429000", "1970-1-1 08:00:00"},
        {std::string(21 << 20, 'x') + "&ends=1416477429000&starts=1", "2014-11-20 17:57:09"},
        {std::string(7 << 20, '&') + "&ends=1416477429000", "2014-11-20 17:57:09"},
    };
    for (const auto& p : pages) EXPECT_EQ(TimeFromItemPage(p.page), p.time) << p.page.substr(0, 40);
    EXPECT_TRUE(TimeFailed(""));
    EXPECT_TRUE(TimeFailed("1970-1-1 08:00:00"));
    EXPECT_FALSE(TimeFailed("2014/11/27 10:00:00"));
}
