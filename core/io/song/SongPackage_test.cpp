#include "core/io/song/SongPackage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

struct Package {
    SongPackage p;
    Package() { p.init(nullptr); }
    ~Package() { p.clear(); }
    SongPackage* operator->() { return &p; }
};

TEST(SongPackage, InitIsEmptyWithZeroView) {
    Package p;
    EXPECT_EQ(p->entries.count, 0u);
    EXPECT_FALSE(p->hasView);
    EXPECT_EQ(p->droppedCount, 0u);
    EXPECT_EQ(p->formatVersion, 0u);
    EXPECT_EQ(p->baseFolder, nullptr);
    ViewState zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&p->view, &zero, sizeof zero), 0);
}

TEST(SongPackage, PutKeepsACopyAndFindsByExactName) {
    Package p;
    char bytes[] = "threads";
    ASSERT_TRUE(p->put("assistant/threads.json", bytes, 7));
    bytes[0] = 'X';
    const PackageEntry* e = p->find("assistant/threads.json");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e->data), e->length), "threads");
    EXPECT_EQ(p->find("Assistant/threads.json"), nullptr);
    EXPECT_EQ(p->find("assistant/threads"), nullptr);
    EXPECT_EQ(p->find(nullptr), nullptr);
}

TEST(SongPackage, PuttingANameAgainReplacesTheDataInPlace) {
    Package p;
    ASSERT_TRUE(p->put("a.json", "1", 1));
    ASSERT_TRUE(p->put("b.json", "2", 1));
    uint64_t before = defaultAllocatorStats().liveBlocks;
    ASSERT_TRUE(p->put("a.json", "three", 5));
    // The old block was given back: the same number of blocks is alive.
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, before);
    ASSERT_EQ(p->entries.count, 2u);
    EXPECT_STREQ(p->entries[0].name, "a.json");
    EXPECT_EQ(p->entries[0].length, 5u);
    EXPECT_EQ(std::memcmp(p->entries[0].data, "three", 5), 0);
    EXPECT_STREQ(p->entries[1].name, "b.json");
}

TEST(SongPackage, EmptyDataIsAnEntryOfLengthZero) {
    Package p;
    ASSERT_TRUE(p->put("empty.bin", nullptr, 0));
    const PackageEntry* e = p->find("empty.bin");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->length, 0u);
    EXPECT_NE(e->data, nullptr);
}

TEST(SongPackage, NamesAreZeroFilledAndBoundedAt255Bytes) {
    Package p;
    std::string longest(251, 'n');
    longest += ".bin";  // 255 bytes
    ASSERT_TRUE(p->put(longest.c_str(), "x", 1));
    const PackageEntry& e = p->entries[0];
    EXPECT_EQ(std::strlen(e.name), 255u);
    EXPECT_EQ(e.name[255], 0);
    EXPECT_FALSE(p->put((longest + "x").c_str(), "x", 1));
    ASSERT_TRUE(p->put("short", "y", 1));
    for (uint32_t i = 5; i < kPackageNameBytes; ++i) ASSERT_EQ(p->entries[1].name[i], 0) << i;
    EXPECT_EQ(p->entries.count, 2u);
}

TEST(SongPackage, NamesThatCouldLeaveTheSongsFolderAreRefused) {
    Package p;
    const char* bad[] = {"", "../song.json", "a/../../b", "/etc/passwd", "C:/x", "a\\b", "a//b", "./a", "a/./b",
                         "bad\x01name"};
    for (const char* name : bad) EXPECT_FALSE(p->put(name, "x", 1)) << name;
    EXPECT_FALSE(p->put(nullptr, "x", 1));
    EXPECT_EQ(p->entries.count, 0u);
}

TEST(SongPackage, ClearFreesEveryEntryAndTakesNewOnes) {
    uint64_t before = defaultAllocatorStats().liveBlocks;
    {
        Package p;
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(p->put(("e" + std::to_string(i)).c_str(), "abc", 3));
        p->droppedCount = 3;
        p->hasView = true;
        p->clear();
        EXPECT_EQ(p->entries.count, 0u);
        EXPECT_EQ(p->entries.capacity, 0u);
        EXPECT_EQ(p->droppedCount, 3u);
        EXPECT_TRUE(p->hasView);
        ASSERT_TRUE(p->put("again.json", "{}", 2));
        EXPECT_EQ(p->entries.count, 1u);
    }
    EXPECT_EQ(defaultAllocatorStats().liveBlocks, before);
}

TEST(SongPackage, WriterNames) {
    struct Case {
        const char* name;
        bool writer;
    } cases[] = {
        {"format.json", true},       {"song.json", true},           {"view.json", true},
        {"thumbnail.png", true},     {"controls.json", true},       {"impulses/1.f32", true},
        {"captures/2.nam", true},    {"fonts/3.glyphs", true},      {"sheets/4.pdf", true},
        {"plugins/5.state", true},   {"takes/abc.wav", true},       {"takes/", true},
        {"layout.json", false},      {"assistant/threads.json", false}, {"song.json.bak", false},
        {"Song.json", false},        {"takes", false},              {"export.json", false},
        {"references/index.json", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWriterEntryName(c.name), c.writer) << c.name;
    EXPECT_FALSE(isWriterEntryName(nullptr));
}

TEST(SongPackage, StoredTakesAreThoseMarkedWithAnIdAndUsedByAClip) {
    TestDocument doc;
    EXPECT_EQ(countStoredTakes(doc.d), 0);
    int32_t a = MediaSources::addNamed(&doc->media, "a", "a.wav");
    int32_t b = MediaSources::addNamed(&doc->media, "b", "b.wav");
    int32_t c = MediaSources::addNamed(&doc->media, "c", "c.wav");
    int32_t d = MediaSources::addNamed(&doc->media, "d", "d.wav");
    auto mark = [&](int32_t id, const char* take, bool kept) {
        MediaSource* s = MediaSources::byId(&doc->media, id);
        std::snprintf(s->take, sizeof s->take, "%s", take);
        s->keptInSong = kept;
    };
    mark(a, "11111111-1111-4111-8111-111111111111", true);
    mark(b, "22222222-2222-4222-8222-222222222222", false);  // not to be stored
    mark(c, "", true);                                        // no take id
    mark(d, "44444444-4444-4444-8444-444444444444", true);   // unused
    EXPECT_EQ(countStoredTakes(doc.d), 0);  // no clip contents yet

    uint32_t track = doc->addStringTrack("Gtr", 0);
    uint32_t clips[3] = {doc->addClip(track, 960), doc->addClip(track, 960), doc->addClip(track, 960)};
    int32_t sources[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        StoredClip& clip = doc->contents[uint32_t(doc->find(kRecordClipContent, clips[i], nullptr))];
        clip.source = uint32_t(sources[i]);
    }
    // Two clips of the same take count it once.
    uint32_t again = doc->addClip(track, 480);
    doc->contents[uint32_t(doc->find(kRecordClipContent, again, nullptr))].source = uint32_t(a);
    EXPECT_EQ(countStoredTakes(doc.d), 1);
}

}  // namespace
}  // namespace kv
