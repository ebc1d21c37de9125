#include "core/net/SongMerge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/edit/EditTesting.h"
#include "core/model/Tuning.h"
#include "core/net/Permissions.h"
#include "core/net/SongImage.h"

namespace kv {
namespace {

// Base: a guitar clip with two notes. Mine and theirs start as copies of it.
struct ThreeVersions : EditFixture {
    Document base, theirs;
    uint32_t clip = 0;
    uint64_t a = 0, b = 0;
    ThreeVersions() {
        clip = guitarClip(3840, 0);
        a = note(clip, 0, 0, 3);
        b = note(clip, 480, 1, 5);
        EXPECT_TRUE(SongImage::copySong(d, nullptr, &base));
        EXPECT_TRUE(SongImage::copySong(d, nullptr, &theirs));
        e.history.clear();
    }
    ~ThreeVersions() {
        base.free();
        theirs.free();
    }
    uint8_t merge(MergeResult* r) { return mergeSongVersions(base, d, &theirs, nullptr, r, nullptr); }
};

TEST(SongMerge, MineEqualToBaseWritesNothing) {
    ThreeVersions v;
    const uint64_t hash = v.theirs.contentHash();
    const uint32_t revision = v.theirs.revision;
    MergeResult r;
    ASSERT_EQ(v.merge(&r), kMergeDone);
    EXPECT_EQ(r.rowsWritten + r.entitiesWritten, 0);
    EXPECT_EQ(v.theirs.contentHash(), hash);
    EXPECT_EQ(v.theirs.revision, revision + 1);
    EXPECT_STREQ(r.why, "");
}

TEST(SongMerge, CarriesMineIntoTheirsAndNamesConflicts) {
    {
        ThreeVersions v;
        v.e.setVelocity(v.a, 30);                        // mine
        v.theirs.putEntity(v.b, nullptr, nullptr);       // theirs removed the other note
        MergeResult r;
        ASSERT_EQ(v.merge(&r), kMergeDone) << r.why;
        const StoredClip& c = *v.theirs.clipById(v.clip);
        ASSERT_EQ(c.notes.count, 1u);
        EXPECT_EQ(v.theirs.entities.component<NoteCore>(c.notes[0]).velocity, 30);
    }
    {
        ThreeVersions v;
        v.e.renameTrack(v.d.tracks[0].id, "Mine");
        Track t = *v.theirs.trackById(v.d.tracks[0].id);
        std::strcpy(t.name, "Theirs");
        v.theirs.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
        MergeResult r;
        EXPECT_EQ(v.merge(&r), kMergeFailed);
        EXPECT_EQ(std::string(r.why), "a row both changed (table 1, key " + std::to_string(t.id) + ")");
    }
    {
        ThreeVersions v;
        uint64_t mine = 0;
        v.e.addFrettedNote(v.clip, 960, 240, 2, 2, 90, &mine);
        // Theirs wrote a different note at the same clip, tick and string.
        EntitySnapshot s;
        v.d.entities.get(mine, &s);
        s.stringFret.fret = 4;
        uint64_t h = 0;
        v.theirs.newEntityId(&h);
        v.theirs.putEntity(h, &s, nullptr);
        MergeResult r;
        EXPECT_EQ(v.merge(&r), kMergeFailed);
        EXPECT_STREQ(r.why, "notes written in the same place");
    }
}

TEST(SongMerge, ApplyingAVersionIsOneStepThatValidatorsMayRefuse) {
    ThreeVersions v;
    Document other;
    ASSERT_TRUE(SongImage::copySong(v.d, nullptr, &other));
    const uint64_t now = v.d.contentHash();
    // The other version has a louder first note.
    EntitySnapshot s;
    other.entities.get(v.a, &s);
    s.noteCore.velocity = 120;
    other.putEntity(v.a, &s, nullptr);

    Permissions reader;
    reader.init(kRoleReader);
    v.e.history.validatorA = &reader;
    EXPECT_FALSE(applySongAsStep(&v.d, &v.e.history, other, nullptr, "Take Back"));
    EXPECT_EQ(v.d.contentHash(), now) << "the refused step was rolled back";
    v.e.history.validatorA = nullptr;

    v.e.history.begin("Open");
    EXPECT_FALSE(applySongAsStep(&v.d, &v.e.history, other, nullptr, "Take Back")) << "a step is open";
    v.e.history.end();

    ASSERT_TRUE(applySongAsStep(&v.d, &v.e.history, other, nullptr, "Take Back"));
    EXPECT_EQ(v.e.history.undoStack.count, 1u);
    EXPECT_STREQ(v.e.history.undoName(), "Take Back");
    const StoredClip& c = *v.d.clipById(v.clip);
    EXPECT_EQ(v.d.entities.component<NoteCore>(c.notes[0]).velocity, 120);
    ASSERT_TRUE(v.e.history.undo(&v.d));
    EXPECT_EQ(v.d.contentHash(), now);
    other.free();
}

TEST(SongMerge, ARowWaitsForTheNotesItCannotHoldToGo) {
    // Base and theirs: a seventh string with a note on it. Mine: both gone.
    // The six-string row fits theirs only once that note is deleted.
    ThreeVersions v;
    const uint32_t track = v.d.tracks[0].id;
    Tuning seven{7, {64, 59, 55, 50, 45, 40, 35}}, six{6, {64, 59, 55, 50, 45, 40}};
    ASSERT_EQ(v.e.setTuning(track, seven), kEditDone);
    const uint64_t low = v.note(v.clip, 960, 6, 2);
    v.base.free();
    v.theirs.free();
    ASSERT_TRUE(SongImage::copySong(v.d, nullptr, &v.base));
    ASSERT_TRUE(SongImage::copySong(v.d, nullptr, &v.theirs));
    v.d.putEntity(low, nullptr, nullptr);
    ASSERT_EQ(v.e.setTuning(track, six), kEditDone);
    MergeResult r;
    ASSERT_EQ(v.merge(&r), kMergeDone) << r.why;
    EXPECT_EQ(v.theirs.trackById(track)->count, 6);
    EXPECT_EQ(v.theirs.clipById(v.clip)->notes.count, 2u);
    EXPECT_EQ(v.theirs.firstBrokenReference(), nullptr);
}

TEST(SongMerge, SlurredNotesOfOnePlaceKeepTheirSlur) {
    // Two notes share a tick and a string and are slurred; mine makes both
    // louder. The slur must land on two notes again, not on one twice.
    ThreeVersions v;
    const uint64_t twin = v.note(v.clip, 0, 0, 3);
    const Slur slur{v.d.takeNextId(), v.clip, v.a, twin, 0, 0, {}};
    ASSERT_TRUE(v.d.isSlurValid(slur));
    v.d.put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    v.base.free();
    v.theirs.free();
    ASSERT_TRUE(SongImage::copySong(v.d, nullptr, &v.base));
    ASSERT_TRUE(SongImage::copySong(v.d, nullptr, &v.theirs));
    for (uint64_t h : {v.a, twin}) {
        EntitySnapshot s;
        v.d.entities.get(h, &s);
        s.noteCore.velocity = 20;
        v.d.putEntity(h, &s, nullptr);
    }
    v.d.put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    Slur changed = slur;
    changed.placement = 1;
    v.d.put(kRecordSlur, slur.id, &changed, nullptr, nullptr, UINT32_MAX);
    MergeResult r;
    ASSERT_EQ(v.merge(&r), kMergeDone) << r.why;
    const Slur* merged = v.theirs.slurById(slur.id);
    ASSERT_NE(merged, nullptr);
    EXPECT_TRUE(v.theirs.isSlurValid(*merged));
    EXPECT_EQ(merged->placement, 1);
    EXPECT_EQ(v.theirs.entities.component<NoteCore>(merged->from).velocity, 20);
    EXPECT_EQ(v.theirs.entities.component<NoteCore>(merged->to).velocity, 20);
}

}  // namespace
}  // namespace kv
