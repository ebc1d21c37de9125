#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/model/Document.h"
#include "core/model/LaneTargets.h"

namespace kv {
namespace {

const EntitySnapshot* ptr(const EntitySnapshot& s) { return &s; }

struct Song {
    Document d;
    uint32_t guitar = 0, clip = 0, emptyClip = 0;

    Song() {
        d.init(nullptr);
        guitar = d.addStringTrack("Gtr", 0);  // E4 B3 G3 D3 A2 E2
        clip = d.addClip(guitar, 3840);
        emptyClip = d.addClip(guitar, 960);
    }
    ~Song() { d.free(); }

    EntitySnapshot note(int64_t start, uint8_t string, int8_t fret) const {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.start = start;
        s.noteCore.length = 240;
        s.noteCore.velocity = 100;
        s.noteClip.clip = int32_t(clip);
        s.stringFret.string = string;
        s.stringFret.fret = fret;
        return s;
    }

    uint64_t add(const EntitySnapshot& s) {
        uint64_t h;
        d.newEntityId(&h);
        EXPECT_FALSE(d.putEntity(h, &s, nullptr));
        return h;
    }

    std::vector<uint64_t> notes() const {
        const StoredClip* c = d.clipById(clip);
        return std::vector<uint64_t>(c->notes.begin(), c->notes.end());
    }

    uint8_t pitchOf(uint64_t h) const {
        EntitySnapshot s;
        d.entities.get(h, &s);
        return s.noteCore.pitch;
    }
};

TEST(EntityPut, NotesSortByStartStringThenSlot) {
    Song song;
    uint64_t late = song.add(song.note(960, 0, 0));
    uint64_t second = song.add(song.note(0, 2, 0));
    uint64_t first = song.add(song.note(0, 1, 0));
    uint64_t sameA = song.add(song.note(480, 3, 0));
    uint64_t sameB = song.add(song.note(480, 3, 2));
    EXPECT_EQ(song.notes(), (std::vector<uint64_t>{first, second, sameA, sameB, late}));
    // Moving a note re-sorts it.
    EntitySnapshot moved = song.note(0, 0, 0);
    EXPECT_TRUE(song.d.putEntity(late, &moved, nullptr));
    EXPECT_EQ(song.notes(), (std::vector<uint64_t>{late, first, second, sameA, sameB}));
}

TEST(EntityPut, PitchComesFromStringAndFret) {
    Song song;
    EntitySnapshot n = song.note(0, 1, 3);  // B3 + 3
    n.noteCore.pitch = 5;                    // ignored: derived from the position
    uint64_t h = song.add(n);
    EXPECT_EQ(song.pitchOf(h), 62);
    EXPECT_EQ(song.d.pitchAt(song.clip, 1, 3), 62);
    // A fret past maxFret still sounds, but a person cannot pick it.
    EXPECT_TRUE(isRecordValid(song.d, song.note(0, 0, 30)));
    EXPECT_EQ(song.d.pitchAt(song.clip, 0, 30), 94);
    EXPECT_EQ(song.d.playablePitch(song.clip, 0, 30), -1);
    EXPECT_EQ(song.d.playablePitch(song.clip, 0, 24), 88);
    EXPECT_EQ(song.d.pitchAt(song.clip, 6, 0), -1);  // no seventh string
    EXPECT_EQ(song.d.pitchAt(9999, 0, 0), -1);
}

TEST(EntityPut, DeletingANoteCounts) {
    Song song;
    uint64_t h = song.add(song.note(0, 0, 0));
    uint32_t clipRevision = song.d.clipById(song.clip)->revision;
    uint32_t revision = song.d.revision;
    EntitySnapshot prev;
    EXPECT_TRUE(song.d.putEntity(h, nullptr, &prev));
    EXPECT_EQ(prev.noteCore.start, 0);
    EXPECT_EQ(prev.mask & ComponentBit::kNoteCore, ComponentBit::kNoteCore);
    EXPECT_TRUE(song.notes().empty());
    EXPECT_EQ(song.d.clipById(song.clip)->revision, clipRevision + 1);
    EXPECT_EQ(song.d.revision, revision + 1);
    EXPECT_FALSE(song.d.entities.isAlive(h));
    // Not alive any more: nothing to delete, the revision still counts.
    EXPECT_FALSE(song.d.putEntity(h, nullptr, &prev));
    EXPECT_EQ(prev.mask, 0u);
    EXPECT_EQ(song.d.revision, revision + 2);
}

TEST(EntityPut, NewEntityIdComesAliveUnderThatHandle) {
    Song song;
    uint64_t h;
    song.d.newEntityId(&h);
    EXPECT_FALSE(song.d.entities.isAlive(h));
    EntitySnapshot prev;
    std::memset(&prev, 0x77, sizeof prev);
    EXPECT_FALSE(song.d.putEntity(h, ptr(song.note(0, 0, 0)), &prev));
    EXPECT_TRUE(song.d.entities.isAlive(h));
    EXPECT_EQ(prev.mask, 0u);
    EXPECT_EQ(prev.noteCore.start, 0);
}

TEST(EntityPut, RetuningRefreshesPitchesAndClipRevisions) {
    Song song;
    uint64_t h = song.add(song.note(0, 5, 2));  // E2 + 2 = 42
    uint32_t full = song.d.clipById(song.clip)->revision;
    uint32_t empty = song.d.clipById(song.emptyClip)->revision;
    Track t = *song.d.trackById(song.guitar);
    t.tuning[5] = 38;  // drop D
    song.d.put(kRecordTrack, t.id, &t, nullptr, nullptr, 0);
    EXPECT_EQ(song.pitchOf(h), 40);
    EXPECT_EQ(song.d.clipById(song.clip)->revision, full + 1);
    EXPECT_EQ(song.d.clipById(song.emptyClip)->revision, empty + 1);
    // A tuning under which a note would leave 0..127 is refused.
    uint64_t top = song.add(song.note(0, 0, 63));  // E4 + 63 = 127
    EXPECT_EQ(song.pitchOf(top), 127);
    Track high = t;
    high.tuning[0] = 40;
    EXPECT_TRUE(isTrackRowValid(song.d, high));
    high.tuning[0] = 64;
    high.capo = 1;  // 128: past the last note
    EXPECT_FALSE(isTrackRowValid(song.d, high));
    Track fewer = t;
    fewer.count = 5;  // the note on string 5 would be lost
    EXPECT_FALSE(isTrackRowValid(song.d, fewer));
}

TEST(EntityPut, ChordsAndPointsKeepTheirLists) {
    Song song;
    auto chord = [&song](int64_t start) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
        s.chord.start = start;
        s.chord.setName("Am");
        s.chordClip.clip = int32_t(song.clip);
        return s;
    };
    uint64_t c2 = song.add(chord(1920));
    uint64_t c1 = song.add(chord(0));
    const StoredClip* clip = song.d.clipById(song.clip);
    ASSERT_EQ(clip->chords.count, 2u);
    EXPECT_EQ(clip->chords[0], c1);
    EXPECT_EQ(clip->chords[1], c2);

    AutomationLane lane{song.d.takeNextId(), song.guitar, kTargetVolume, 0, 0, 0, 0};
    song.d.put(kRecordAutomationLane, lane.id, &lane, nullptr, nullptr, UINT32_MAX);
    uint32_t autoClip = song.d.newAutomation(lane.id, 0, 3840);
    auto point = [autoClip](int64_t tick, int32_t value) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
        s.automationPoint.tick = tick;
        s.automationPoint.value = value;
        s.automationPoint.shape = 1;
        s.pointClip.clip = int32_t(autoClip);
        return s;
    };
    uint32_t laneRevision = song.d.laneById(lane.id)->revision;
    uint64_t p2 = song.add(point(960, 100));
    uint64_t p1 = song.add(point(0, 20));
    const StoredAutoClip* ac = song.d.automationClipById(autoClip);
    ASSERT_EQ(ac->points.count, 2u);
    EXPECT_EQ(ac->points[0], p1);
    EXPECT_EQ(ac->points[1], p2);
    EXPECT_EQ(ac->revision, 2u);
    EXPECT_EQ(song.d.laneById(lane.id)->revision, laneRevision + 2);
    EXPECT_FALSE(isRecordValid(song.d, point(0, 128)));  // volume is 0..127
}

using EntityPutDeathTest = ::testing::Test;

TEST_F(EntityPutDeathTest, BrokenRulesAreFatal) {
    Song song;
    song.add(song.note(0, 0, 0));
    EXPECT_DEATH(song.d.put(kRecordClipContent, song.clip, nullptr, nullptr, nullptr, 0),
                 "assertion failed: contents\\[i\\]\\.notes\\.count == 0\n");
    uint32_t bass = song.d.addStringTrack("Bass", 3);
    ClipContent moved;
    song.d.get(kRecordClipContent, song.clip, &moved);
    moved.trackId = bass;
    EXPECT_DEATH(song.d.put(kRecordClipContent, song.clip, &moved, nullptr, nullptr, 0),
                 "assertion failed: contents\\[i\\]\\.trackId == r\\.trackId \\|\\| contents\\[i\\]\\.notes\\.count == 0\n");
    EntitySnapshot bad = song.note(0, 0, 0);
    bad.noteCore.velocity = 0;
    uint64_t h;
    song.d.newEntityId(&h);
    EXPECT_DEATH(song.d.putEntity(h, &bad, nullptr), "assertion failed: isRecordValid\\(\\*next\\)\n");

    AutomationLane lane{song.d.takeNextId(), song.guitar, kTargetVolume, 0, 0, 0, 0};
    song.d.put(kRecordAutomationLane, lane.id, &lane, nullptr, nullptr, UINT32_MAX);
    uint32_t autoClip = song.d.newAutomation(lane.id, 0, 3840);
    EntitySnapshot p;
    p.clear();
    p.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
    p.pointClip.clip = int32_t(autoClip);
    song.add(p);
    EXPECT_DEATH(song.d.put(kRecordAutoContent, autoClip, nullptr, nullptr, nullptr, 0),
                 "assertion failed: autoContents\\[i\\]\\.points\\.count == 0\n");
}

TEST_F(EntityPutDeathTest, AHandleFromOutsideNeverGrowsTheStoreFar) {
    Song song;
    uint32_t slotsBefore = song.d.entities.pool.slotCount();
    AllocatorStats before = defaultAllocatorStats();
    // Slot 0xFFFFFFF0 would ask for billions of slots in every column.
    uint64_t far = (uint64_t(1) << 32) | 0xFFFFFFF0u;
    EXPECT_DEATH(song.d.putEntity(far, ptr(song.note(0, 0, 0)), nullptr),
                 "assertion failed: Handle::of\\(id\\)\\.index < kMaxEntitySlots\n");
    // Deleting a handle that is not alive allocates nothing at all.
    EXPECT_FALSE(song.d.putEntity(far, nullptr, nullptr));
    EXPECT_EQ(song.d.entities.pool.slotCount(), slotsBefore);
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, before.bytesInUse);
    // A handle past the local slots but within the limit comes to life.
    uint64_t remote = (uint64_t(3) << 32) | 5000u;
    EXPECT_FALSE(song.d.putEntity(remote, ptr(song.note(0, 0, 0)), nullptr));
    EXPECT_TRUE(song.d.entities.isAlive(remote));
}

}  // namespace
}  // namespace kv
