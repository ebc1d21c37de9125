#include "core/l10n/TextCut.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/l10n/LineBreak.h"

namespace kv {
namespace {

// Whole characters only: every sequence in the text decodes to its full length.
bool isWholeUtf8(const std::string& text) {
    for (uint32_t i = 0; i < text.size();) {
        uint32_t length = 1;
        uint32_t cp = utf8Decode(text.data(), i, uint32_t(text.size()), &length);
        if (cp >= 0x80 && length == 1) return false;
        i += length;
    }
    return true;
}

TEST(TextCut, FormatCutRecordsCuts) {
    FormatArg args[] = {argInt("n", 1234)};
    const char* templ = "ab {n} xy";  // 10 bytes when expanded
    char buffer[16];
    uint32_t cuts = cutCount();
    EXPECT_EQ(formatCut(buffer, 11, templ, args, 1), 10u);
    EXPECT_STREQ(buffer, "ab 1234 xy");
    EXPECT_EQ(cutCount(), cuts);
    EXPECT_EQ(formatCut(buffer, 10, templ, args, 1), 10u);
    EXPECT_STREQ(buffer, "ab 1234 x");
    EXPECT_EQ(cutCount(), cuts + 1);
    EXPECT_STREQ(lastCutText(), "ab 1234 x");
    EXPECT_EQ(lastCutLength(), 10u);
    // Measuring only.
    EXPECT_EQ(formatCut(nullptr, 10, templ, args, 1), 10u);
    EXPECT_EQ(formatCut(buffer, 0, templ, args, 1), 10u);
    EXPECT_EQ(cutCount(), cuts + 1);
}

TEST(TextCut, CopyCut) {
    char buffer[16];
    uint32_t cuts = cutCount();
    EXPECT_EQ(copyCut(buffer, 3, "aé", true), 3u);
    EXPECT_STREQ(buffer, "a");
    EXPECT_EQ(cutCount(), cuts + 1);
    EXPECT_EQ(copyCut(buffer, 3, "abc", false), 3u);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(cutCount(), cuts + 1);
    EXPECT_EQ(copyCut(buffer, 4, "abc", true), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(copyCut(buffer, 4, nullptr, true), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(copyCut(nullptr, 4, "abc", true), 3u);
    EXPECT_EQ(copyCut(buffer, 1, "abc", false), 3u);
    EXPECT_STREQ(buffer, "");
}

// Every buffer size keeps the longest prefix of whole characters that fits.
TEST(TextCut, NeverSplitsACharacter) {
    const std::string text = "aé日😀b\u202fz";
    for (uint32_t size = 1; size <= text.size() + 1; ++size) {
        char buffer[32];
        memset(buffer, 'Q', sizeof(buffer));
        EXPECT_EQ(copyCut(buffer, size, text.c_str(), false), text.size());
        std::string kept = buffer;
        EXPECT_LT(kept.size(), size);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
        EXPECT_TRUE(isWholeUtf8(kept)) << size;
        if (kept.size() < text.size()) {
            uint32_t next = 1;
            utf8Decode(text.data(), uint32_t(kept.size()), uint32_t(text.size()), &next);
            EXPECT_GE(kept.size() + next, size) << size;  // the next character does not fit
        }
        char expanded[32];
        EXPECT_EQ(formatCut(expanded, size, text.c_str(), nullptr, 0), text.size());
        EXPECT_EQ(kept, expanded);
    }
}

TEST(TextCut, LastCutKeepsAtMost255Bytes) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "é";  // 400 bytes
    char buffer[400];
    copyCut(buffer, 301, text.c_str(), true);
    EXPECT_EQ(std::strlen(buffer), 300u);
    EXPECT_EQ(std::strlen(lastCutText()), 254u);  // whole characters within 255 bytes
    EXPECT_EQ(lastCutLength(), 400u);
}

TEST(TextCut, PrintsCutsWhenAsked) {
    char buffer[8];
    unsetenv("KV_PRINT_CUTS");
    testing::internal::CaptureStderr();
    copyCut(buffer, 4, "abcdef", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    setenv("KV_PRINT_CUTS", "", 1);
    testing::internal::CaptureStderr();
    copyCut(buffer, 4, "abcdef", true);
    copyCut(buffer, 4, "abcdef", false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CUT 4/6: abc\n");
    unsetenv("KV_PRINT_CUTS");
}

}  // namespace
}  // namespace kv
