#include "core/io/json/JsonMembers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kv {
namespace {

constexpr const char* kNames[] = {"start", "strum", "stem", "staff", "string", "s", "trill", "trillStep", "text"};
constexpr JsonNameTable<9> kTable(kNames);
static_assert(kTable.multiplier != 0);

TEST(JsonNameTable, FindsEachNameAndNothingElse) {
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(kTable.find(kNames[i]), i) << kNames[i];
    // Same first bytes, last byte or length as a name, and the empty name.
    for (const char* other : {"", "st", "stxm", "strun", "sturm", "trillStem", "tex", "texts", "S", "t"})
        EXPECT_EQ(kTable.find(other), -1) << other;
    EXPECT_EQ(kTable.find(nullptr), -1);
}

TEST(JsonMembers, TakesTheFirstOfANameAndMarksOnlyWhatItGets) {
    const char* text = R"({"stem": 1, "x": 2, "stem": 3, "text": "a", "trill": 2.5, "s": true})";
    Arena arena;
    arena.init(nullptr, 4096);
    JsonNode* root = jsonParse(text, std::strlen(text), &arena);
    ASSERT_NE(root, nullptr);
    JsonMembers<9> m;
    m.find(root, kTable);
    EXPECT_EQ(m.peek(0), nullptr);
    EXPECT_EQ(m.integerOr(2, -1), 1);
    ASSERT_NE(m.peek(8), nullptr);
    EXPECT_EQ(m.peek(8)->type, kJsonString);
    EXPECT_EQ(m.integerOr(6, -1), 2);  // halves round to even, as the node getters do
    EXPECT_TRUE(m.booleanOr(5, false));
    EXPECT_EQ(m.integerOr(7, -1), -1);  // absent
    uint32_t marked = 0;
    for (JsonNode* c = root->firstChild; c; c = c->next) marked = marked << 1 | c->read;
    // stem, x, stem, text (peeked only), trill, s
    EXPECT_EQ(marked, 0b100011u);
    arena.freeAll();
}

}  // namespace
}  // namespace kv
