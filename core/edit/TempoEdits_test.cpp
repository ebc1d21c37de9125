#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/edit/StepTesting.h"

namespace kv {
namespace {

struct TempoEditsTest : ::testing::Test, EditFixture {
    TempoPointRow point(int64_t tick) {
        TempoPointRow row{};
        EXPECT_TRUE(d.get(kRecordTempoPoint, uint32_t(tick), &row)) << tick;
        return row;
    }
    Meter meterRow(uint32_t bar) {
        Meter m{};
        EXPECT_TRUE(d.get(kRecordMeter, bar, &m)) << bar;
        return m;
    }
};

TEST_F(TempoEditsTest, SetTempoReplacesTheStartAndAddsPoints) {
    expectOneStep(*this, "Change Tempo", [&] { return e.setTempo(0, 90.0); });
    EXPECT_EQ(point(0).bpm, 90.0);
    EXPECT_EQ(d.tempo.points.count, 1u);
    expectOneStep(*this, "Change Tempo", [&] { return e.setTempo(3840, 140.0); });
    EXPECT_EQ(point(3840).bpm, 140.0);
    EXPECT_EQ(point(3840).ramp, 0);
    EXPECT_DOUBLE_EQ(d.tempo.secondsAt(3840.0), 2.0 * 60.0 / 90.0 * 2.0);
    // The highest tick that keys a point.
    expectOneStep(*this, nullptr, [&] { return e.setTempo(0xFFFFFFFFll, 999.0); });
    expectOneStep(*this, nullptr, [&] { return e.setTempo(960, 10.0); });
}

TEST_F(TempoEditsTest, SetTempoRefusesOutOfRangeValues) {
    struct Case {
        int64_t tick;
        double bpm;
    };
    const Case cases[] = {{0, 9.5}, {0, 1000.0}, {0, NAN}, {0, -120.0}, {0, INFINITY},
                          {-1, 120.0}, {0x100000000ll, 120.0}};
    for (const Case& c : cases)
        expectNoStep(*this, kEditBadArgument, [&] { return e.setTempo(c.tick, c.bpm); },
                     std::to_string(c.tick) + " " + std::to_string(c.bpm));
}

TEST_F(TempoEditsTest, SetTempoKeepsARampAndTheSameTempoMakesNoStep) {
    ASSERT_EQ(e.setTempo(1920, 100.0), kEditDone);
    expectOneStep(*this, "Ramp Tempo", [&] { return e.setTempoRamp(1920, true); });
    expectOneStep(*this, "Change Tempo", [&] { return e.setTempo(1920, 130.0); });
    EXPECT_EQ(point(1920).ramp, 1);
    EXPECT_EQ(point(1920).bpm, 130.0);
    expectNoStep(*this, kEditDone, [&] { return e.setTempo(1920, 130.0); });
    expectNoStep(*this, kEditDone, [&] { return e.setTempoRamp(1920, true); });
    expectOneStep(*this, "Hold Tempo", [&] { return e.setTempoRamp(1920, false); });
    EXPECT_EQ(point(1920).ramp, 0);
}

TEST_F(TempoEditsTest, RampAndRemovalNeedAPointInRange) {
    expectNoStep(*this, kEditBadArgument, [&] { return e.setTempoRamp(480, true); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setTempoRamp(-1, true); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeTempoChange(0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeTempoChange(480); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeTempoChange(0x100000000ll); });
    ASSERT_EQ(e.setTempo(480, 80.0), kEditDone);
    expectOneStep(*this, "Remove Tempo Change", [&] { return e.removeTempoChange(480); });
    EXPECT_EQ(d.tempo.points.count, 1u);
}

TEST_F(TempoEditsTest, TimeSignaturesKeepThePickupOnlyAtTheFirstBar) {
    ASSERT_EQ(e.togglePickup(true), kEditDone);
    expectOneStep(*this, "Change Time Signature", [&] { return e.setTimeSignature(0, 3, 4); });
    EXPECT_EQ(meterRow(0).numerator, 3);
    EXPECT_EQ(meterRow(0).pickup, 1);
    expectOneStep(*this, "Change Time Signature", [&] { return e.setTimeSignature(4, 6, 8); });
    EXPECT_EQ(meterRow(4).pickup, 0);
    expectNoStep(*this, kEditDone, [&] { return e.setTimeSignature(4, 6, 8); });

    const uint32_t bad[][2] = {{7, 12}, {0, 4}, {100, 4}, {4, 0}, {4, 64}};
    for (const auto& b : bad)
        expectNoStep(*this, kEditBadArgument, [&] { return e.setTimeSignature(2, b[0], b[1]); },
                     std::to_string(b[0]) + "/" + std::to_string(b[1]));
    // The last bar a song file keeps a time signature at, and the one past it.
    expectOneStep(*this, "Change Time Signature", [&] { return e.setTimeSignature(100000, 5, 4); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setTimeSignature(100001, 5, 4); });

    expectNoStep(*this, kEditBadArgument, [&] { return e.removeTimeSignature(0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeTimeSignature(3); });
    expectOneStep(*this, "Remove Time Signature", [&] { return e.removeTimeSignature(4); });
    EXPECT_EQ(d.meters.atBar(4), nullptr);
}

TEST_F(TempoEditsTest, TogglePickupSetsOnlyTheFlag) {
    ASSERT_EQ(e.setTimeSignature(0, 5, 8), kEditDone);
    expectNoStep(*this, kEditDone, [&] { return e.togglePickup(false); });
    expectOneStep(*this, "Make the First Bar a Pickup", [&] { return e.togglePickup(true); });
    Meter m = meterRow(0);
    EXPECT_EQ(m.pickup, 1);
    EXPECT_EQ(m.numerator, 5);
    EXPECT_EQ(m.denominator, 8);
    expectNoStep(*this, kEditDone, [&] { return e.togglePickup(true); });
    expectOneStep(*this, "Count the First Bar", [&] { return e.togglePickup(false); });
    EXPECT_EQ(meterRow(0).pickup, 0);
}

TEST_F(TempoEditsTest, TogglePickupOnASongWithoutAFirstBarMeter) {
    // A meter table without a first-bar row reads 4/4 there. (The Document
    // never deletes that row, so this step is not undone here.)
    d.meters.meters.clear();
    expectNoStep(*this, kEditDone, [&] { return e.togglePickup(false); });
    ASSERT_EQ(e.togglePickup(true), kEditDone);
    EXPECT_STREQ(e.history.undoName(), "Make the First Bar a Pickup");
    Meter m = meterRow(0);
    EXPECT_EQ(m.numerator, 4);
    EXPECT_EQ(m.denominator, 4);
    EXPECT_EQ(m.pickup, 1);
}

TEST_F(TempoEditsTest, RefusedStepsRollBack) {
    ASSERT_EQ(e.setTempo(960, 100.0), kEditDone);
    expectRefusedStep(*this, [&] { return e.setTempo(0, 60.0); });
    expectRefusedStep(*this, [&] { return e.removeTempoChange(960); });
    expectRefusedStep(*this, [&] { return e.setTimeSignature(2, 7, 8); });
    expectRefusedStep(*this, [&] { return e.togglePickup(true); });
}

TEST_F(TempoEditsTest, RandomEditsUndoAndRedoWhole) {
    const uint32_t denominators[] = {1, 2, 4, 8, 16, 32, 3};
    expectRandomEditsRoundTrip(*this, 11, 400, [&](std::mt19937& rng) {
        const int64_t tick = int64_t(rng() % 8) * 960;
        const uint32_t bar = rng() % 6;
        switch (rng() % 6) {
            case 0: e.setTempo(tick, 20.0 + rng() % 300); break;
            case 1: e.setTempoRamp(tick, rng() % 2); break;
            case 2: e.removeTempoChange(tick); break;
            case 3: e.setTimeSignature(bar, rng() % 13, denominators[rng() % 7]); break;
            case 4: e.togglePickup(rng() % 2); break;
            default: e.removeTimeSignature(bar); break;
        }
    });
}

}  // namespace
}  // namespace kv
