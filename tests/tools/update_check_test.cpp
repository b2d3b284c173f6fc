/*
 * Checks that ReleaseVersion returns the text between the version label and the closing tag
 * unchanged, or an empty string when the tag is missing or the text is too long.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/gbk.h"
#include "tools/update_check.h"

using namespace shopvane;

TEST(ReleaseVersion, CutsTheVersionText) {
    EXPECT_EQ(ReleaseVersion("<p>版本：1.1</p>"), "1.1");
    EXPECT_EQ(ReleaseVersion("<p>版本： 1.1 </p>"), " 1.1 ");  // unchanged, no trimming
    EXPECT_EQ(ReleaseVersion("<p>版本：1.1"), "");
    EXPECT_EQ(ReleaseVersion(""), "");
    EXPECT_EQ(ReleaseVersion("<p>版本：" + std::string(32, '9') + "</p>"), std::string(32, '9'));
    EXPECT_EQ(ReleaseVersion("<p>版本：" + std::string(33, '9') + "</p>"), "");  // no version is that long
    EXPECT_EQ(GbkToUtf8(ReleaseVersion("<p>版本：" + std::string(16, 'x') + "版</p>")),
              std::string(16, 'x') + "版");
    // Sixty megabytes must fail just as 33 characters do.
    EXPECT_EQ(ReleaseVersion("<p>版本：" + std::string(60 << 20, '9') + "</p>"), "");
}
