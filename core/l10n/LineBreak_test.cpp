#include "core/l10n/LineBreak.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

TEST(LineBreak, Utf8Decode) {
    struct Case {
        std::string text;
        uint32_t end;
        uint32_t cp;
        uint32_t length;
    } cases[] = {
        {"A", 1, 'A', 1},
        {"é", 2, 0xE9, 2},
        {"日", 3, 0x65E5, 3},
        {"😀", 4, 0x1F600, 4},
        {"\xE9", 1, 0xE9, 1},            // a lone byte stands for itself
        {"\xE9x", 2, 0xE9, 1},
        {"日", 2, 0xE6, 1},              // cut short by end
        {"😀", 3, 0xF0, 1},
        {"\xC3(", 2, 0xC3, 1},           // no continuation byte
        {"\x80\x80", 2, 0x80, 1},        // stray continuation
        {"\xF8\x80\x80\x80", 4, 0xF8, 1},
        {"\xC0\x80", 2, 0, 2},           // overlong forms are not rejected
    };
    for (const Case& c : cases) {
        uint32_t length = 0;
        EXPECT_EQ(utf8Decode(c.text.data(), 0, c.end, &length), c.cp) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
    EXPECT_EQ(utf8Decode("a日", 1, 4, nullptr), 0x65E5u);
}

std::vector<std::string> units(const std::string& text, char stop = 0) {
    std::vector<std::string> out;
    uint32_t end = uint32_t(text.size());
    uint32_t at = 0;
    while (at < end) {
        uint32_t next = wordEnd(text.data(), at, end, stop);
        if (next == at) {
            ++at;  // a blank or the stop byte between units
            continue;
        }
        out.push_back(text.substr(at, next - at));
        at = next;
    }
    return out;
}

TEST(LineBreak, Units) {
    using V = std::vector<std::string>;
    EXPECT_EQ(wordEnd("(hello) world", 0, 13, 0), 7u);
    EXPECT_EQ(units("今日は、晴れです。"), (V{"今", "日", "は、", "晴", "れ", "で", "す。"}));
    EXPECT_EQ(units("「東京」へ"), (V{"「東", "京」", "へ"}));
    EXPECT_EQ(units("ちょっと"), (V{"ちょっ", "と"}));
    EXPECT_EQ(units("(「x"), (V{"(「x"}));
    EXPECT_EQ(units("Zarn（ザーン）は"), (V{"Zarn", "（ザー", "ン）", "は"}));
    EXPECT_EQ(units("abc日本"), (V{"abc", "日", "本"}));
    EXPECT_EQ(units("word。next"), (V{"word。next"}));
    EXPECT_EQ(units("한국어 텍스트"), (V{"한국어", "텍스트"}));  // Hangul breaks at spaces
    EXPECT_EQ(units("a,b|c d", '|'), (V{"a,b", "c", "d"}));
    EXPECT_EQ(units("中文。。“引”"), (V{"中", "文。。", "“引”"}));
    EXPECT_EQ(units("𠀀x"), (V{"𠀀", "x"}));
    EXPECT_EQ(wordEnd("a b", 1, 3, 0), 1u);
    EXPECT_EQ(wordEnd("ab\0cd", 0, 5, 0), 2u);
    EXPECT_EQ(wordEnd("((", 0, 2, 0), 2u);
    EXPECT_EQ(wordEnd("日本", 0, 2, 0), 2u);  // a character cut short by end is one byte
}

TEST(LineBreak, NoBreakBefore) {
    for (uint32_t cp : {uint32_t('!'), uint32_t('}'), 0x3001u, 0x3002u, 0x30FCu, 0xFF5Eu, 0x2026u, 0x3063u})
        EXPECT_TRUE(isNoBreakBefore(cp)) << cp;
    for (uint32_t cp : {uint32_t('('), uint32_t('a'), uint32_t('-'), 0x3042u, 0x65E5u, 0x300Cu, 0x2018u, 0xFF08u})
        EXPECT_FALSE(isNoBreakBefore(cp)) << cp;
}

}  // namespace
}  // namespace kv
