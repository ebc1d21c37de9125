#include "platform/linux/text/Utf16.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Utf16, EmptyInputsReadNothing) {
    EXPECT_TRUE(widen("").empty());
    EXPECT_TRUE(widen(nullptr).empty());
    EXPECT_TRUE(widenBytes(nullptr, 0).empty());
    EXPECT_TRUE(narrow(nullptr, 0).empty());
}

TEST(Utf16, RoundTripsAcrossThePlanes) {
    const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8";
    const std::u16string wide = widen(text);
    EXPECT_EQ(wide, (std::u16string{0x61, 0xE9, 0x20AC, 0xD83C, 0xDFB8}));
    EXPECT_EQ(narrow(wide.data(), uint32_t(wide.size())), text);
}

// Replacement follows the maximal-subpart rule; expected units are Python's
// bytes.decode('utf-8', 'replace') of the same bytes.
TEST(Utf16, MalformedBytesBecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u16string want;
    };
    const Case cases[] = {
        {"\x80", u"\uFFFD"},
        {"a\xE2\x82", u"a\uFFFD"},
        {"\xE2\x82" "a", u"\uFFFD" "a"},
        {"\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},
        {"\xF0\x9F\x8E", u"\uFFFD"},
        {"\xC0\xAFx", u"\uFFFD\uFFFDx"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widenBytes(c.bytes.data(), uint32_t(c.bytes.size())), c.want) << testing::PrintToString(c.bytes);
}

TEST(Utf16, LoneSurrogatesNarrowToReplacement) {
    const char16_t units[] = {0x41, 0xD800, 0x42, 0xDC00};
    EXPECT_EQ(narrow(units, 4), "A\xEF\xBF\xBD" "B\xEF\xBF\xBD");
}

TEST(Utf16, LengthsCountNulUnitsButCStringsStopAtNul) {
    const char bytes[] = {'a', 'b', 0, 'c', 'd'};
    EXPECT_EQ(widenBytes(bytes, 5), (std::u16string{'a', 'b', 0, 'c', 'd'}));
    EXPECT_EQ(widen(bytes), u"ab");
    const char16_t units[] = {'x', 0, 'y'};
    EXPECT_EQ(narrow(units, 3), std::string("x\0y", 3));
}

}  // namespace
}  // namespace kv
