#include "core/l10n/Catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/Hash.h"
#include "core/l10n/L10nTesting.h"
#include "core/l10n/LocalText.h"

namespace kv {
namespace {

uint64_t hashOf(const char* text) { return fnv1a64(text, std::strlen(text)); }

const char* kFrench = R"("Save": {"source": "Save", "text": "Enregistrer"},
    "Zarn Cloud\u0004Open": {"source": "Open", "text": "Ouvrir dans le nuage"},
    "cmd.file.open": {"source": "Open…", "text": "Ouvrir…"})";

class CatalogTest : public L10nTest {};

TEST_F(CatalogTest, LoadPublishesAndRaisesGeneration) {
    uint32_t before = l10nGeneration();
    ASSERT_TRUE(loadTestCatalog("FR_fr", kFrench));
    EXPECT_EQ(l10nGeneration(), before + 1);
    EXPECT_STREQ(currentLocaleCode(), "fr-FR");
    EXPECT_FALSE(isEnglishUi());
    const Catalog* catalog = publishedCatalog();
    ASSERT_NE(catalog, nullptr);
    EXPECT_STREQ(catalog->code, "fr-FR");
    EXPECT_EQ(catalog->localeIndex, kLocaleFrFr);
    EXPECT_EQ(catalog->entries.count, 3u);
    for (uint32_t i = 1; i < catalog->entries.count; ++i)
        EXPECT_LT(catalog->entries[i - 1].keyHash, catalog->entries[i].keyHash);

    const CatalogEntry* save = findCatalogEntry(catalog, hashOf("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->sourceHash, hashOf("Save"));
    EXPECT_STREQ(catalogForm(catalog, save, 5), "Enregistrer");
    for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(save->forms[f], -1);
    EXPECT_NE(findCatalogEntry(catalog, hashOf("Zarn Cloud\x04Open")), nullptr);
    EXPECT_NE(findCatalogEntry(catalog, hashOf("cmd.file.open")), nullptr);
    EXPECT_EQ(findCatalogEntry(catalog, hashOf("Open")), nullptr);
}

TEST_F(CatalogTest, EntryRules) {
    ASSERT_TRUE(loadTestCatalog("ru", R"(
        "dropped": {"source": "dropped", "text": ""},
        "empty forms": {"source": "empty forms", "forms": {"one": "", "other": ""}},
        "not an object": "text",
        "list": [1, 2],
        "both": {"source": "both", "text": "from text", "forms": {"other": "from forms", "few": "few form"}},
        "forms only": {"forms": {"many": "many form"}},
        "no source": {"text": "kept"})"));
    const Catalog* catalog = publishedCatalog();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->entries.count, 3u);
    EXPECT_EQ(findCatalogEntry(catalog, hashOf("dropped")), nullptr);
    EXPECT_EQ(findCatalogEntry(catalog, hashOf("empty forms")), nullptr);
    EXPECT_EQ(findCatalogEntry(catalog, hashOf("not an object")), nullptr);

    const CatalogEntry* both = findCatalogEntry(catalog, hashOf("both"));
    ASSERT_NE(both, nullptr);
    EXPECT_STREQ(catalogForm(catalog, both, 5), "from forms");
    EXPECT_STREQ(catalogForm(catalog, both, 3), "few form");
    EXPECT_EQ(catalogForm(catalog, both, 1), nullptr);

    const CatalogEntry* formsOnly = findCatalogEntry(catalog, hashOf("forms only"));
    ASSERT_NE(formsOnly, nullptr);
    EXPECT_EQ(catalogForm(catalog, formsOnly, 5), nullptr);
    EXPECT_STREQ(catalogForm(catalog, formsOnly, 4), "many form");

    // An absent source counts as the empty text.
    const CatalogEntry* noSource = findCatalogEntry(catalog, hashOf("no source"));
    ASSERT_NE(noSource, nullptr);
    EXPECT_EQ(noSource->sourceHash, kFnvOffsetBasis);
}

TEST_F(CatalogTest, FailedLoadsKeepTheLanguage) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    const Catalog* french = publishedCatalog();
    uint32_t generation = l10nGeneration();

    const char* badTexts[] = {
        "",
        "not json",
        "{\"format\": \"zarn-l10n/1\", \"strings\": {}",
        "{\"format\": \"zarn-l10x/1\", \"strings\": {}}",
        "{\"format\": \"zarn-l10n\", \"strings\": {}}",
        "{\"format\": 1, \"strings\": {}}",
        "{\"strings\": {}}",
        "{\"format\": \"zarn-l10n/1\"}",
        "{\"format\": \"zarn-l10n/1\", \"strings\": []}",
        "[\"format\", \"zarn-l10n/1\"]",
        "\"zarn-l10n/1\"",
    };
    for (const char* text : badTexts) {
        EXPECT_FALSE(loadCatalog("ru", text, std::strlen(text))) << text;
        EXPECT_EQ(currentLocaleIndex(), kLocaleFrFr);
        EXPECT_EQ(publishedCatalog(), french);
        EXPECT_EQ(l10nGeneration(), generation);
    }
    EXPECT_FALSE(loadCatalog("ru", nullptr, 10));
    const char* good = "{\"format\": \"zarn-l10n/1\", \"strings\": {}}";
    EXPECT_FALSE(loadCatalog(nullptr, good, std::strlen(good)));
    EXPECT_FALSE(loadCatalog("", good, std::strlen(good)));
    EXPECT_FALSE(loadCatalog("xx-YY", good, std::strlen(good)));
    EXPECT_FALSE(loadCatalog("en-XA", good, std::strlen(good)));  // pseudo-locales are built in
    EXPECT_FALSE(loadCatalog("qps-cjk", good, std::strlen(good)));
    // The length bounds the text: a prefix of a good file is not a good file.
    EXPECT_FALSE(loadCatalog("ru", good, std::strlen(good) - 1));
    EXPECT_EQ(publishedCatalog(), french);
    EXPECT_EQ(l10nGeneration(), generation);
    EXPECT_TRUE(loadCatalog("ru", good, std::strlen(good)));  // an empty catalogue is a catalogue
    EXPECT_EQ(currentLocaleIndex(), kLocaleRu);
}

TEST_F(CatalogTest, TwoLoadsRetireTheFirst) {
    uint32_t generation = l10nGeneration();
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    const Catalog* first = publishedCatalog();
    const char* saved = trByKey(trKey("Save"), "Save");
    EXPECT_STREQ(saved, "Enregistrer");
    ASSERT_TRUE(loadTestCatalog("ja", R"("Save": {"source": "Save", "text": "保存"})"));
    EXPECT_EQ(l10nGeneration(), generation + 2);
    EXPECT_EQ(retiredCatalogs(), first);
    EXPECT_NE(publishedCatalog(), first);
    EXPECT_STREQ(trByKey(trKey("Save"), "Save"), "保存");
    EXPECT_STREQ(saved, "Enregistrer");  // texts handed out earlier stay valid
}

TEST_F(CatalogTest, LoadingEnglishSelectsBuiltInEnglish) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
    const Catalog* french = publishedCatalog();
    EXPECT_TRUE(loadCatalog("en-US", "garbage", 7));
    EXPECT_TRUE(isEnglishUi());
    EXPECT_EQ(publishedCatalog(), nullptr);
    EXPECT_EQ(retiredCatalogs(), french);
}

TEST_F(CatalogTest, SetBuiltInLocale) {
    struct Case {
        const char* code;
        bool ok;
        uint32_t row;
    } cases[] = {
        {"de-DE", false, kLocaleFrFr}, {"fr-FR", false, kLocaleFrFr}, {"xx", false, kLocaleFrFr},
        {"enx", false, kLocaleFrFr},   {"english", false, kLocaleFrFr}, {"en-GB", true, 0},
        {"en", true, 0},               {"EN_au", true, 0},             {"en-US", true, 0},
        {"en-XA", true, kLocaleEnXa},  {"EN_xa", true, kLocaleEnXa},   {"qps-cjk", true, kLocaleQpsCjk},
        {"", true, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(loadTestCatalog("fr-FR", kFrench));
        const Catalog* french = publishedCatalog();
        uint32_t generation = l10nGeneration();
        EXPECT_EQ(setBuiltInLocale(c.code), c.ok) << c.code;
        EXPECT_EQ(currentLocaleIndex(), c.row) << c.code;
        if (c.ok) {
            EXPECT_EQ(publishedCatalog(), nullptr);
            EXPECT_EQ(retiredCatalogs(), french);
            EXPECT_EQ(l10nGeneration(), generation + 1);
        } else {
            EXPECT_EQ(publishedCatalog(), french);
            EXPECT_EQ(l10nGeneration(), generation);
        }
    }
    EXPECT_TRUE(setBuiltInLocale(nullptr));
    EXPECT_TRUE(isEnglishUi());
}

TEST_F(CatalogTest, ManyEntriesAreAllFound) {
    std::string strings;
    for (int i = 0; i < 3000; ++i) {
        if (i) strings += ",";
        strings += "\"text " + std::to_string(i) + "\": {\"source\": \"text " + std::to_string(i) +
                   "\", \"text\": \"texte " + std::to_string(i) + "\"}";
    }
    ASSERT_TRUE(loadTestCatalog("fr-FR", strings));
    for (int i = 0; i < 3000; ++i) {
        std::string english = "text " + std::to_string(i);
        EXPECT_EQ(trByKey(trKey(english.c_str()), english.c_str()), "texte " + std::to_string(i));
    }
}

}  // namespace
}  // namespace kv
