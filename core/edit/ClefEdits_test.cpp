#include <gtest/gtest.h>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

struct ClefEditsTest : ::testing::Test, EditFixture {
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    uint32_t drums = d.addDrumTrack("Drums", 0);
    uint32_t keys = 0;
    uint32_t audio = 0;

    ClefEditsTest() {
        Track t;
        d.makeKeysTrack(&t, "Piano", 0, 21, 108);
        keys = t.id;
        putRow(&d, kRecordTrack, t);
        d.makeAudioTrack(&t, "Vocals");
        audio = t.id;
        putRow(&d, kRecordTrack, t);
    }
};

TEST_F(ClefEditsTest, SetClefWritesAndReusesTheRow) {
    expectOneStep(*this, "Set Clef", [&] { return e.setClef(keys, 1, 4, 2); });
    ASSERT_EQ(d.clefs.count, 1u);
    const uint32_t id = d.clefs[0].id;
    EXPECT_EQ(d.clefs[0].track, keys);
    EXPECT_EQ(d.clefs[0].staff, 1);
    EXPECT_EQ(d.clefs[0].bar, 4u);
    EXPECT_EQ(d.clefs[0].clef, 2);

    const uint32_t next = d.nextId;
    expectNoStep(*this, kEditDone, [&] { return e.setClef(keys, 1, 4, 2); }, "identical");
    expectOneStep(*this, "Set Clef", [&] { return e.setClef(keys, 1, 4, 3); });
    EXPECT_EQ(d.nextId, next);  // the row's own id again
    ASSERT_EQ(d.clefs.count, 1u);
    EXPECT_EQ(d.clefs[0].id, id);
    EXPECT_EQ(d.clefs[0].clef, 3);

    expectOneStep(*this, "Set Clef", [&] { return e.setClef(guitar, 0, 0, -1); });
    EXPECT_EQ(d.clefs.count, 2u);
}

TEST_F(ClefEditsTest, SetClefRefusals) {
    struct Case {
        const char* label;
        uint32_t track, staff, bar;
        int32_t clef;
    } cases[] = {
        {"staff 1 on strings", guitar, 1, 0, 0}, {"drums", drums, 0, 0, 0},   {"audio", audio, 0, 0, 2},
        {"staff 2", keys, 2, 0, 0},              {"staff 257", keys, 257, 0, 0}, {"missing track", 999, 0, 0, 0},
        {"clef 4", keys, 0, 0, 4},               {"clef -2", keys, 0, 0, -2},  {"clef 258", keys, 0, 0, 258},
        {"bar past the range", keys, 0, 0x100000, 0},
    };
    for (const Case& c : cases)
        expectNoStep(*this, kEditBadArgument, [&] { return e.setClef(c.track, c.staff, c.bar, c.clef); }, c.label);
}

TEST_F(ClefEditsTest, RemoveClef) {
    ASSERT_EQ(e.setClef(keys, 0, 2, 0), kEditDone);
    ASSERT_EQ(e.setClef(keys, 1, 2, 2), kEditDone);
    expectNoStep(*this, kEditDone, [&] { return e.removeClef(keys, 0, 3); }, "no such bar");
    expectNoStep(*this, kEditDone, [&] { return e.removeClef(guitar, 0, 2); }, "no such track");
    expectOneStep(*this, "Remove Clef", [&] { return e.removeClef(keys, 1, 2); });
    ASSERT_EQ(d.clefs.count, 1u);
    EXPECT_EQ(d.clefs[0].staff, 0);
}

TEST_F(ClefEditsTest, AutomaticClefs) {
    ASSERT_EQ(e.setClef(keys, 0, 0, 0), kEditDone);
    ASSERT_EQ(e.setClef(keys, 1, 0, 2), kEditDone);
    ASSERT_EQ(e.setClef(keys, 1, 8, 3), kEditDone);
    ASSERT_EQ(e.setClef(guitar, 0, 3, 1), kEditDone);

    expectNoStep(*this, kEditDone, [&] { return e.automaticClefs(drums, 255); }, "nothing matches");
    expectOneStep(*this, "Automatic Clefs", [&] { return e.automaticClefs(keys, 1); });
    EXPECT_EQ(d.clefs.count, 2u);
    expectOneStep(*this, "Automatic Clefs", [&] { return e.automaticClefs(0, 255); });
    EXPECT_EQ(d.clefs.count, 0u);
}

TEST_F(ClefEditsTest, RefusedClefStepsLeaveNoTrace) {
    ASSERT_EQ(e.setClef(keys, 0, 0, 0), kEditDone);
    expectRefusedStep(*this, [&] { return e.setClef(keys, 0, 0, 2); });
    expectRefusedStep(*this, [&] { return e.removeClef(keys, 0, 0); });
    expectRefusedStep(*this, [&] { return e.automaticClefs(0, 255); });
}

}  // namespace
}  // namespace kv
