#include "core/l10n/LocalText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Hash.h"
#include "core/l10n/L10nTesting.h"
#include "core/l10n/Plurals.h"

namespace kv {
namespace {

const char* kFrench = R"(
    "Save": {"source": "Save", "text": "Enregistrer"},
    "Add Track": {"source": "Add Track.", "text": "Ajouter une piste"},
    "Zarn Cloud\u0004Open": {"source": "Open", "text": "Ouvrir dans le nuage"},
    "cmd.file.open": {"source": "Open…", "text": "Ouvrir…"},
    "{n} song": {"source": "{n} song", "forms": {"one": "{n} chanson", "other": "{n} chansons"}},
    "month.1": {"source": "Jan", "text": "janv."},
    "Track": {"source": "Track", "text": "Piste"},
    "Zarn Cloud\u0004Track": {"source": "Track", "text": "Piste du nuage"})";

class LocalTextTest : public L10nTest {};

TEST(TrKey, KeyStrings) {
    EXPECT_EQ(trKey("Save"), fnv1a64("Save", 4));
    EXPECT_EQ(trKey("Save", ""), trKey("Save"));
    EXPECT_EQ(trKey("Save", nullptr), trKey("Save"));
    EXPECT_EQ(trKey("Open", "Zarn Cloud"), fnv1a64("Zarn Cloud\x04Open", 15));
    EXPECT_EQ(trKey(nullptr), kFnvOffsetBasis);
    static_assert(trKey("Save") == fnv1a64Text("Save"));
    static_assert(fixedTextKey(FixedText("Open"), FixedText("Zarn Cloud")) == trKey("Open", "Zarn Cloud"));
    static_assert(fixedTextKey(FixedText("Open"), FixedText("")) == trKey("Open"));
}

TEST_F(LocalTextTest, EnglishIsTheTextItself) {
    const char* english = "Save";
    EXPECT_EQ(trByKey(trKey(english), english), english);
    EXPECT_EQ(trByKey(1, nullptr), nullptr);
    EXPECT_EQ(trContext(nullptr, "x"), nullptr);
    EXPECT_EQ(trById("x", nullptr), nullptr);
    EXPECT_STREQ((tr<"Save">()), "Save");
}

TEST_F(LocalTextTest, LookupUsesOnlyTranslationsOfTheSameSource) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    EXPECT_STREQ(trByKey(trKey("Save"), "Save"), "Enregistrer");
    // The entry was made from "Add Track." and the text is now "Add Track".
    EXPECT_STREQ(trByKey(trKey("Add Track"), "Add Track"), "Add Track");
    EXPECT_STREQ(trByKey(trKey("Not listed"), "Not listed"), "Not listed");
    EXPECT_STREQ(trContext("Open", "Zarn Cloud"), "Ouvrir dans le nuage");
    EXPECT_STREQ(trContext("Open", "Elsewhere"), "Open");
    EXPECT_STREQ(trContext("Save", ""), "Enregistrer");
    EXPECT_STREQ(trById("cmd.file.open", "Open…"), "Ouvrir…");
    EXPECT_STREQ(trById("cmd.file.open", "Open"), "Open");
    EXPECT_STREQ(trById(nullptr, "Open"), "Open");
}

TEST_F(LocalTextTest, CachedCallSitesFollowTheLanguage) {
    auto save = [] { return tr<"Save">(); };
    auto cloudTrack = [] { return tr<"Track", "Zarn Cloud">(); };
    EXPECT_STREQ(save(), "Save");
    EXPECT_STREQ(cloudTrack(), "Track");
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    EXPECT_STREQ(save(), "Enregistrer");
    EXPECT_STREQ((tr<"Track">()), "Piste");
    EXPECT_STREQ(cloudTrack(), "Piste du nuage");
    EXPECT_EQ(save(), save());
    ASSERT_TRUE(setBuiltInLocale("en-US"));
    EXPECT_STREQ(save(), "Save");
}

TEST_F(LocalTextTest, LocalTextRecordsInTables) {
    static constinit LocalText names[] = {LocalText("Save"), LocalText("Track", "Zarn Cloud"),
                                          LocalText(fnv1a64Text("cmd.file.open"), "Open…")};
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    EXPECT_STREQ(names[0].get(), "Enregistrer");
    EXPECT_STREQ(names[1].get(), "Piste du nuage");
    EXPECT_STREQ(names[2].get(), "Ouvrir…");
    ASSERT_TRUE(setBuiltInLocale("en"));
    EXPECT_STREQ(names[1].get(), "Track");
}

TEST_F(LocalTextTest, MonthAbbreviations) {
    EXPECT_STREQ(monthAbbrev(0), "");
    EXPECT_STREQ(monthAbbrev(13), "");
    EXPECT_STREQ(monthAbbrev(1), "Jan");
    EXPECT_STREQ(monthAbbrev(12), "Dec");
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    EXPECT_STREQ(monthAbbrev(1), "janv.");
    EXPECT_STREQ(monthAbbrev(2), "Feb");
}

TEST(Plurals, CategoriesByLanguage) {
    struct Case {
        uint32_t locale;
        int64_t n;
        PluralCategory category;
    } cases[] = {
        {kLocaleEnUs, 1, kPluralOne},    {kLocaleEnUs, 0, kPluralOther},   {kLocaleEnUs, -1, kPluralOne},
        {kLocaleDeDe, 0, kPluralOther},  {kLocaleFrFr, 0, kPluralOne},     {kLocaleFrFr, 1, kPluralOne},
        {kLocaleFrFr, -1, kPluralOne},   {kLocaleFrFr, 2, kPluralOther},   {kLocalePtBr, 0, kPluralOne},
        {kLocaleJa, 1, kPluralOther},    {kLocaleZhHans, 1, kPluralOther}, {kLocaleQpsCjk, 1, kPluralOther},
        {kLocaleRu, 1, kPluralOne},      {kLocaleRu, 21, kPluralOne},      {kLocaleRu, 22, kPluralFew},
        {kLocaleRu, 25, kPluralMany},    {kLocaleRu, 11, kPluralMany},     {kLocaleRu, 112, kPluralMany},
        {kLocaleRu, 104, kPluralFew},    {kLocaleRu, 0, kPluralMany},      {kLocaleRu, -3, kPluralFew},
        {kLocaleRu, 13, kPluralMany},    {kLocaleRu, 1001, kPluralOne},    {kLocaleEnUs, INT64_MIN, kPluralOther},
        {kLocaleRu, INT64_MIN, kPluralMany},  // 9223372036854775808 ends in 08
    };
    for (const Case& c : cases) EXPECT_EQ(pluralCategory(c.locale, c.n), c.category) << c.locale << " " << c.n;
}

// The rules pick only forms that each language's catalogues provide.
TEST(Plurals, RulesAgreeWithTheTable) {
    for (uint32_t locale = 0; locale < localeCount(); ++locale) {
        uint8_t seen = 0;
        for (int64_t n = -300; n <= 300; ++n) seen |= uint8_t(1u << pluralCategory(locale, n));
        uint8_t table = localeInfo(locale).pluralCategories;
        EXPECT_EQ(seen & ~table, 0) << localeInfo(locale).code;
        // "other" may serve only fractions (Russian), every other form is used.
        EXPECT_EQ(table & ~seen & ~(1u << kPluralOther), 0u) << localeInfo(locale).code;
    }
}

TEST_F(LocalTextTest, PluralForms) {
    constexpr uint64_t key = trKey("{n} song");
    EXPECT_STREQ(trPlural(key, "{n} song", "{n} songs", 1), "{n} song");
    EXPECT_STREQ(trPlural(key, "{n} song", "{n} songs", -1), "{n} song");
    EXPECT_STREQ(trPlural(key, "{n} song", "{n} songs", 0), "{n} songs");
    EXPECT_STREQ((trPlural<"{n} song", "{n} songs">(2)), "{n} songs");

    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    EXPECT_STREQ(trPlural(key, "{n} song", "{n} songs", 0), "{n} chanson");
    EXPECT_STREQ(trPlural(key, "{n} song", "{n} songs", 2), "{n} chansons");
    EXPECT_STREQ((trPlural<"{n} song", "{n} songs">(1)), "{n} chanson");
    // Not listed, or listed from another English text: the English choice.
    EXPECT_STREQ(trPlural(trKey("{n} bar"), "{n} bar", "{n} bars", 3), "{n} bars");
    EXPECT_STREQ(trPlural(key, "{n} songs!", "x", 1), "{n} songs!");

    ASSERT_TRUE(loadTestCatalog("de-DE", R"("{n} song": {"source": "{n} song", "forms": {"one": "{n} Lied", "other": "{n} Lieder"}})"));
    EXPECT_STREQ(trPlural(key, "{n} song", "{n} songs", 0), "{n} Lieder");
    EXPECT_STREQ(trPlural(key, "{n} song", "{n} songs", 1), "{n} Lied");
}

TEST_F(LocalTextTest, RussianPlurals) {
    ASSERT_TRUE(loadTestCatalog("ru", R"(
        "{n} track": {"source": "{n} track", "forms": {"one": "one", "few": "few", "many": "many", "other": "other"}},
        "{n} bar": {"source": "{n} bar", "forms": {"other": "only other"}},
        "{n} clip": {"source": "{n} clip", "forms": {"few": "only few"}})"));
    struct Case {
        int64_t n;
        const char* form;
    } cases[] = {{1, "one"}, {21, "one"}, {22, "few"}, {25, "many"}, {11, "many"}, {112, "many"}, {104, "few"}, {0, "many"}};
    for (const Case& c : cases)
        EXPECT_STREQ(trPlural(trKey("{n} track"), "{n} track", "{n} tracks", c.n), c.form) << c.n;
    EXPECT_STREQ(trPlural(trKey("{n} bar"), "{n} bar", "{n} bars", 3), "only other");
    // Neither the form nor "other": the English choice.
    EXPECT_STREQ(trPlural(trKey("{n} clip"), "{n} clip", "{n} clips", 5), "{n} clips");
    EXPECT_STREQ(trPlural(trKey("{n} clip"), "{n} clip", "{n} clips", 3), "only few");
}

TEST_F(LocalTextTest, AnyTranslationOf) {
    std::vector<std::string> seen;
    auto collect = [](const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
        return false;
    };
    auto stopAtFirst = [](const char*, void*) { return true; };
    EXPECT_FALSE(anyTranslationOf("Open", 4, collect, &seen));  // English
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    EXPECT_FALSE(anyTranslationOf("Open", 4, collect, &seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Ouvrir dans le nuage");
    EXPECT_TRUE(anyTranslationOf("Track", 5, stopAtFirst, nullptr));
    seen.clear();
    anyTranslationOf("Track and more", 5, collect, &seen);  // only the given bytes count
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), (std::set<std::string>{"Piste", "Piste du nuage"}));
    EXPECT_FALSE(anyTranslationOf("Nothing", 7, stopAtFirst, nullptr));
    EXPECT_FALSE(anyTranslationOf(nullptr, 0, stopAtFirst, nullptr));
    EXPECT_FALSE(anyTranslationOf("Track", 5, nullptr, nullptr));
    ASSERT_TRUE(setBuiltInLocale("en-XA"));
    EXPECT_FALSE(anyTranslationOf("Track", 5, stopAtFirst, nullptr));
}

// Lookups on one thread while another changes the language: every answer is
// a whole text of one of the languages.
TEST_F(LocalTextTest, LookupsRaceLanguageChanges) {
    std::atomic<bool> done{false};
    std::atomic<uint32_t> bad{0};
    std::thread reader([&] {
        const std::set<std::string> save = {"Save", "Enregistrer", "Speichern", "⟦Šáṽé ··⟧"};
        const std::set<std::string> songs = {"{n} songs", "{n} chansons", "{n} Lieder", "⟦{n} šöñĝš ··⟧"};
        while (!done.load()) {
            if (!save.count(tr<"Save">())) bad.fetch_add(1);
            if (!save.count(trByKey(trKey("Save"), "Save"))) bad.fetch_add(1);
            if (!songs.count(trPlural<"{n} song", "{n} songs">(5))) bad.fetch_add(1);
        }
    });
    const std::string german = R"("Save": {"source": "Save", "text": "Speichern"},
        "{n} song": {"source": "{n} song", "forms": {"one": "{n} Lied", "other": "{n} Lieder"}})";
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
        ASSERT_TRUE(loadTestCatalog("de-DE", german));
        ASSERT_TRUE(setBuiltInLocale("en-XA"));
        ASSERT_TRUE(setBuiltInLocale("en"));
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0u);
}

}  // namespace
}  // namespace kv
