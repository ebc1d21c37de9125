#include "core/app/SoundLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

bool install(const std::string& json, const char* folder) {
    return addInstalledSound(json.data(), json.size(), folder);
}

TEST(SoundLibrary, IdsAreCheckedLikeTheRule) {
    struct Case {
        std::string id;
        bool ok;
    } cases[] = {{std::string(48, 'a'), false}, {std::string(47, 'a'), true}, {"a b", false},
                 {".ab", false},                {"a.b-c_1", true},            {"", false}};
    clearInstalledSounds();
    for (const Case& c : cases)
        EXPECT_EQ(install("{\"id\":\"" + c.id + "\",\"kind\":\"kit\"}", "/s"), c.ok) << c.id;
}

TEST(SoundLibrary, CatalogueFiltersPlatformsAndFormats) {
    setSoundLibraryPlatform("windows");
    const std::string json =
        "{\"sounds\":[{\"id\":\"a\",\"kind\":\"kit\",\"platform\":\"mac\"},{\"id\":\"b\",\"kind\":\"model\"},"
        "{\"id\":\"c\",\"kind\":\"kit\",\"format\":3},{\"id\":\"d\",\"kind\":\"guitar\",\"platform\":\"windows\","
        "\"archive\":{\"url\":\"https://x/d.zip\",\"sha256\":\"ab\",\"size\":1234}},{\"id\":\"e\",\"kind\":\"drone\"},7]}";
    SoundLibraryList list{};
    list.items.init(nullptr);
    ASSERT_TRUE(readSoundLibraryIndex(json.data(), json.size(), &list));
    ASSERT_EQ(list.items.count, 2u);
    EXPECT_STREQ(list.items[0].id, "b");
    EXPECT_STREQ(list.items[0].name, "b");
    EXPECT_EQ(list.items[1].kind, 2);
    EXPECT_TRUE(list.items[1].guitar);
    EXPECT_EQ(list.items[1].archiveSize, 1234u);
    Array<char> out;
    out.init(nullptr);
    SoundLibraryItem::toJson(list.items[1], &out);
    EXPECT_STREQ(out.data,
                 "{\"id\": \"d\", \"kind\": \"guitar\", \"name\": \"d\", \"version\": \"\", \"licence\": {\"id\": \"\", "
                 "\"credit\": \"\", \"url\": \"\"}, \"archive\": {\"url\": \"https://x/d.zip\", \"sha256\": \"ab\", "
                 "\"size\": 1234}, \"installedSize\": 0, \"entry\": \"\", \"guitar\": true}");
    out.free();
    list.items.free();
    EXPECT_FALSE(readSoundLibraryIndex("{\"sound\":[]}", 13, &list));
    setSoundLibraryPlatform(nullptr);

    // A newer format or kind is still read when the caller asks for it.
    Arena arena;
    arena.init(nullptr, 4096);
    const char* newer = "{\"id\":\"n\",\"kind\":\"cabinet\",\"format\":300}";
    SoundLibraryItem item;
    bool isNewer = false;
    ASSERT_TRUE(parseSoundLibraryItem(jsonParse(newer, std::strlen(newer), &arena), &item, &isNewer));
    EXPECT_TRUE(isNewer);
    EXPECT_EQ(item.kind, 1);
    EXPECT_EQ(item.format, 255);
    arena.freeAll();
}

TEST(SoundLibrary, InstalledSoundsResolveToFiles) {
    clearInstalledSounds();
    ASSERT_TRUE(install("{\"id\":\"studio\",\"kind\":\"kit\",\"file\":\"kit.zip\",\"entry\":\"Studio\"}", "/lib/s1//"));
    ASSERT_TRUE(install("{\"id\":\"loose\",\"kind\":\"instrument\",\"entry\":\"Loose\",\"amped\":true}", "/lib/s2"));
    ASSERT_TRUE(install("{\"id\":\"amp\",\"kind\":\"model\",\"entry\":\"amp.onnx\"}", "/lib/m"));
    ASSERT_TRUE(install("{\"id\":\"loose\",\"kind\":\"instrument\",\"entry\":\"Loose\",\"amped\":true}", "/lib/s2"));
    EXPECT_EQ(soundLibraryCount(), 3u);
    char path[256], entry[64];
    bool inFile = false;
    ASSERT_TRUE(soundLibraryFilePath("sound:studio", path, sizeof path, entry, sizeof entry, &inFile));
    EXPECT_STREQ(path, "/lib/s1/kit.zip");
    EXPECT_STREQ(entry, "Studio");
    EXPECT_TRUE(inFile);
    ASSERT_TRUE(soundLibraryFilePath("sound:loose", path, sizeof path, entry, sizeof entry, &inFile));
    EXPECT_STREQ(path, "/lib/s2/files/Loose");
    EXPECT_FALSE(inFile);
    EXPECT_FALSE(soundLibraryFilePath("sound:amp", path, sizeof path, entry, sizeof entry, &inFile));
    EXPECT_TRUE(isAmpedSoundLibraryInstrument("sound:loose"));
    EXPECT_FALSE(isAmpedSoundLibraryInstrument("sound:studio"));
    ASSERT_TRUE(soundModelPath("amp", path, sizeof path));
    EXPECT_STREQ(path, "/lib/m/files/amp.onnx");
    EXPECT_FALSE(soundModelPath("studio", path, sizeof path));
    EXPECT_EQ(soundLibraryId("studio", path, sizeof path), 12u);
    EXPECT_STREQ(path, "sound:studio");
    for (int i = 0; i < 300; ++i) install("{\"id\":\"x" + std::to_string(i) + "\",\"kind\":\"kit\"}", "/f");
    EXPECT_EQ(soundLibraryCount(), kInstalledSoundsMax);
    EXPECT_FALSE(install("{\"id\":\"one-more\",\"kind\":\"kit\"}", "/f"));
    clearInstalledSounds();
}

}  // namespace
}  // namespace kv
