#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/edit/EditQueries.h"
#include "core/edit/StepTesting.h"

namespace kv {
namespace {

struct KeysEditsTest : ::testing::Test, EditFixture {
    uint32_t track = 0, clip = 0;
    KeysEditsTest() {
        Track t;
        d.makeKeysTrack(&t, "Piano", 0, 36, 96);
        d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
        track = t.id;
        const uint32_t voice = d.addVoice(track);
        clip = d.addClip(track, 3840);
        d.addPlacement(voice, clip, 0);
    }
    uint64_t keysNote(uint32_t on, int64_t start, uint32_t pitch, std::vector<uint32_t> graces = {}) {
        EntitySnapshot s;
        std::memset(&s, 0, sizeof s);
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore.start = start;
        s.noteCore.length = 240;
        s.noteCore.velocity = 100;
        s.noteCore.pitch = uint8_t(pitch);
        s.noteClip.clip = int32_t(on);
        if (!graces.empty()) {
            s.mask |= ComponentBit::kGraces;
            s.graces.count = uint8_t(graces.size());
            for (size_t i = 0; i < graces.size(); ++i)
                s.graces.notes[i] = GraceNote{-120, 60, 0, uint8_t(graces[i]), 80, 0};
        }
        uint64_t id = 0;
        d.newEntityId(&id);
        d.putEntity(id, &s, nullptr);
        return id;
    }
    const Track& row() const { return *d.trackById(track); }
    uint32_t stringClip() {
        const uint32_t guitar = d.addStringTrack("Guitar", 0);
        const uint32_t c = d.addClip(guitar, 3840);
        d.addPlacement(d.addVoice(guitar), c, 0);
        return c;
    }
};

TEST_F(KeysEditsTest, NoteRangeCoversGracesAndUnplacedClips) {
    uint32_t low = 0, high = 0;
    EXPECT_FALSE(keysNoteRange(d, track, &low, &high));
    keysNote(clip, 0, 60, {40});
    const uint32_t loose = d.addClip(track, 960);  // no placement shows it
    keysNote(loose, 0, 90);
    ASSERT_TRUE(keysNoteRange(d, track, &low, &high));
    EXPECT_EQ(low, 40u);
    EXPECT_EQ(high, 90u);
}

TEST_F(KeysEditsTest, FitRangeToNotesInWholeOctaves) {
    expectNoStep(*this, kEditDone, [&] { return e.fitKeysRangeToNotes(track); });
    keysNote(clip, 0, 50);
    keysNote(clip, 240, 73);
    expectOneStep(*this, "Keys Range", [&] { return e.fitKeysRangeToNotes(track); });
    EXPECT_EQ(row().rangeLow, 48);
    EXPECT_EQ(row().rangeHigh, 83);
    keysNote(clip, 480, 121);
    ASSERT_EQ(e.fitKeysRangeToNotes(track), kEditDone);
    EXPECT_EQ(row().rangeHigh, 127);
    const uint32_t guitar = d.addStringTrack("G", 0);
    expectNoStep(*this, kEditBadArgument, [&] { return e.fitKeysRangeToNotes(guitar); });
}

TEST_F(KeysEditsTest, SetKeysRangeKeepsEveryNoteInside) {
    keysNote(clip, 0, 60);
    expectOneStep(*this, "Keys Range", [&] { return e.setKeysRange(track, 48, 72); });
    expectNoStep(*this, kEditDone, [&] { return e.setKeysRange(track, 48, 72); });
    expectNoStep(*this, kEditRefused, [&] { return e.setKeysRange(track, 61, 72); });
    expectNoStep(*this, kEditRefused, [&] { return e.setKeysRange(track, 40, 59); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setKeysRange(track, 70, 60); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setKeysRange(track, 0, 128); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setKeysRange(999, 0, 100); });
}

TEST_F(KeysEditsTest, AddKeysNoteWidensTheRange) {
    uint64_t note = 0;
    expectOneStep(*this, "Add Note", [&] { return e.addKeysNote(clip, 480, 240, 20, 90, &note); });
    EXPECT_EQ(row().rangeLow, 20);
    EXPECT_EQ(row().rangeHigh, 96);
    EntitySnapshot s = get(note);
    EXPECT_EQ(s.mask, ComponentBit::kNoteCore | ComponentBit::kNoteClip);
    EXPECT_EQ(s.noteCore.pitch, 20);
    EXPECT_EQ(s.noteCore.velocity, 90);

    const uint32_t guitar = stringClip();
    struct Case {
        uint32_t clip;
        int64_t start, length;
        uint8_t pitch;
        int32_t velocity;
    };
    const Case cases[] = {{999, 0, 240, 60, 90},  {clip, -1, 240, 60, 90}, {clip, 0, 0, 60, 90},
                          {clip, 0, 240, 128, 90}, {clip, 0, 240, 60, 0},   {clip, 0, 240, 60, 128},
                          {guitar, 0, 240, 60, 90}};
    for (const Case& c : cases) {
        uint64_t out = 5;
        expectNoStep(*this, kEditBadArgument,
                     [&] { return e.addKeysNote(c.clip, c.start, c.length, c.pitch, c.velocity, &out); });
        EXPECT_EQ(out, 0u);
    }
}

TEST_F(KeysEditsTest, SetPitchMovesGraceNotesAlong) {
    const uint64_t n = keysNote(clip, 0, 60, {58, 72});
    expectOneStep(*this, "Change Pitch", [&] { return e.setPitch(n, 100); });
    EntitySnapshot s = get(n);
    EXPECT_EQ(s.noteCore.pitch, 100);
    ASSERT_EQ(s.graces.count, 2);
    EXPECT_EQ(s.graces.notes[0].fret, 98);
    EXPECT_EQ(s.graces.notes[1].fret, 112);
    EXPECT_EQ(row().rangeHigh, 100);
    // 112 + 20 leaves the keyboard: that grace note goes.
    ASSERT_EQ(e.setPitch(n, 120), kEditDone);
    s = get(n);
    ASSERT_EQ(s.graces.count, 1);
    EXPECT_EQ(s.graces.notes[0].fret, 118);

    expectNoStep(*this, kEditDone, [&] { return e.setPitch(n, 120); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPitch(n, 128); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPitch(0, 60); });
    const uint64_t fretted = note(stringClip(), 0, 1, 3);
    expectNoStep(*this, kEditNoSuchThing, [&] { return e.setPitch(fretted, 60); });
}

TEST_F(KeysEditsTest, RowsAndHands) {
    expectOneStep(*this, "Collapse Keys", [&] { return e.setKeysRows(track, kTrackCollapsed); });
    expectOneStep(*this, "Keys Rows", [&] { return e.setKeysRows(track, kTrackCollapsed | kTrackHideUnusedRows); });
    expectNoStep(*this, kEditDone, [&] { return e.setKeysRows(track, kTrackCollapsed | kTrackHideUnusedRows); });
    expectOneStep(*this, "Collapse Keys", [&] { return e.setKeysRows(track, 0); });
    expectOneStep(*this, "Hands", [&] { return e.setHands(track, 3); });
    EXPECT_EQ(row().leftHand, 3);
    expectNoStep(*this, kEditBadArgument, [&] { return e.setHands(track, 16); });
    const uint32_t guitar = d.addStringTrack("G", 0);
    expectNoStep(*this, kEditBadArgument, [&] { return e.setHands(guitar, 1); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setKeysRows(guitar, 1); });
}

TEST_F(KeysEditsTest, RefusedStepsRollBack) {
    const uint64_t n = keysNote(clip, 0, 60);
    expectRefusedStep(*this, [&] { return e.addKeysNote(clip, 0, 240, 10, 90, nullptr); });
    expectRefusedStep(*this, [&] { return e.setPitch(n, 110); });
    expectRefusedStep(*this, [&] { return e.setKeysRange(track, 0, 127); });
}

TEST_F(KeysEditsTest, RandomEditsUndoAndRedoWhole) {
    std::vector<uint64_t> notes;
    expectRandomEditsRoundTrip(*this, 4, 300, [&](std::mt19937& rng) {
        uint64_t out = 0;
        const uint64_t n = notes.empty() ? 0 : notes[rng() % notes.size()];
        switch (rng() % 6) {
            case 0: e.addKeysNote(clip, int64_t(rng() % 16) * 240, 240, uint8_t(rng() % 128), 80, &out); break;
            case 1: e.setPitch(n, rng() % 130); break;
            case 2: e.setKeysRange(track, uint8_t(rng() % 60), uint8_t(60 + rng() % 70)); break;
            case 3: e.fitKeysRangeToNotes(track); break;
            case 4: e.setKeysRows(track, uint8_t(rng() % 4)); break;
            default: e.setHands(track, uint8_t(rng() % 17)); break;
        }
        if (out) notes.push_back(out);
    });
}

}  // namespace
}  // namespace kv
