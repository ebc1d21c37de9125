#include "core/ui/versions/CutAtChars.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(CutAtChars, KeepsWholeCharacters) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const std::string flags = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // DE FR
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "a";
    const std::string accented = "e\xCC\x81";
    const struct {
        std::string text;
        int32_t chars;
        uint32_t bytes;
        uint32_t keep;
        uint8_t cut;
        const char* why;
    } cases[] = {
        {"abc", 2, 10, 2, 1, "two of three letters"},
        {"abc", 5, 10, 3, 0, "all fit"},
        {accented, 1, 10, 3, 0, "the mark stays with its letter"},
        {accented, 5, 2, 0, 1, "the accented letter goes whole"},
        {thumb, 1, 20, 8, 1, "an emoji with its skin tone"},
        {family, 1, 100, 25, 0, "a joined family is one character"},
        {family, 5, 24, 0, 1, "and goes whole"},
        {flags, 1, 100, 8, 1, "one flag of two"},
        {flags, 5, 12, 8, 1, "the second flag does not fit"},
        {"\x80" "ab", 2, 10, 2, 1, "a stray continuation byte is a character"},
        {"ab\xE2\x82", 3, 10, 3, 1, "a cut sequence: its lead byte is one"},
        {"abc", 0, 10, 0, 1, "no characters"},
        {"\xCC\x81" "abc", 0, 10, 2, 1, "a leading mark stays before the first character"},
        {"", 3, 10, 0, 0, "empty"},
    };
    for (const auto& c : cases) {
        uint8_t cut = 9;
        EXPECT_EQ(utf8CutAtChars(c.text.data(), uint32_t(c.text.size()), c.chars, c.bytes, &cut), c.keep) << c.why;
        EXPECT_EQ(cut, c.cut) << c.why;
    }
}

}  // namespace
}  // namespace kv
