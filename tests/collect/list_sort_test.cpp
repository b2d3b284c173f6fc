#include <gtest/gtest.h>

#include <random>

#include "collect/list_operations.h"
#include "collect/list_sort.h"
#include "text/datetime.h"
#include "text/text.h"

using namespace shopvane;

namespace {

// The insertion sort exactly as the program describes it, on plain vectors: quadratic, obvious.
std::vector<int> referenceOrder(const std::vector<std::string>& keys, SortKind kind, bool caseSensitive) {
    std::vector<std::string> sorted;
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        const std::string& key = keys[static_cast<std::size_t>(i)];
        int pos;
        if (kind == SortKind::Logical) {
            pos = key == Gbk("假") ? i + 1 : 1;
        } else {
            pos = SortedInsertPosition(sorted, key, kind, caseSensitive);
            sorted.insert(sorted.begin() + (pos - 1), key);
        }
        order.insert(order.begin() + (pos - 1), i);
    }
    return order;
}

}  // namespace

TEST(SortedInsertPosition, PlacesTiesAsTheInsertionRulesSay) {
    // Keys arriving as 5, 7, 5: the second 5 goes before the first.
    EXPECT_EQ(referenceOrder({"5", "7", "5"}, SortKind::Numeric, true), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(InsertionSortOrder({"5", "7", "5"}, SortKind::Numeric, true), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(SortedInsertPosition({}, "1", SortKind::Numeric, true), 1);
    EXPECT_EQ(SortedInsertPosition({"1", "3"}, "3", SortKind::Numeric, true),
              3);  // equal to the last: after it
    EXPECT_EQ(SortedInsertPosition({"1", "3"}, "1.00000001", SortKind::Numeric, true),
              1);  // equal to the first: before it
    EXPECT_EQ(SortedInsertPosition({"1", "2", "3", "4", "5"}, "3", SortKind::Numeric, true),
              4);  // right after the probed key
    EXPECT_EQ(SortedInsertPosition({"b", "d"}, "c", SortKind::Text, true), 2);
    EXPECT_EQ(SortedInsertPosition({"B", "d"}, "a", SortKind::Text, true), 2);   // bytes: "B" < "a" < "d"
    EXPECT_EQ(SortedInsertPosition({"B", "d"}, "a", SortKind::Text, false), 1);  // folded: "a" < "B"
}

TEST(SortedInsertPosition, ComparesTextByCharacters) {
    EXPECT_LT(CompareText("abc", "abd", true), 0);
    EXPECT_GT(CompareText("abc", "ABC", true), 0);
    EXPECT_EQ(CompareText("abc", "ABC", false), 0);
    EXPECT_LT(CompareText("z", Gbk("啊"), true), 0);  // double-byte characters after ASCII
    // The trail byte 0x61 ('a') of a Chinese character is not a letter to fold.
    EXPECT_NE(CompareText("\x81\x61", "\x81\x41", false), 0);
    EXPECT_LT(CompareText("ab", "abc", true), 0);
}

TEST(InsertionSortOrder, MatchesThePlainInsertionSortOnRandomTies) {
    std::mt19937 random(42);
    for (int round = 0; round < 44; ++round) {
        // The last rounds are long: the order is kept in blocks, which split as they fill.
        const int n = round < 40 ? 1 + static_cast<int>(random() % 400) : 5000;
        const int distinct = 1 + static_cast<int>(random() % 12);
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i) {
            const int v = static_cast<int>(random() % static_cast<unsigned>(distinct));
            switch (round % 4) {
                case 0:
                    keys.push_back(std::to_string(v) + (random() % 2 ? ".00" : ""));
                    break;  // numbers, equal texts differ
                case 1:
                    keys.push_back(std::string(1, static_cast<char>((random() % 2 ? 'a' : 'A') + v)));
                    break;
                case 2:
                    keys.push_back("2014/11/" + std::to_string(1 + v) + " 10:00:0" +
                                   std::to_string(random() % 2));
                    break;
                default:
                    keys.push_back(random() % 2 ? Gbk("假") : Gbk("真"));
                    break;
            }
        }
        const auto kind = static_cast<SortKind>(round % 4);
        for (const bool caseSensitive : {true, false})
            ASSERT_EQ(InsertionSortOrder(keys, kind, caseSensitive),
                      referenceOrder(keys, kind, caseSensitive))
                << "round " << round << " kind " << static_cast<int>(kind);
    }
}

TEST(InsertionSortOrder, KindsOutsideTheTableSortAsText) {
    const std::vector<std::string> keys = {"b", "a", "c"};
    EXPECT_EQ(InsertionSortOrder(keys, static_cast<SortKind>(9), true),
              InsertionSortOrder(keys, SortKind::Text, true));
    EXPECT_EQ(InsertionSortOrder(keys, static_cast<SortKind>(-1), true), (std::vector<int>{1, 0, 2}));
}

TEST(CsvContent, WritesTheHeaderAndCrLfRows) {
    EXPECT_EQ(CsvContent({}),
              Gbk("序号,页数,商品ID,一口价,促销价,付款数/收货数,下架时间,商品网址,店铺,所在地"));
    EXPECT_EQ(CsvContent({{"1", "2"}, {"3", ""}}), CsvHeader() + "\r\n1,2\r\n3,\r\n");
    EXPECT_EQ(CsvContent({{"a,b", "say \"hi\"", "x\r\ny", "=1+1", "+86", "@me", "-5", "ok"}}),
              CsvHeader() + "\r\n\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\",'=1+1,'+86,'@me,-5,ok\r\n");
}
