#include <gtest/gtest.h>

#include <cstring>

#include "core/edit/StepTesting.h"

namespace kv {
namespace {

using CB = ComponentBit;

struct ChordEditsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip();

    uint64_t addedChord(const char* name = "Am", int64_t tick = 960) {
        uint64_t h = 0;
        EXPECT_EQ(e.addChord(clip, tick, name, &h), kEditDone);
        return h;
    }
};

TEST_F(ChordEditsTest, AddChordMakesOneChordEntity) {
    uint64_t h = 7;
    expectOneStep(*this, "Add Chord", [&] { return e.addChord(clip, 480, "Cmaj7", &h); });
    ASSERT_NE(h, 0u);
    const EntitySnapshot s = get(h);
    EXPECT_EQ(s.mask, CB::kChord | CB::kChordClip);
    EXPECT_EQ(s.chord.start, 480);
    EXPECT_STREQ(s.chord.name, "Cmaj7");
    EXPECT_EQ(s.chord.hasFrets, 0);
    EXPECT_EQ(s.chordClip.clip, int32_t(clip));
    ASSERT_EQ(d.clipById(clip)->chords.count, 1u);

    // No symbol: a chord with an empty name.
    uint64_t none = 0;
    ASSERT_EQ(e.addChord(clip, 0, nullptr, &none), kEditDone);
    EXPECT_STREQ(get(none).chord.name, "");
}

TEST_F(ChordEditsTest, AddChordRefusals) {
    struct Case {
        const char* label;
        uint32_t clip;
        int64_t tick;
    } cases[] = {{"negative tick", clip, -1}, {"missing clip", 9999, 0}, {"clip 0", 0, 0}};
    for (const Case& c : cases) {
        uint64_t h = 5;
        expectNoStep(*this, kEditBadArgument, [&] { return e.addChord(c.clip, c.tick, "C", &h); }, c.label);
        EXPECT_EQ(h, 0u) << c.label;
    }
}

TEST_F(ChordEditsTest, AddChordCutsLongNamesAtACharacterBoundary) {
    // 22 ASCII bytes and a two-byte character: the character does not fit in 23.
    const char* name = "ABCDEFGHIJKLMNOPQRSTUV\xc3\xa9";
    const uint64_t h = addedChord(name);
    EXPECT_STREQ(get(h).chord.name, "ABCDEFGHIJKLMNOPQRSTUV");
}

TEST_F(ChordEditsTest, EditChordReplacesTheComponent) {
    const uint64_t h = addedChord();
    Chord c = get(h).chord;
    expectNoStep(*this, kEditDone, [&] { return e.editChord(h, c); }, "unchanged");

    c.setName("G7");
    c.start = 1920;
    c.hasFrets = 1;
    c.fret = 3;
    for (uint8_t& f : c.frets) f = 0;
    c.frets[0] = 255;
    expectOneStep(*this, "Edit Chord", [&] { return e.editChord(h, c); });
    const EntitySnapshot edited = get(h);
    EXPECT_EQ(std::memcmp(&edited.chord, &c, sizeof c), 0);

    Chord bad = c;
    bad.hasFrets = 2;
    expectNoStep(*this, kEditBadArgument, [&] { return e.editChord(h, bad); }, "invalid");
}

TEST_F(ChordEditsTest, ChordOperationsNeedALiveChord) {
    const uint64_t n = note(clip, 0, 0, 3);
    const uint64_t gone = addedChord();
    ASSERT_EQ(e.deleteChord(gone), kEditDone);
    Chord c{};
    for (uint64_t h : {n, gone, uint64_t(0), uint64_t(12345)}) {
        expectNoStep(*this, kEditNoSuchThing, [&] { return e.editChord(h, c); }, "edit");
        expectNoStep(*this, kEditNoSuchThing, [&] { return e.deleteChord(h); }, "delete");
        expectNoStep(*this, kEditNoSuchThing, [&] { return e.setChordOffset(h, 1, 1); }, "offset");
    }
}

TEST_F(ChordEditsTest, DeleteChord) {
    const uint64_t h = addedChord();
    expectOneStep(*this, "Delete Chord", [&] { return e.deleteChord(h); });
    EXPECT_FALSE(d.entities.isAlive(h));
    EXPECT_EQ(d.clipById(clip)->chords.count, 0u);
}

TEST_F(ChordEditsTest, ChordOffsetIsClampedAndJoinsTheCallersStep) {
    const uint64_t h = addedChord();
    // Alone it makes an unnamed step.
    expectOneStep(*this, "", [&] { return e.setChordOffset(h, 300, -300); });
    EXPECT_EQ(get(h).chord.dx, 127);
    EXPECT_EQ(get(h).chord.dy, -127);
    expectNoStep(*this, kEditDone, [&] { return e.setChordOffset(h, 200, -128); }, "same after clamping");

    e.history.begin("Drag Chords");
    EXPECT_EQ(e.setChordOffset(h, 4, 5), kEditDone);
    e.history.end();
    EXPECT_STREQ(e.history.undoName(), "Drag Chords");
    EXPECT_EQ(get(h).chord.dx, 4);
    EXPECT_EQ(get(h).chord.dy, 5);
}

TEST_F(ChordEditsTest, RefusedStepsLeaveNoTrace) {
    const uint64_t h = addedChord();
    expectRefusedStep(*this, [&] {
        uint64_t out = 0;
        return e.addChord(clip, 0, "D", &out);
    });
    Chord c = get(h).chord;
    c.setName("E");
    expectRefusedStep(*this, [&] { return e.editChord(h, c); });
    expectRefusedStep(*this, [&] { return e.deleteChord(h); });
    EXPECT_TRUE(d.entities.isAlive(h));
}

}  // namespace
}  // namespace kv
