#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"

// The batch operations against their definition: the same puts made one
// after another. Two songs are built alike; one takes the batch, the other
// the single puts; everything either reports and stores must agree.

namespace kv {
namespace {

struct Twin {
    TestDocument doc;
    uint32_t clips[3] = {};
    uint32_t autoClip = 0, lane = 0;

    void build() {
        Document& d = doc.d;
        const uint32_t track = d.addStringTrack("Gtr", 0);
        const uint32_t voice = d.addVoice(track);
        for (uint32_t& c : clips) {
            c = d.addClip(track, 7680);
            d.addPlacement(voice, c, 0);
        }
        AutomationLane l{d.takeNextId(), track, kTargetVolume, 0, 0, 0, 0};
        putRow(&d, kRecordAutomationLane, l);
        lane = l.id;
        autoClip = d.newAutomation(lane, 0, 3840);
    }
    uint32_t revisionsOf() const {
        uint32_t sum = doc.d.revision;
        for (const StoredClip& c : doc.d.contents) sum = sum * 31 + c.revision;
        for (const StoredAutoClip& c : doc.d.autoContents) sum = sum * 31 + c.revision;
        for (const StoredLane& l : doc.d.lanes) sum = sum * 31 + l.revision;
        return sum;
    }
};

// A random note, chord or point of one of the twin's clips.
EntitySnapshot randomEntity(const Twin& t, std::mt19937& rng) {
    EntitySnapshot s;
    s.clear();
    switch (rng() % 4) {
        case 0:
            s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
            s.chord.start = int64_t(rng() % 8) * 480;
            s.chord.setName("Am");
            s.chordClip.clip = int32_t(t.clips[rng() % 3]);
            break;
        case 1:
            s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
            s.automationPoint.tick = int64_t(rng() % 8) * 480;
            s.automationPoint.value = 64;
            s.pointClip.clip = int32_t(t.autoClip);
            break;
        default:
            s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
            s.noteCore = NoteCore{int64_t(rng() % 8) * 480, 240, uint8_t(1 + rng() % 127), 0, 0, {}};
            s.noteClip.clip = int32_t(t.clips[rng() % 3]);
            s.stringFret.string = uint8_t(rng() % 6);
            s.stringFret.fret = int8_t(rng() % 12);
            break;
    }
    return s;
}

// Both twins' clips list the same notes in the same order.
void expectSameNoteLists(const Twin& batch, const Twin& single) {
    for (uint32_t c = 0; c < 3; ++c) {
        const StoredClip* a = batch.doc.d.clipById(batch.clips[c]);
        const StoredClip* b = single.doc.d.clipById(single.clips[c]);
        ASSERT_EQ(a->notes.count, b->notes.count);
        EXPECT_EQ(std::memcmp(a->notes.data, b->notes.data, sizeof(uint64_t) * a->notes.count), 0) << c;
    }
}

TEST(DocumentBatches, EntitiesLikeOnePutAfterAnother) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Twin batch, single;
        batch.build();
        single.build();
        std::vector<uint64_t> live;
        for (int round = 0; round < 6; ++round) {
            // Some entities already alive (changed, or moved to another list), some new.
            std::vector<uint64_t> ids;
            std::vector<EntitySnapshot> next;
            const bool deleting = round % 3 == 2 && !live.empty();
            const uint32_t n = 1 + rng() % 60;
            std::vector<uint64_t> fresh(n), same(n);
            batch.doc->newEntityIds(fresh.data(), n);
            single.doc->newEntityIds(same.data(), n);
            ASSERT_EQ(fresh, same);
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t id = 0;
                if (!live.empty() && rng() % 2) {
                    id = live[rng() % live.size()];
                    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
                    // An entity keeps its kind: notes stay notes and so on.
                    EntitySnapshot was;
                    batch.doc->entities.get(id, &was);
                    EntitySnapshot s;
                    do s = randomEntity(batch, rng);
                    while ((s.mask & 0x7FFFF) != (was.mask & 0x7FFFF));
                    next.push_back(s);
                } else if (!deleting) {
                    id = fresh[i];
                    live.push_back(id);
                    next.push_back(randomEntity(batch, rng));
                } else {
                    continue;
                }
                ids.push_back(id);
            }
            const uint32_t k = uint32_t(ids.size());
            std::vector<EntitySnapshot> prevBatch(k), prevSingle(k);
            std::vector<uint8_t> existedBatch(k), existedSingle(k);
            const uint32_t answered =
                batch.doc->putEntities(ids.data(), deleting ? nullptr : next.data(), k, prevBatch.data(), existedBatch.data());
            uint32_t existed = 0;
            for (uint32_t i = 0; i < k; ++i) {
                existedSingle[i] = single.doc->putEntity(ids[i], deleting ? nullptr : &next[i], &prevSingle[i]);
                existed += existedSingle[i];
            }
            EXPECT_EQ(answered, existed);
            EXPECT_EQ(existedBatch, existedSingle);
            // An empty batch has no buffers to compare (memcmp takes no null).
            if (k) {
                EXPECT_EQ(std::memcmp(prevBatch.data(), prevSingle.data(), sizeof(EntitySnapshot) * k), 0);
            }
            EXPECT_EQ(batch.doc->contentHash(), single.doc->contentHash());
            EXPECT_EQ(batch.revisionsOf(), single.revisionsOf());
            if (deleting)
                for (uint64_t id : ids) live.erase(std::find(live.begin(), live.end(), id));
        }
    }
}

// A batch big enough to be ordered by buckets rather than by comparison,
// with many notes on one start and string (ties settled by slot), new
// entities and moved ones in one batch.
TEST(DocumentBatches, ABigBatchLikeOnePutAfterAnother) {
    std::mt19937 rng(11);
    Twin batch, single;
    batch.build();
    single.build();
    constexpr uint32_t kOld = 3000, kNew = 6000;
    std::vector<uint64_t> ids(kOld + kNew), same(kOld + kNew);
    batch.doc->newEntityIds(ids.data(), kOld + kNew);
    single.doc->newEntityIds(same.data(), kOld + kNew);
    ASSERT_EQ(ids, same);
    auto note = [&](uint32_t clip) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        // Few distinct starts, some far apart: wide keys and many ties.
        s.noteCore = NoteCore{rng() % 4 ? int64_t(rng() % 16) * 480 : int64_t(rng() % 1000000) * 7, 240, 100, 0, 0, {}};
        s.noteClip.clip = int32_t(batch.clips[clip]);
        s.stringFret.string = uint8_t(rng() % 6);
        s.stringFret.fret = int8_t(rng() % 12);
        return s;
    };
    std::vector<EntitySnapshot> first;
    for (uint32_t i = 0; i < kOld; ++i) first.push_back(note(rng() % 3));
    batch.doc->putEntities(ids.data(), first.data(), kOld, nullptr, nullptr);
    for (uint32_t i = 0; i < kOld; ++i) single.doc->putEntity(ids[i], &first[i], nullptr);
    ASSERT_EQ(batch.doc->contentHash(), single.doc->contentHash());
    // The second batch: the new ones in a shuffled order of slots, and every
    // old one moved to another start or clip.
    std::vector<uint64_t> order(ids.begin(), ids.end());
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<EntitySnapshot> next;
    for (size_t i = 0; i < order.size(); ++i) next.push_back(note(rng() % 3));
    const uint32_t n = uint32_t(order.size());
    std::vector<EntitySnapshot> prevBatch(n), prevSingle(n);
    EXPECT_EQ(batch.doc->putEntities(order.data(), next.data(), n, prevBatch.data(), nullptr), kOld);
    for (uint32_t i = 0; i < n; ++i) single.doc->putEntity(order[i], &next[i], &prevSingle[i]);
    EXPECT_EQ(std::memcmp(prevBatch.data(), prevSingle.data(), sizeof(EntitySnapshot) * n), 0);
    EXPECT_EQ(batch.doc->contentHash(), single.doc->contentHash());
    EXPECT_EQ(batch.revisionsOf(), single.revisionsOf());
    expectSameNoteLists(batch, single);
}

// Changes that keep an entity's place in its list (a note's velocity, a
// chord's name, a point's value) raise the same revisions as a move does.
TEST(DocumentBatches, ChangesInPlaceLikeABatch) {
    std::mt19937 rng(21);
    Twin batch, single;
    batch.build();
    single.build();
    constexpr uint32_t n = 200;
    std::vector<uint64_t> ids(n), same(n);
    batch.doc->newEntityIds(ids.data(), n);
    single.doc->newEntityIds(same.data(), n);
    std::vector<EntitySnapshot> first;
    for (uint32_t i = 0; i < n; ++i) first.push_back(randomEntity(batch, rng));
    batch.doc->putEntities(ids.data(), first.data(), n, nullptr, nullptr);
    single.doc->putEntities(ids.data(), first.data(), n, nullptr, nullptr);
    std::vector<EntitySnapshot> next = first;
    for (EntitySnapshot& s : next) {
        s.noteCore.velocity = uint8_t(1 + rng() % 127);
        s.chord.setName("Dm");
        s.automationPoint.value = 10;
        if (rng() % 4 == 0) s.noteCore.start += 480;  // some move after all
    }
    std::vector<EntitySnapshot> prevBatch(n), prevSingle(n);
    batch.doc->putEntities(ids.data(), next.data(), n, prevBatch.data(), nullptr);
    for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(single.doc->putEntity(ids[i], &next[i], &prevSingle[i]));
    EXPECT_EQ(std::memcmp(prevBatch.data(), prevSingle.data(), sizeof(EntitySnapshot) * n), 0);
    EXPECT_EQ(batch.doc->contentHash(), single.doc->contentHash());
    EXPECT_EQ(batch.revisionsOf(), single.revisionsOf());
    expectSameNoteLists(batch, single);
}

Marker markerRow(uint32_t id, int64_t tick) {
    Marker m{};
    m.id = id;
    m.tick = tick;
    Marker::setName(m, "M");
    return m;
}

TEST(DocumentBatches, RowsLikeOnePutAfterAnother) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Twin batch, single;
        batch.build();
        single.build();
        // New markers at random ticks, sorted into place; new playlists appended.
        std::vector<Marker> markers;
        std::vector<Playlist> playlists;
        const uint32_t n = 2 + rng() % 200;
        uint32_t lastId = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t id = lastId = batch.doc->takeNextId();
            ASSERT_EQ(single.doc->takeNextId(), id);
            if (rng() % 3) {
                markers.push_back(markerRow(id, int64_t(rng() % 50) * 480));
            } else {
                Playlist p{};
                p.id = id;
                std::strcpy(p.name, "P");
                playlists.push_back(p);
            }
        }
        for (int twice = 0; twice < 2; ++twice) {
            batch.doc->putRows(kRecordMarker, markers.data(), uint32_t(markers.size()), nullptr, nullptr);
            batch.doc->putRows(kRecordPlaylist, playlists.data(), uint32_t(playlists.size()), nullptr, nullptr);
            for (const Marker& m : markers) putRow(&single.doc.d, kRecordMarker, m);
            for (const Playlist& p : playlists) putRow(&single.doc.d, kRecordPlaylist, p);
            // The second time every key exists: rows replaced in their places.
            for (Marker& m : markers) m.tick = int64_t(rng() % 50) * 480;
        }
        EXPECT_EQ(batch.doc->contentHash(), single.doc->contentHash());
        EXPECT_EQ(batch.revisionsOf(), single.revisionsOf());
        if (!playlists.empty()) {
            batch.doc->playlistOn = single.doc->playlistOn = playlists[0].id;
        }

        // Deleting a random half of them, some keys twice and some unknown.
        for (uint32_t kind : {uint32_t(kRecordMarker), uint32_t(kRecordPlaylist)}) {
            std::vector<uint32_t> keys;
            if (kind == kRecordMarker)
                for (const Marker& m : markers) keys.push_back(m.id);
            else
                for (const Playlist& p : playlists) keys.push_back(p.id);
            std::shuffle(keys.begin(), keys.end(), rng);
            keys.resize(keys.size() / 2);
            if (!keys.empty()) keys.push_back(keys[0]);
            // An unknown key far off, or one amid the batch's own.
            keys.push_back(seed % 2 ? 999999 : lastId + 1);
            const uint32_t k = uint32_t(keys.size());
            const uint32_t size = recordSize(kind);
            std::vector<unsigned char> oldBatch(size * k, 0xEE), oldSingle(size * k, 0xEE);
            std::vector<int32_t> atBatch(k, 7), atSingle(k, 7);
            const uint32_t existed = batch.doc->deleteRows(kind, keys.data(), k, oldBatch.data(), atBatch.data());
            uint32_t want = 0;
            for (uint32_t i = 0; i < k; ++i)
                want += single.doc->put(kind, keys[i], nullptr, oldSingle.data() + size * i, &atSingle[i], 0);
            EXPECT_EQ(existed, want);
            EXPECT_EQ(atBatch, atSingle);
            EXPECT_EQ(oldBatch, oldSingle);
            EXPECT_EQ(batch.doc->contentHash(), single.doc->contentHash());
            EXPECT_EQ(batch.revisionsOf(), single.revisionsOf());
            EXPECT_EQ(batch.doc->playlistOn, single.doc->playlistOn);
            // The key index answers for every row that is left.
            TableView t;
            ASSERT_TRUE(tableView(batch.doc.d, kind, &t));
            for (uint32_t i = 0; i < t.count; ++i)
                EXPECT_EQ(batch.doc->find(kind, rowKey(t.data + uint64_t(i) * t.stride), nullptr), int32_t(i));
        }
    }
}

// Batches big enough to be ordered by buckets: markers at ticks far apart
// and close together, merged into a table that has some already.
TEST(DocumentBatches, ABigBatchOfMarkersLikeOnePutAfterAnother) {
    std::mt19937 rng(4);
    Twin batch, single;
    batch.build();
    single.build();
    for (uint32_t n : {1000u, 9000u}) {
        std::vector<Marker> markers;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t id = batch.doc->takeNextId();
            ASSERT_EQ(single.doc->takeNextId(), id);
            const int64_t tick = rng() % 2 ? int64_t(rng() % 64) * 480 : int64_t(rng()) * 1000003;
            markers.push_back(markerRow(id, tick));
        }
        std::shuffle(markers.begin(), markers.end(), rng);
        batch.doc->putRows(kRecordMarker, markers.data(), n, nullptr, nullptr);
        for (const Marker& m : markers) putRow(&single.doc.d, kRecordMarker, m);
        ASSERT_EQ(batch.doc->markers.count, single.doc->markers.count);
        EXPECT_EQ(std::memcmp(batch.doc->markers.data, single.doc->markers.data,
                              sizeof(Marker) * batch.doc->markers.count),
                  0);
    }
    // Deleting most of them by keys close together, in a shuffled order.
    std::vector<uint32_t> keys;
    for (const Marker& m : batch.doc->markers)
        if (rng() % 8) keys.push_back(m.id);
    std::shuffle(keys.begin(), keys.end(), rng);
    const uint32_t k = uint32_t(keys.size());
    std::vector<int32_t> atBatch(k), atSingle(k);
    batch.doc->deleteRows(kRecordMarker, keys.data(), k, nullptr, atBatch.data());
    for (uint32_t i = 0; i < k; ++i) single.doc->put(kRecordMarker, keys[i], nullptr, nullptr, &atSingle[i], 0);
    EXPECT_EQ(atBatch, atSingle);
    EXPECT_EQ(batch.doc->contentHash(), single.doc->contentHash());
    EXPECT_EQ(batch.revisionsOf(), single.revisionsOf());
}

// Clips, lanes and automation clips keep their own upkeep when they go many at once.
TEST(DocumentBatches, DeletingClipsAndAutomationKeepsTheirUpkeep) {
    Twin batch, single;
    batch.build();
    single.build();
    for (Twin* t : {&batch, &single}) {
        std::vector<uint32_t> placements;
        for (const Placement& p : t->doc->placements) placements.push_back(p.id);
        t->doc->deleteRows(kRecordPlacement, placements.data(), uint32_t(placements.size()), nullptr, nullptr);
    }
    const uint32_t clips[] = {batch.clips[2], batch.clips[0]};
    batch.doc->deleteRows(kRecordClipContent, clips, 2, nullptr, nullptr);
    for (uint32_t c : clips) single.doc->put(kRecordClipContent, c, nullptr, nullptr, nullptr, 0);
    std::vector<uint32_t> autoPlacements;
    for (const AutoPlacement& p : batch.doc->autoPlacements) autoPlacements.push_back(p.id);
    batch.doc->deleteRows(kRecordAutoPlacement, autoPlacements.data(), uint32_t(autoPlacements.size()), nullptr,
                          nullptr);
    for (uint32_t id : autoPlacements) single.doc->put(kRecordAutoPlacement, id, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(batch.doc->contentHash(), single.doc->contentHash());
    EXPECT_EQ(batch.revisionsOf(), single.revisionsOf());
    EXPECT_EQ(batch.doc->contents.count, 1u);
}

using DocumentBatchesDeathTest = ::testing::Test;

TEST_F(DocumentBatchesDeathTest, StructuralMisuseStaysFatal) {
    Twin t;
    t.build();
    const uint32_t noteClip = t.clips[1];
    putFrettedNote(&t.doc.d, noteClip, 0, 0, 3);
    const uint32_t clips[] = {t.clips[0], noteClip};
    EXPECT_DEATH(t.doc->deleteRows(kRecordClipContent, clips, 2, nullptr, nullptr),
                 "contents\\[i\\]\\.notes\\.count == 0");
    const uint32_t lanes[] = {t.lane, 12345};
    EXPECT_DEATH(t.doc->deleteRows(kRecordAutomationLane, lanes, 2, nullptr, nullptr), "c\\.laneId != key");
}

}  // namespace
}  // namespace kv
