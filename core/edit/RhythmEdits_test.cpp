#include <gtest/gtest.h>

#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

struct RhythmEditsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip(7680);

    uint32_t rhythm(int64_t start, int64_t length, uint32_t count = 3, uint32_t normal = 2, uint32_t value = 3,
                    uint32_t in = 0) {
        uint32_t id = 0;
        EXPECT_EQ(e.setRhythm(in ? in : clip, start, length, count, normal, value, &id), kEditDone);
        return id;
    }
    std::vector<uint32_t> tupletIds() const {
        std::vector<uint32_t> ids;
        for (const Tuplet& t : d.tuplets) ids.push_back(t.id);
        return ids;
    }
};

TEST_F(RhythmEditsTest, SetRhythmWritesTheRow) {
    uint32_t id = 0;
    expectOneStep(*this, "Set Rhythm", [&] { return e.setRhythm(clip, 960, 960, 3, 2, 3, &id); });
    const Tuplet* t = d.tupletById(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->clip, clip);
    EXPECT_EQ(t->start, 960);
    EXPECT_EQ(t->length, 960);
    EXPECT_EQ(t->count, 3);
    EXPECT_EQ(t->normal, 2);
    EXPECT_EQ(t->value, 3);
}

TEST_F(RhythmEditsTest, SetRhythmReplacesEveryOverlappingTupletInOneStep) {
    const uint32_t a = rhythm(0, 960);
    const uint32_t b = rhythm(960, 960, 5, 4, 4);
    const uint32_t after = rhythm(1920, 960);  // begins where the new one ends
    const uint32_t elsewhere = rhythm(0, 960, 3, 2, 3, guitarClip());
    uint32_t id = 0;
    expectOneStep(*this, "Set Rhythm", [&] { return e.setRhythm(clip, 480, 1440, 7, 4, 4, &id); });
    EXPECT_EQ(tupletIds(), (std::vector<uint32_t>{after, elsewhere, id}));
    EXPECT_EQ(d.tupletById(a), nullptr);
    EXPECT_EQ(d.tupletById(b), nullptr);
}

TEST_F(RhythmEditsTest, SetRhythmRefusalsStillUseAnId) {
    struct Case {
        const char* label;
        uint32_t clip;
        int64_t start, length;
        uint32_t count, normal, value;
    } cases[] = {
        {"missing clip", 999, 0, 960, 3, 2, 3},  {"negative start", clip, -1, 960, 3, 2, 3},
        {"start at the end", clip, 7680, 960, 3, 2, 3}, {"length 0", clip, 0, 0, 3, 2, 3},
        {"shorter than count", clip, 0, 2, 3, 2, 3}, {"count 1", clip, 0, 960, 1, 1, 3},
        {"count 17", clip, 0, 960, 17, 2, 3},    {"count 258", clip, 0, 960, 258, 2, 3},
        {"normal 0", clip, 0, 960, 3, 0, 3},     {"value 7", clip, 0, 960, 3, 2, 7},
        {"value 1", clip, 0, 960, 3, 2, 1},
    };
    for (const Case& c : cases) {
        const uint32_t next = d.nextId;
        uint32_t id = 5;
        expectNoStep(*this, kEditBadArgument,
                     [&] { return e.setRhythm(c.clip, c.start, c.length, c.count, c.normal, c.value, &id); },
                     c.label);
        EXPECT_EQ(id, 0u) << c.label;
        EXPECT_EQ(d.nextId, next + 1) << c.label;
    }
}

TEST_F(RhythmEditsTest, AutomaticRhythmDeletesOverlappingTuplets) {
    rhythm(0, 960);
    rhythm(1920, 960);
    expectNoStep(*this, kEditDone, [&] { return e.automaticRhythm(clip, 960, 960); }, "gap between");
    expectNoStep(*this, kEditDone, [&] { return e.automaticRhythm(999, 0, 7680); }, "missing clip");
    expectOneStep(*this, "Automatic Rhythm", [&] { return e.automaticRhythm(clip, 900, 1100); });
    EXPECT_EQ(d.tuplets.count, 0u);
}

TEST_F(RhythmEditsTest, QuantizeTripletGrid) {
    const uint32_t t = rhythm(0, 960);
    const uint64_t early = note(clip, 350, 0, 1, 200);
    const uint64_t late = note(clip, 900, 1, 1, 500);
    const uint64_t onGrid = note(clip, 320, 2, 1, 320);
    const uint64_t outside = note(clip, 960, 3, 1, 100);
    expectOneStep(*this, "Quantize Notes to the Rhythm", [&] { return e.quantizeToRhythm(t); });
    EXPECT_EQ(get(early).noteCore.start, 320);
    EXPECT_EQ(get(early).noteCore.length, 320);
    EXPECT_EQ(get(late).noteCore.start, 640);
    EXPECT_EQ(get(late).noteCore.length, 760);  // keeps its end at 1400
    EXPECT_EQ(get(onGrid).noteCore.start, 320);
    EXPECT_EQ(get(onGrid).noteCore.length, 320);
    EXPECT_EQ(get(outside).noteCore.start, 960);

    // Already on the grid: nothing changes, no step.
    expectNoStep(*this, kEditDone, [&] { return e.quantizeToRhythm(t); }, "again");
}

TEST_F(RhythmEditsTest, QuantizeRoundsGridPointsAndKeepsNotesAtLeastOneSlotLong) {
    // Five in the time of 1000 ticks from tick 100: grid points 100, 300, 500, 700, 900.
    const uint32_t t = rhythm(100, 1000, 5, 4, 4);
    const uint64_t tiny = note(clip, 310, 0, 1, 10);    // to 300, one slot long
    const uint64_t half = note(clip, 200, 1, 1, 50);    // a half slot rounds up to 300
    const uint64_t last = note(clip, 1090, 2, 1, 5);    // the last start slot is 900, ends at 1100
    expectOneStep(*this, nullptr, [&] { return e.quantizeToRhythm(t); });
    EXPECT_EQ(get(tiny).noteCore.start, 300);
    EXPECT_EQ(get(tiny).noteCore.length, 200);
    EXPECT_EQ(get(half).noteCore.start, 300);
    EXPECT_EQ(get(half).noteCore.length, 200);
    EXPECT_EQ(get(last).noteCore.start, 900);
    EXPECT_EQ(get(last).noteCore.length, 200);
}

TEST_F(RhythmEditsTest, QuantizeOfAHugeTupletDoesNotOverflow) {
    Tuplet big{};
    big.id = d.takeNextId();
    big.clip = clip;
    big.start = 0;
    big.length = INT64_MAX;
    big.count = 3;
    big.normal = 2;
    big.value = 3;
    putRow(&d, kRecordTuplet, big);
    const uint64_t h = note(clip, 480, 0, 1, 240);
    ASSERT_EQ(e.quantizeToRhythm(big.id), kEditDone);
    EXPECT_EQ(get(h).noteCore.start, 0);  // the nearest of three points INT64_MAX / 3 apart
    EXPECT_EQ(get(h).noteCore.length, INT64_MAX / 3);
}

TEST_F(RhythmEditsTest, QuantizeRefusals) {
    expectNoStep(*this, kEditBadArgument, [&] { return e.quantizeToRhythm(12345); }, "no tuplet");
    const uint32_t t = rhythm(0, 960);
    // A row whose clip went away (written past the edits).
    Tuplet orphan = *d.tupletById(t);
    orphan.id = d.takeNextId();
    orphan.clip = 4242;
    putRow(&d, kRecordTuplet, orphan);
    expectNoStep(*this, kEditBadArgument, [&] { return e.quantizeToRhythm(orphan.id); }, "no clip");
}

TEST_F(RhythmEditsTest, RefusedRhythmStepsLeaveNoTrace) {
    const uint32_t t = rhythm(0, 960);
    note(clip, 350, 0, 1, 200);
    uint32_t id = 0;
    expectRefusedStep(*this, [&] { return e.setRhythm(clip, 0, 1920, 3, 2, 2, &id); });
    expectRefusedStep(*this, [&] { return e.automaticRhythm(clip, 0, 960); });
    expectRefusedStep(*this, [&] { return e.quantizeToRhythm(t); });
}

}  // namespace
}  // namespace kv
