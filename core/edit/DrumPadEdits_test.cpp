#include <gtest/gtest.h>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

constexpr int32_t kCrash = 0;  // two techniques
constexpr int32_t kSnare = 3;  // four techniques

struct DrumPadEditsTest : ::testing::Test, EditFixture {
    uint32_t drums = d.addDrumTrack("Drums", 0);
    uint32_t guitar = d.addStringTrack("Guitar", 0);

    const Track& row() const { return *d.trackById(drums); }
    // A copy: the field sits unaligned in the packed row.
    uint32_t padMask() const { return row().padMask; }
};

TEST_F(DrumPadEditsTest, SecondBankDigitThreeIsPadThirteen) {
    const uint32_t defaultHit = defaultPadHit(3, true);
    EXPECT_EQ(Track::padHit(row(), 3, true), defaultHit);

    expectOneStep(*this, "Set Pad", [&] { return e.setDrumPad(drums, 3, true, kSnare, 2); });
    EXPECT_EQ(padMask(), 1u << 13);
    EXPECT_EQ(row().padElement[13], kSnare);
    EXPECT_EQ(row().padTechnique[13], 2);
    EXPECT_EQ(Track::padHit(row(), 3, true), uint32_t(kSnare) | 2u << 8);
    EXPECT_EQ(Track::padHit(row(), 3, false), defaultPadHit(3, false));  // the first bank's pad 3 is apart

    expectNoStep(*this, kEditDone, [&] { return e.setDrumPad(drums, 3, true, kSnare, 2); }, "unchanged");

    expectOneStep(*this, "Set Pad", [&] { return e.setDrumPad(drums, 3, true, -1, 0); });
    EXPECT_EQ(padMask(), 0u);
    EXPECT_EQ(row().padElement[13], 0);
    EXPECT_EQ(row().padTechnique[13], 0);
    EXPECT_EQ(Track::padHit(row(), 3, true), defaultHit);
    expectNoStep(*this, kEditDone, [&] { return e.setDrumPad(drums, 3, true, -5, 9); }, "already clear");
}

TEST_F(DrumPadEditsTest, RawNotePiecesAndTheFirstBank) {
    expectOneStep(*this, "Set Pad", [&] { return e.setDrumPad(drums, 0, false, 128 + 60, 0); });
    EXPECT_EQ(padMask(), 1u);
    EXPECT_EQ(row().padElement[0], 188);
    ASSERT_EQ(e.setDrumPad(drums, 9, false, kCrash, 1), kEditDone);
    EXPECT_EQ(padMask(), 1u | 1u << 9);
}

TEST_F(DrumPadEditsTest, Refusals) {
    struct Case {
        const char* label;
        uint32_t track, digit;
        int32_t piece;
        uint32_t technique;
    } cases[] = {
        {"digit 10", drums, 10, kSnare, 0},       {"missing track", 999, 1, kSnare, 0},
        {"strings track", guitar, 1, kSnare, 0},  {"piece 52", drums, 1, 52, 0},
        {"piece 127", drums, 1, 127, 0},          {"piece 256", drums, 1, 256, 0},
        {"technique past the count", drums, 1, kCrash, 2},
        {"raw note technique 1", drums, 1, 128, 1},
    };
    for (const Case& c : cases)
        expectNoStep(*this, kEditBadArgument,
                     [&] { return e.setDrumPad(c.track, c.digit, false, c.piece, c.technique); }, c.label);
}

TEST_F(DrumPadEditsTest, ATrackRowTheDocumentRefusesAnswersTwo) {
    Track t;
    d.makeDrumTrack(&t, "Kit", 0);
    t.written = 2;  // a drums track is never written transposed
    putRow(&d, kRecordTrack, t);
    ASSERT_NE(d.trackById(t.id), nullptr);
    ASSERT_FALSE(isTrackRowValid(d, t));
    expectNoStep(*this, kEditRefused, [&] { return e.setDrumPad(t.id, 1, false, kSnare, 0); }, "refused row");
}

TEST_F(DrumPadEditsTest, RefusedPadStepLeavesNoTrace) {
    expectRefusedStep(*this, [&] { return e.setDrumPad(drums, 5, false, kSnare, 1); });
}

}  // namespace
}  // namespace kv
