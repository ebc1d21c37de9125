#include "core/net/SongImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/base/Allocator.h"
#include "core/edit/ArrangementOpsTesting.h"
#include "core/model/EntityStore.h"
#include "core/model/Document.h"

namespace kv {
namespace {

std::vector<uint8_t> imageOf(const Document& doc) {
    ByteWriter w;
    w.init(nullptr);
    SongImage::write(doc, &w, SongImage::kKeepAllStates);
    std::vector<uint8_t> out(w.data, w.data + w.count);
    w.free();
    return out;
}

// Reads bytes into a fresh Document; answers whether it was accepted and, when
// it was, the content hash of what was read.
bool readBack(const std::vector<uint8_t>& bytes, uint64_t* hash = nullptr, Allocator* a = nullptr) {
    Document d;
    d.init(a);
    ByteReader r = ByteReader::over(bytes.data(), bytes.size());
    const bool ok = SongImage::read(&r, &d);
    if (ok && hash) *hash = d.contentHash();
    d.free();
    return ok;
}

// A random song, then random edits over it so that it holds deleted entity
// slots, linked clips, automation, takes and the rest.
struct EditedSong {
    WholeSong s;
    explicit EditedSong(uint32_t seed) : s(seed) {
        for (int i = 0; i < 60; ++i) {
            const EditOp& op = kArrangementOps[s.pick(uint32_t(std::size(kArrangementOps)))];
            op.run(s);
        }
    }
};

TEST(SongImage, WriteThenReadRestoresTheContentOfRandomSongs) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        EditedSong song(seed);
        const Document& d = song.s.d;
        const std::vector<uint8_t> image = imageOf(d);
        Document copy;
        copy.init(nullptr);
        ByteReader r = ByteReader::over(image.data(), image.size());
        ASSERT_TRUE(SongImage::read(&r, &copy));
        EXPECT_EQ(copy.contentHash(), d.contentHash());
        EXPECT_EQ(copy.nextId, d.nextId);
        EXPECT_EQ(copy.entities.pool.slotCount(), d.entities.pool.slotCount());
        EXPECT_EQ(copy.media.items.count, d.media.items.count);
        EXPECT_EQ(copy.firstBrokenReference(), nullptr);
        // Handles survive: every live entity of the song is alive in the copy.
        for (uint32_t i = 0; i < d.entities.pool.slotCount(); ++i)
            if (d.entities.pool.alive[i]) {
                const uint64_t h = Handle{i, d.entities.pool.generations[i]}.id();
                ASSERT_TRUE(copy.entities.isAlive(h));
            }
        // The copy writes the very same image.
        EXPECT_EQ(imageOf(copy), image);
        copy.free();
    }
}

TEST(SongImage, AFreshDocumentKeepsOneTempoPointAndOneMeter) {
    Document d;
    d.init(nullptr);
    const std::vector<uint8_t> image = imageOf(d);
    Document copy;
    copy.init(nullptr);
    ByteReader r = ByteReader::over(image.data(), image.size());
    ASSERT_TRUE(SongImage::read(&r, &copy));
    EXPECT_EQ(copy.tempo.points.count, 1u);
    EXPECT_EQ(copy.meters.meters.count, 1u);
    EXPECT_EQ(copy.contentHash(), d.contentHash());
    copy.free();
    d.free();
}

TEST(SongImage, RefusesEveryCutAndAnyTrailingByte) {
    EditedSong song(7);
    const std::vector<uint8_t> image = imageOf(song.s.d);
    // Every cut of the first kilobytes and a spread of cuts over the rest.
    for (size_t cut = 0; cut < image.size(); cut += cut < 1200 ? 1 : 97) {
        std::vector<uint8_t> part(image.begin(), image.begin() + cut);
        ASSERT_FALSE(readBack(part)) << "cut at " << cut;
    }
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    EXPECT_FALSE(readBack(longer));
    EXPECT_TRUE(readBack(image));
}

TEST(SongImage, RefusesOtherVersionsAndMagic) {
    Document d;
    d.init(nullptr);
    const std::vector<uint8_t> image = imageOf(d);
    d.free();
    const struct {
        size_t at;
        uint8_t value;
        const char* why;
    } cases[] = {
        {0, 'X', "magic"}, {4, 14, "version 14"}, {4, 16, "version 16"}, {28, 2, "loop flag 2"},
        {29, 2, "recording-leads flag 2"}, {19, 0x80, "negative loop start"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = image;
        bad[c.at] = c.value;
        EXPECT_FALSE(readBack(bad)) << c.why;
    }
}

// Counts what passes through and remembers the largest single block.
struct WatchedAllocator {
    Allocator allocator;
    uint64_t largest = 0;
    WatchedAllocator() {
        allocator.alloc = [](void* user, uint64_t size, uint64_t alignment) {
            auto* self = static_cast<WatchedAllocator*>(user);
            if (size > self->largest) self->largest = size;
            return defaultAlloc(nullptr, size, alignment);
        };
        allocator.free = [](void*, void* p, uint64_t size) { defaultFree(nullptr, p, size); };
        allocator.user = this;
    }
};

void putU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) { std::memcpy(bytes->data() + at, &value, 4); }

TEST(SongImage, RefusesHugeCountsBeforeReservingForThem) {
    Document d;
    d.init(nullptr);
    const std::vector<uint8_t> image = imageOf(d);
    d.free();
    // Offsets in the image of an empty song: the header is 34 bytes, the
    // media list's count and next id follow, then one count per pool, then
    // the tables' counts.
    const struct {
        size_t at;
        const char* why;
    } cases[] = {
        {34, "media sources"}, {42, "impulse responses"}, {46, "kits"}, {50, "fonts"},
        {54, "plugin instances"}, {58, "captures"}, {62, "tracks"},
    };
    for (const auto& c : cases) {
        for (uint32_t count : {0x7fffffffu, 0xffffffffu, 100000u}) {
            std::vector<uint8_t> bad = image;
            putU32(&bad, c.at, count);
            WatchedAllocator watch;
            EXPECT_FALSE(readBack(bad, nullptr, &watch.allocator)) << c.why;
            EXPECT_LT(watch.largest, 1u << 20) << c.why << ": reserved for a count the bytes cannot hold";
        }
    }
}

TEST(SongImage, RefusesBadEntitySlots) {
    // An empty song's image ends with: the 30 tables, the slot count, the
    // slurs' count. Slot records are written in front of the last 4 bytes.
    Document d;
    d.init(nullptr);
    std::vector<uint8_t> base = imageOf(d);
    d.free();
    const size_t slots = base.size() - 8;
    auto withSlots = [&](uint32_t count, const std::vector<uint8_t>& records) {
        std::vector<uint8_t> out(base.begin(), base.begin() + slots);
        out.resize(out.size() + 4);
        putU32(&out, slots, count);
        out.insert(out.end(), records.begin(), records.end());
        out.insert(out.end(), {0, 0, 0, 0});
        return out;
    };
    auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    EXPECT_TRUE(readBack(withSlots(10, cat({3}, u32(10))))) << "ten never-used slots as one run";
    EXPECT_TRUE(readBack(withSlots(2, cat(cat({2}, u32(3)), cat(u32(5), cat({3}, u32(1))))))) << "a dead slot";
    const struct {
        uint32_t count;
        std::vector<uint8_t> records;
        const char* why;
    } cases[] = {
        {10, cat({3}, u32(11)), "run past the slot count"},
        {10, cat({3}, u32(0)), "empty run"},
        {10, cat({3}, u32(9)), "slots left uncovered"},
        {1, cat({4}, u32(1)), "unknown tag"},
        {1, cat(cat({2}, u32(5)), u32(4)), "highest generation below the generation"},
        {1, cat(cat({1}, u32(0)), u32(0)), "live entity of generation 0"},
        {kMaxEntitySlots + 1, cat({3}, u32(1)), "more slots than a song holds"},
    };
    for (const auto& c : cases) EXPECT_FALSE(readBack(withSlots(c.count, c.records))) << c.why;
}


TEST(SongImage, RefusesALiveEntityFarPastTheSlotsDescribed) {
    // One live note behind a run of four million never-used slots: reading it
    // would reserve every component column up to that slot.
    EditFixture f;
    const uint32_t clip = f.guitarClip();
    f.note(clip, 0, 0, 3);
    std::vector<uint8_t> image = imageOf(f.d);
    // The entity records of this song: the slot count, then one live record
    // (1 + 4 + 4 + 496 bytes), then the slurs' count.
    const size_t live = image.size() - 4 - 505;
    const size_t count = live - 4;
    uint32_t slots;
    std::memcpy(&slots, image.data() + count, 4);
    ASSERT_EQ(slots, 1u);
    EXPECT_TRUE(readBack(image));
    std::vector<uint8_t> sparse(image.begin(), image.begin() + long(live));
    const uint32_t run = 4000000;
    putU32(&sparse, count, run + 1);
    sparse.push_back(3);
    sparse.insert(sparse.end(), {uint8_t(run), uint8_t(run >> 8), uint8_t(run >> 16), uint8_t(run >> 24)});
    sparse.insert(sparse.end(), image.begin() + long(live), image.end());
    WatchedAllocator watch;
    EXPECT_FALSE(readBack(sparse, nullptr, &watch.allocator));
    // The same record behind a short run reads: the note just moves to slot 10.
    std::vector<uint8_t> near(image.begin(), image.begin() + long(live));
    putU32(&near, count, 11);
    near.push_back(3);
    near.insert(near.end(), {10, 0, 0, 0});
    near.insert(near.end(), image.begin() + long(live), image.end());
    EXPECT_TRUE(readBack(near));
}


std::vector<uint8_t> impulseRecord(uint32_t frames, double rate) {
    ByteWriter w;
    w.init(nullptr);
    w.writeU32(7);
    w.writeFixedText("Room", 64);
    w.writeFixedText("Someone", 64);
    w.writeFixedText("0123456789abcdef0123456789abcdef", 33);
    w.writeF64(rate);
    w.writeU32(frames);
    w.writeU8(0);  // origin: the user's
    w.writeU8(1);  // licence: own
    w.writeU8(0);
    w.writeU8(0);  // the samples stay behind
    std::vector<uint8_t> out(w.data, w.data + w.count);
    w.free();
    return out;
}

bool readOne(const std::vector<uint8_t>& bytes, bool (*reader)(ByteReader*, Document*)) {
    Document d;
    d.init(nullptr);
    ByteReader r = ByteReader::over(bytes.data(), bytes.size());
    const bool ok = reader(&r, &d) && r.remaining() == 0;
    d.free();
    return ok;
}

TEST(SongImage, ImpulseResponsesLastAtMostTwoSeconds) {
    EXPECT_TRUE(readOne(impulseRecord(96001, 48000.0), SongImage::readImpulse));
    EXPECT_FALSE(readOne(impulseRecord(96002, 48000.0), SongImage::readImpulse));
    EXPECT_FALSE(readOne(impulseRecord(100, 7999.0), SongImage::readImpulse)) << "rate below 8 kHz";
    EXPECT_FALSE(readOne(impulseRecord(0, 48000.0), SongImage::readImpulse)) << "no frames";
}

PluginRef testPlugin() {
    PluginRef ref{};
    ref.format = 1;
    std::strcpy(ref.id, "0123456789ABCDEF");
    std::strcpy(ref.name, "Echo");
    return ref;
}

TEST(SongImage, LargePluginStatesTravelOnlyWithinTheLimit) {
    Document d;
    d.init(nullptr);
    std::vector<uint8_t> state(2u << 20, 0x5a);
    const uint32_t id = addPluginInstance(&d.plugins, testPlugin(), state.data(), uint32_t(state.size()), nullptr, 0, 0, 3);
    ASSERT_NE(id, 0u);
    ByteWriter w;
    w.init(nullptr);
    SongImage::writePluginInstance(d, 0, &w, 1u << 20);
    EXPECT_LT(w.count, 1024u) << "written without its states";
    // Read into a song that holds the instance: its own states stay.
    Document local;
    local.init(nullptr);
    const uint8_t mine[] = {1, 2, 3};
    ASSERT_EQ(addPluginInstance(&local.plugins, testPlugin(), mine, 3, nullptr, 0, id, 1), id);
    ByteReader r = ByteReader::over(w.data, w.count);
    uint32_t changed = 99;
    ASSERT_TRUE(SongImage::readPluginInstance(&r, &local, &changed));
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(pluginInstanceById(&local.plugins, id)->stateLen, 3u);
    w.clear();
    SongImage::writePluginInstance(d, 0, &w, SongImage::kKeepAllStates);
    EXPECT_GT(w.count, 2u << 20);
    local.free();
    w.free();
    d.free();
}

TEST(SongImage, MediaSourceIdsMustRise) {
    Document d;
    d.init(nullptr);
    ASSERT_NE(MediaSources::addNamed(&d.media, "One", "one.wav"), 0);
    ASSERT_NE(MediaSources::addNamed(&d.media, "Two", "two.wav"), 0);
    std::vector<uint8_t> image = imageOf(d);
    d.free();
    ASSERT_TRUE(readBack(image));
    // The media list starts at byte 34: its count, then the first source's id.
    const size_t second = 34 + 4 + 1132;
    std::vector<uint8_t> falling = image;
    putU32(&falling, 38, 3);
    EXPECT_FALSE(readBack(falling)) << "ids 3 then 2";
    std::vector<uint8_t> stuck = image;
    uint32_t last;
    std::memcpy(&last, image.data() + second, 4);
    putU32(&stuck, second + 1132, last);
    EXPECT_FALSE(readBack(stuck)) << "a next id equal to the last source's";
}

}  // namespace
}  // namespace kv
