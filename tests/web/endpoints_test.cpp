#include <gtest/gtest.h>

#include "web/endpoints.h"

using namespace shopvane;

TEST(PercentEncode, EncodesEveryByte) {
    EXPECT_EQ(PercentEncode("\xC1\xAC\xD2\xC2\xC8\xB9"), "%C1%AC%D2%C2%C8%B9");
    EXPECT_EQ(PercentEncode("ab c"), "%61%62%20%63");
    EXPECT_EQ(PercentEncode(""), "");
    EXPECT_EQ(PercentEncode(std::string("\x00\x0f", 2)), "%00%0F");
    EXPECT_EQ(PercentEncode("h"), "%68");
}
