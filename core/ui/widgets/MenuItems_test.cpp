#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/widgets/MenuItems.h"

namespace kv {
namespace {

std::string labels(const MenuItem* items, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += std::string(items[i].label) + ";";
    return s;
}

TEST(MenuItems, TidyingSeparators) {
    const MenuItem sep0 = {0, 0, kMenuSeparator, ""};
    const MenuItem sep1 = {0, 1, kMenuSeparator, "-"};
    struct Case {
        std::vector<MenuItem> items;
        std::string want;
        const char* why;
    } cases[] = {
        {{sep0, {1, 0, 1, "one"}, sep0, sep0, {2, 0, 1, "two"}, sep0}, "one;;two;", "leading, doubled, trailing"},
        {{{1, 0, 8, "sub"}, {2, 1, 1, "a"}, sep1, sep1, {3, 1, 1, "b"}}, "sub;a;-;-;b;", "level 1 separators stay"},
        {{{1, 0, 8, "sub"}, {2, 1, 1, "a"}, sep1}, "sub;a;", "a trailing level 1 separator goes"},
        {{sep0, sep1, sep0}, "", "only separators"},
        {{}, "", "nothing"},
        {{{1, 0, 1, "one"}, sep1, sep0, {2, 0, 1, "two"}}, "one;-;two;", "level 0 after any separator goes"},
    };
    for (auto& c : cases) {
        const uint32_t n = tidyMenuSeparators(c.items.data(), uint32_t(c.items.size()));
        EXPECT_EQ(labels(c.items.data(), n), c.want) << c.why;
    }
}

TEST(MenuItems, Names) {
    EXPECT_STREQ(paneKindEnglishName(0), "Editor");
    EXPECT_STREQ(paneKindEnglishName(11), "Audio & MIDI");
    EXPECT_STREQ(paneKindEnglishName(255), "");
    EXPECT_STREQ(paneKindName(20), "Assistant");
    EXPECT_STREQ(paneKindName(21), "");
    EXPECT_STREQ(linkColourName(4), "Purple");
    EXPECT_STREQ(linkColourName(5), "");
    EXPECT_STREQ(colourNotesByName(5), "Confidence");
    EXPECT_STREQ(colourNotesByName(6), "");
}

}  // namespace
}  // namespace kv
