/*
 * Pins how MergeCookies folds new cookies into old ones, and how its helpers treat names and
 * duplicates. MergeCookies rewrites both arguments and returns the merged text, so each case
 * checks three results. New cookies lead, and an old one stays if no new one has its name.
 */
#include <gtest/gtest.h>

#include "text/text.h"
#include "web/cookies.h"

using namespace shopvane;

TEST(MergeCookies, FoldsNewCookiesIntoOld) {
    const struct {
        std::string oldCookies, newCookies, merged, newAfter;
    } cases[] = {
        {"a=1; b=2", "b=3", "b=3; a=1", "b=3"},
        {"a=1;b=2", "a=deleted", "b=2", "a=deleted"},
        {"a=1", "", "a=1", ""},
        {"a=1;b=2", "", "a=1; b=2", ""},
        {"", "", "", ""},
        {"", "x=1; y=2", "x=1; y=2", "x=1;y=2"},
        {"a=hello world", "", "a=helloworld", ""},
        {"a=1;a=2", "", "a=1", ""},
        {"a=1", "a=1", "a=1", "a=1"},
        {"flag", "flag=1", "flag=1", "flag=1"},
        {Gbk("a=1;　b=2"), "", "a=1; b=2", ""},
        {"a=1;;b=2", "", "a=1; ; b=2", ""},
        {"b=2; a=1", "c=3; a=9", "c=3; a=9; b=2", "c=3;a=9"},
    };
    for (const auto& c : cases) {
        // Copies, because the call changes both: "b=2; a=1" ends as "c=3; a=9; b=2", and "c=3;
        // a=9" as "c=3;a=9".
        std::string cookies = c.oldCookies, fresh = c.newCookies;
        const std::string result = MergeCookies(cookies, fresh);
        EXPECT_EQ(cookies, c.merged) << c.oldCookies << " + " << c.newCookies;
        EXPECT_EQ(result, c.merged);
        EXPECT_EQ(fresh, c.newAfter);
    }
}

TEST(MergeCookies, Helpers) {
    EXPECT_EQ(CookieName(" a =1"), "a");
    EXPECT_EQ(CookieName(" flag "), "flag");
    EXPECT_EQ(CookieName("=x"), "");
    EXPECT_TRUE(HasCookieNamed({"a=1", "b=2"}, "b"));
    // The whole name must match.
    EXPECT_FALSE(HasCookieNamed({"a=1", "bb=2"}, "b"));
    EXPECT_EQ(RemoveDuplicateParts("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(RemoveDuplicateParts("", "; "), "");
}
