#include "core/l10n/Placeholders.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/l10n/L10nTesting.h"
#include "core/l10n/TextCut.h"

namespace kv {
namespace {

std::string expand(const char* templ, const FormatArg* args, uint32_t count) {
    Array<char> out;
    out.init(nullptr);
    formatToText(&out, templ, args, count);
    std::string result(out.data ? out.data : "", out.count);
    out.free();
    return result;
}

std::string grouped(int64_t value) {
    char buffer[64];
    uint32_t length = formatGrouped(buffer, sizeof(buffer), value);
    EXPECT_EQ(length, std::string(buffer).size());
    return buffer;
}

class PlaceholdersTest : public L10nTest {};

TEST_F(PlaceholdersTest, Expansion) {
    FormatArg both[] = {argInt("n", 3), argInt("total", 12)};
    FormatArg onlyN[] = {argInt("n", 3)};
    FormatArg texts[] = {argText("name", "Lead"), argText("name", "second"), argText(nullptr, "nameless"),
                         argText("empty", nullptr), argUnsigned("u", UINT64_MAX), argInt("neg", INT64_MIN),
                         FormatArg{"odd", 9, 0, "odd kind", 0, 0, 0.0}};
    struct Case {
        const char* templ;
        const FormatArg* args;
        uint32_t count;
        const char* result;
    } cases[] = {
        {"{n} of {total}", both, 2, "3 of 12"},
        {"{n} of {total}", onlyN, 1, "3 of {total}"},
        {"{{n}}", onlyN, 1, "{n}"},
        {"{ n}", onlyN, 1, "{ n}"},
        {"{}", onlyN, 1, "{}"},
        {"{n }", onlyN, 1, "{n }"},
        {"{{{n}}}", onlyN, 1, "{3}"},
        {"{a}}", onlyN, 1, "{a}}"},  // an unmatched placeholder is copied whole
        {"}{n", onlyN, 1, "}{n"},
        {"{n}{n}", onlyN, 1, "33"},
        {"{name}: {empty}.", texts, 7, "Lead: ."},
        {"{u} {neg}", texts, 7, "18446744073709551615 -9223372036854775808"},
        {"{odd}", texts, 7, "odd kind"},
        {"{{n}", onlyN, 1, "{n}"},  // "{{" is taken first
        {"plain text", nullptr, 0, "plain text"},
        {"{n}", nullptr, 0, "{n}"},
        {"", both, 2, ""},
        {"Tempo: {n}", both, 0, "Tempo: {n}"},
        {"{nn}", onlyN, 1, "{nn}"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.templ, c.args, c.count), c.result) << c.templ;
    EXPECT_EQ(expand(nullptr, both, 2), "");
}

TEST_F(PlaceholdersTest, TextArgumentsAreCopiedWhole) {
    std::string longName(300, 'x');
    FormatArg args[] = {argText("name", longName.c_str())};
    EXPECT_EQ(expand("[{name}]", args, 1), "[" + longName + "]");
}

TEST_F(PlaceholdersTest, RealNumbersUseTheDecimalSeparator) {
    FormatArg args[] = {argReal("x", 2.5, 1), argReal("y", -0.125, 2), argReal("z", 3.0, 0)};
    EXPECT_EQ(expand("{x} {y} {z}", args, 3), "2.5 -0.12 3");
    ASSERT_TRUE(loadTestCatalog("fr-FR", ""));
    EXPECT_EQ(expand("{x} {y} {z}", args, 3), "2,5 -0,12 3");
    ASSERT_TRUE(loadTestCatalog("ja", ""));
    EXPECT_EQ(expand("{x}", args, 1), "2.5");
    ASSERT_TRUE(setBuiltInLocale("en-XA"));
    EXPECT_EQ(expand("{x}", args, 1), "2.5");
    // A number too long for its 63 bytes is cut there, never past it.
    FormatArg huge[] = {argReal("h", 1e300, 10)};
    EXPECT_EQ(expand("{h}", huge, 1).size(), 63u);
}

TEST_F(PlaceholdersTest, Grouping) {
    struct Case {
        const char* locale;  // null: English
        int64_t value;
        const char* text;
    } cases[] = {
        {nullptr, 1234567, "1,234,567"},
        {nullptr, 999, "999"},
        {nullptr, 1000, "1,000"},
        {nullptr, -100000, "-100,000"},
        {nullptr, 0, "0"},
        {nullptr, INT64_MIN, "-9,223,372,036,854,775,808"},
        {"de-DE", -1234, "-1.234"},
        {"de-DE", 999, "999"},
        {"it", 1234567, "1.234.567"},
        {"pt-BR", 1234, "1.234"},
        {"es-ES", 1234, "1234"},
        {"es-ES", 12345, "12.345"},
        {"es-ES", -1234, "-1234"},
        {"fr-FR", 1234567, "1\u202f234\u202f567"},
        {"ru", 12345, "12\u00a0345"},
        {"ja", 1234, "1,234"},
        {"en-XA", 1234, "1,234"},
    };
    for (const Case& c : cases) {
        if (!c.locale) {
            ASSERT_TRUE(setBuiltInLocale(nullptr));
        } else if (!setBuiltInLocale(c.locale)) {
            ASSERT_TRUE(loadTestCatalog(c.locale, ""));
        }
        EXPECT_EQ(grouped(c.value), c.text) << (c.locale ? c.locale : "en") << " " << c.value;
        FormatArg args[] = {argGrouped("n", c.value)};
        EXPECT_EQ(expand("{n}", args, 1), c.text);
    }
}

TEST_F(PlaceholdersTest, GroupedIntoSmallBuffers) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", ""));
    uint32_t cuts = cutCount();
    char buffer[16];
    // "1 234 567" with 3-byte separators is 13 bytes; 9 bytes end inside the second separator.
    EXPECT_EQ(formatGrouped(buffer, 10, 1234567), 13u);
    EXPECT_STREQ(buffer, "1\u202f234");
    EXPECT_EQ(formatGrouped(buffer, 3, 1234567), 13u);
    EXPECT_STREQ(buffer, "1");
    EXPECT_EQ(formatGrouped(buffer, 14, 1234567), 13u);
    EXPECT_STREQ(buffer, "1\u202f234\u202f567");
    EXPECT_EQ(formatGrouped(nullptr, 8, 1234567), 13u);
    EXPECT_EQ(formatGrouped(buffer, 0, 1234567), 13u);
    EXPECT_EQ(cutCount(), cuts);
}

}  // namespace
}  // namespace kv
