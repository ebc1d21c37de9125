#include "core/l10n/Locales.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/l10n/Catalog.h"
#include "core/l10n/L10nTesting.h"

namespace kv {
namespace {

TEST(Locales, TableRowsAndFields) {
    ASSERT_EQ(localeCount(), 12u);
    const char* codes[] = {"en-US", "de-DE", "es-ES", "fr-FR", "it", "ja", "ko", "pt-BR", "ru", "zh-Hans", "en-XA", "qps-cjk"};
    const char* separators = ".,,,,..,,...";
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_STREQ(localeInfo(i).code, codes[i]);
        EXPECT_EQ(localeInfo(i).decimalSeparator, separators[i]) << codes[i];
    }
    EXPECT_EQ(localeInfo(kLocaleRu).pluralCategories, 0x3a);
    EXPECT_EQ(localeInfo(kLocaleJa).pluralCategories, 0x20);
    EXPECT_EQ(localeInfo(kLocaleFrFr).pluralCategories, 0x22);
    EXPECT_STREQ(localeInfo(kLocaleJa).nativeName, "日本語");
    EXPECT_STREQ(localeInfo(kLocalePtBr).englishName, "Portuguese (Brazil)");
    EXPECT_EQ(shippedLanguageCount(), 2u);
    EXPECT_TRUE(localeInfo(kLocaleEnXa).pseudo && localeInfo(kLocaleQpsCjk).pseudo);
    EXPECT_EQ(&localeInfo(99), &localeInfo(0));
    EXPECT_EQ(&localeInfo(12), &localeInfo(0));
}

TEST(Locales, FindLocale) {
    struct Case {
        const char* code;
        int32_t row;
    } cases[] = {
        {"en-US", 0}, {"EN_us", 0}, {"zh-hans", 9}, {"ZH_HANS", 9}, {"qps-CJK", 11}, {"it", 4},
        {"", -1},     {"en", -1},   {"en-US-x", -1}, {"fr", -1},   {"fr-FRx", -1},  {"-", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(findLocale(c.code), c.row) << c.code;
    EXPECT_EQ(findLocale(nullptr), -1);
}

TEST(Locales, PickLocale) {
    struct Case {
        const char* list;
        bool shippedOnly;
        uint32_t row;
    } cases[] = {
        {"fr-CA,en", true, kLocaleFrFr},
        {"de-DE,fr", true, kLocaleFrFr},  // German ships no catalogue
        {"de-DE", true, 0},
        {"de-DE", false, kLocaleDeDe},
        {"de-AT", false, kLocaleDeDe},
        {"pt-PT", false, kLocalePtBr},
        {"zh-TW,ja-JP", true, kLocaleJa},
        {"zh-Hant-CN;ja", true, kLocaleJa},
        {"zh-HK", false, 0},
        {"zh-CN", false, kLocaleZhHans},
        {"zh", false, kLocaleZhHans},
        {"EN_gb,fr", true, 0},  // English ends the search
        {"en-XA", true, kLocaleEnXa},
        {"en-xa", true, kLocaleEnXa},
        {" ;, qps-cjk  ,fr", true, kLocaleQpsCjk},
        {"  ja  ", true, kLocaleJa},
        {"RU_ru", false, kLocaleRu},
        {"xx, yy; ja", true, kLocaleJa},
        {"japanese", true, 0},
        {"", true, 0},
        {",,, ;", false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pickLocale(c.list, c.shippedOnly), c.row) << c.list;
    EXPECT_EQ(pickLocale(nullptr, false), 0u);
    // Only a token's first 47 bytes count.
    std::string longToken = "fr-" + std::string(60, 'x');
    EXPECT_EQ(pickLocale(longToken.c_str(), true), kLocaleFrFr);
}

class Preferences : public L10nTest {};

TEST_F(Preferences, PreferredLocaleCode) {
    EXPECT_STREQ(preferredLocaleCode(), "");
    setSystemLanguages("de-DE,ja-JP,fr");
    EXPECT_STREQ(preferredLocaleCode(), "ja");
    // A forced choice may name a language that does not ship.
    setSystemLanguages("fr-FR!ru-RU");
    EXPECT_STREQ(preferredLocaleCode(), "ru");
    setSystemLanguages("!en-US,fr");
    EXPECT_STREQ(preferredLocaleCode(), "");
    // Settings win when their language ships or is a pseudo-locale.
    setSystemLanguages("ja");
    EXPECT_EQ(setPreferredLocaleIndex(kLocaleFrFr), kLocaleFrFr);
    EXPECT_STREQ(preferredLocaleCode(), "fr-FR");
    setPreferredLocaleIndex(kLocaleEnXa);
    EXPECT_STREQ(preferredLocaleCode(), "en-XA");
    setPreferredLocaleIndex(kLocaleDeDe);
    EXPECT_STREQ(preferredLocaleCode(), "ja");
    EXPECT_EQ(setPreferredLocaleIndex(12), 0u);
    EXPECT_EQ(preferredLocaleIndex(), 0u);
}

TEST_F(Preferences, SystemLanguagesKeepNinetyFiveBytes) {
    std::string list(200, 'a');
    setSystemLanguages(list.c_str());
    EXPECT_EQ(std::strlen(systemLanguages()), 95u);
    setSystemLanguages(nullptr);
    EXPECT_STREQ(systemLanguages(), "");
}

}  // namespace
}  // namespace kv
