#include <gtest/gtest.h>

#include "text/gbk.h"
#include "tools/item_time_query.h"

using namespace shopvane;

TEST(ItemTimeText, OddPages) {
    auto U = [](const std::string& gbk) { return GbkToUtf8(gbk); };
    EXPECT_EQ(U(ItemTimeText("x&ends=1416477429000&starts=1415872629000")),
              "下架时间：星期四 2014-11-20 17:57:09  上架时间：2014-11-13 17:57:09");
    // "ends=" inside a longer word counts; a missing or broken listing time shows as unknown.
    EXPECT_EQ(U(ItemTimeText("friends=1416477429000")),
              "下架时间：星期四 2014-11-20 17:57:09  上架时间：未知");
    EXPECT_EQ(U(ItemTimeText("ends=1416477429000 starts=14158abc29000")),
              "下架时间：星期四 2014-11-20 17:57:09  上架时间：未知");
    EXPECT_EQ(ItemTimeText("ends=abcdefghijklm&starts=1415872629000"), "");
    EXPECT_EQ(ItemTimeText("ends=12&starts=1415872629000"), "");  // not a 1970 date made of two digits
    EXPECT_EQ(ItemTimeText("nothing here"), "");
}
