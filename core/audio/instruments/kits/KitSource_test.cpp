#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/audio/instruments/kits/KitLoad.h"

namespace kv {
namespace {

TEST(KitPath, NormalisesLikeTheExamples) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/./b/../c", "a/c"},
        {"C:\\Kits\\x\\..\\y.sfz", "C:/Kits/y.sfz"},
        {"../x/../../y", "../../y"},
        {"a//b///c/", "a/b/c"},
        {"..", ".."},
        {"", ""},
    };
    for (const Case& c : cases) {
        char path[1100];
        std::strcpy(path, c.in);
        normalizeKitPath(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

TEST(KitPath, LongSegmentsAreDroppedAndLaterOnesTried) {
    char path[2100];
    std::string s = "a/" + std::string(1030, 'x') + "/b";
    std::strcpy(path, s.c_str());
    normalizeKitPath(path);
    EXPECT_STREQ(path, "a/b");
}

TEST(KitSource, FolderIsStoredWithoutTrailingSeparators) {
    KitFolderRoot root;
    setKitFolder(&root, "C:\\Kits\\");
    EXPECT_STREQ(root.path, "C:\\Kits");
    setKitFolder(&root, "/");
    EXPECT_STREQ(root.path, "/");
    setKitFolder(&root, "");
    EXPECT_STREQ(root.path, ".");
    setKitFolder(&root, nullptr);
    EXPECT_STREQ(root.path, ".");
}

TEST(KitSource, FolderRefusesNamesThatClimbOut) {
    KitFolderRoot root;
    setKitFolder(&root, "/tmp");
    KitSource source;
    kitFolderSource(&root, &source);
    Array<uint8_t> bytes;
    bytes.init(nullptr);
    EXPECT_FALSE(source.read(source.user, "../etc/passwd", &bytes));
    EXPECT_EQ(bytes.count, 0u);
    bytes.free();
}

TEST(KitMics, StemsGuessedFromNames) {
    struct Case {
        const char* name;
        bool found;
        int group, stem;
        float pan;
    } cases[] = {
        {"Kick Sub", true, 0, 1, 0},      {"BD", true, 0, 0, 0},          {"Snare Under", true, 1, 3, 0},
        {"Floor Tom 2", true, 2, 8, 0},   {"Tom 3", true, 2, 7, 0},       {"Rack Tom", true, 2, 5, 0},
        {"China", true, 4, 11, 0},        {"Room Far", true, 7, 15, 0},   {"Ambience", true, 7, 14, 0},
        {"Shaker", true, 5, 12, 0},       {"Tambourine", true, 7, 14, 0}, {"Left Tom", true, 2, 7, 0},
        {"Overhead L", true, 6, 13, -1},  {"OH Left", true, 6, 13, -1},   {"OverheadR", true, 6, 13, 1},
        {"overheadr", true, 6, 13, 0},    {"Room-R", true, 7, 14, 1},     {"OHR", true, 6, 13, 1},
        {"oh_left", true, 6, 13, -1},     {"overheadl", true, 6, 13, 0},  {"Vocal", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t group = 99, stem = 99;
        float pan = 5;
        ASSERT_EQ(stemOfMicName(c.name, &group, &stem, &pan), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_EQ(group, c.group) << c.name;
        EXPECT_EQ(stem, c.stem) << c.name;
        EXPECT_EQ(pan, c.pan) << c.name;
    }
}

TEST(KitLoadState, TableReplacesTheFirstEntryWhenFull) {
    const int32_t before = kitLoadStateRevision();
    setKitLoadState("", 1);
    setKitLoadState("state-x", 0);
    EXPECT_EQ(kitLoadStateRevision(), before);
    char name[32];
    for (int i = 0; i < 64; ++i) {
        std::snprintf(name, sizeof name, "state-%d", i);
        setKitLoadState(name, 1);
    }
    EXPECT_EQ(kitLoadState("state-0"), 1);
    setKitLoadState("state-0", 1);  // unchanged: no revision
    const int32_t full = kitLoadStateRevision();
    setKitLoadState("state-64", 2);
    EXPECT_EQ(kitLoadStateRevision(), full + 1);
    EXPECT_EQ(kitLoadState("state-64"), 2);
    EXPECT_EQ(kitLoadState("state-0"), 0);
    EXPECT_EQ(kitLoadState(nullptr), 0);
}

}  // namespace
}  // namespace kv

#include "core/io/zip/ZipWriter.h"

namespace kv {
namespace {

TEST(KitSource, CompressedEntriesReadButDoNotStream) {
    ZipWriter w{};
    w.initMemory(nullptr, 1 << 12, 0);
    const std::string body(3000, 'x');
    w.add("Dir/Stored.wav", body.data(), body.size(), true);
    w.add("Dir/Packed.wav", body.data(), body.size(), false);
    w.finish();
    uint64_t length = 0;
    uint8_t* bytes = w.takeBytes(&length);
    const std::string path = "/tmp/zarn-kitsource-" + std::to_string(::getpid()) + ".zip";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes, 1, length, f);
    std::fclose(f);
    freeSized(defaultAllocator(), bytes);
    w.free();
    KitZipRoot root;
    ASSERT_TRUE(openKitZip(&root, path.c_str(), nullptr));
    KitSource source;
    kitZipSource(&root, &source);
    Array<uint8_t> data;
    data.init(nullptr);
    ASSERT_TRUE(source.read(source.user, "dir/packed.wav", &data));  // letters compared without case
    EXPECT_EQ(data.count, 3000u);
    char where[1024];
    uint64_t offset = 0, size = 0;
    EXPECT_FALSE(source.stat(source.user, "Dir/Packed.wav", where, sizeof where, &offset, &size));
    ASSERT_TRUE(source.stat(source.user, "Dir/Stored.wav", where, sizeof where, &offset, &size));
    EXPECT_STREQ(where, path.c_str());
    EXPECT_EQ(size, 3000u);
    // The window holds the entry's own bytes.
    FILE* in = std::fopen(path.c_str(), "rb");
    std::fseek(in, long(offset), SEEK_SET);
    std::string window(3000, 0);
    ASSERT_EQ(std::fread(window.data(), 1, 3000, in), 3000u);
    std::fclose(in);
    EXPECT_EQ(window, body);
    EXPECT_FALSE(source.read(source.user, "Dir/None.wav", &data));
    data.free();
    closeKitZip(&root);
    closeKitZip(&root);  // a closed root is left alone
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kv
