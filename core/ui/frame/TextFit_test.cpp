#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ui/frame/TextFit.h"

namespace kv {
namespace {

// A measure that counts characters, not bytes: 10 points each, so a cut that
// splits a character would show up as a wrong width.
float perCharacter(void*, uint32_t, const char* bytes, uint32_t length) {
    float w = 0;
    for (uint32_t i = 0; i < length; ++i)
        if ((uint8_t(bytes[i]) & 0xC0) != 0x80) w += 10;
    return w;
}

TEST(TextFit, FitsWholeCharacters) {
    const TextMeasure chars = {nullptr, perCharacter};
    struct Case {
        const TextMeasure* measure;
        const char* text;
        float width;
        uint32_t want;
        const char* why;
    } cases[] = {
        {nullptr, "Gr\xC3\xB6\xC3\x9F" "e", 20, 2, "3 bytes fit 19.5 but would split the third character"},
        {nullptr, "Gr\xC3\xB6\xC3\x9F" "e", 26, 4, "4 bytes end on a boundary"},
        {nullptr, "Gr\xC3\xB6\xC3\x9F" "e", 45.5f, 7, "the whole text"},
        {nullptr, "abc", 0, 0, "no width"},
        {nullptr, "", 100, 0, "empty"},
        {&chars, "Gr\xC3\xB6\xC3\x9F" "e", 30, 4, "three characters"},
        {&chars, "Gr\xC3\xB6\xC3\x9F" "e", 29.9f, 2, "two characters"},
        {&chars, "\xE2\x80\xA6\xE2\x80\xA6", 10, 3, "one three-byte character"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitTextBytes(c.measure, 0, c.text, c.width, 6.5f), c.want) << c.why;
}

TEST(TextFit, ElidesWithoutTrailingSeparators) {
    const TextMeasure chars = {nullptr, perCharacter};
    struct Case {
        const TextMeasure* measure;
        const char* text;
        float width;
        uint32_t size;
        const char* want;
        const char* why;
    } cases[] = {
        {&chars, "Verse \xC2\xB7 Chorus", 90, 64, "Verse\xE2\x80\xA6", "space, dot and space dropped"},
        {&chars, "Verse \xC2\xB7 Chorus", 140, 64, "Verse \xC2\xB7 Chorus", "fits"},
        {&chars, "Verse \xC2\xB7 Chorus", 120, 64, "Verse \xC2\xB7 Cho\xE2\x80\xA6", "cut inside a word"},
        {&chars, "    abc", 30, 64, "\xE2\x80\xA6", "a prefix of spaces only becomes empty"},
        {&chars, "abcdef", 40, 3, "", "no room for the ellipsis in the buffer"},
        {&chars, "abcdef", 40, 4, "\xE2\x80\xA6", "the ellipsis alone"},
        {&chars, "abcdef", 5, 64, "", "the ellipsis itself does not fit"},
        {&chars, "\xC3\xA4\xC3\xB6\xC3\xBC", 100, 4, "\xC3\xA4", "fits the width, cut to the buffer on a boundary"},
        {nullptr, "abcdefgh", 6.5f * 6, 64, "abc\xE2\x80\xA6", "fallback: ellipsis counts three bytes"},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        const uint32_t n = elideText(c.measure, 0, c.text, c.width, out, c.size, 6.5f);
        EXPECT_EQ(std::string(out), c.want) << c.why;
        EXPECT_EQ(n, std::strlen(c.want)) << c.why;
    }
    char none = 'x';
    EXPECT_EQ(elideText(nullptr, 0, "abc", 100, &none, 0, 6.5f), 0u);
    EXPECT_EQ(none, 'x');
}

}  // namespace
}  // namespace kv
