#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/edit/StepTesting.h"

namespace kv {
namespace {

struct SyncPinEditsTest : ::testing::Test, EditFixture {
    uint32_t rec = 0;
    SyncPinEditsTest() { rec = recording(); }

    uint32_t recording(double start = 0.0) {
        const float samples[8] = {};
        const uint32_t source = uint32_t(MediaSources::addAudio(&d.media, "Take", samples, 4, 2, 44100.0));
        uint32_t id = 0;
        EXPECT_EQ(e.addRecording(source, start, &id), kEditDone);
        return id;
    }
    uint32_t pin(int64_t tick, double seconds, uint32_t kind = 0, uint32_t on = 0) {
        uint32_t id = 0;
        EXPECT_EQ(e.addSyncPin(on ? on : rec, tick, seconds, kind, &id), kEditDone) << tick;
        return id;
    }
    // (tick, seconds) of a recording's pins by tick.
    std::vector<std::pair<int64_t, double>> pinsOf(uint32_t recording) const {
        std::vector<std::pair<int64_t, double>> out;
        for (const SyncPin& p : d.syncPins)
            if (p.recording == recording) out.emplace_back(p.tick, p.seconds);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SyncPinEditsTest, PinsKeepTheirOrderAndReplaceAtTheSameTick) {
    uint32_t id = 0;
    expectOneStep(*this, "Add Sync Pin", [&] { return e.addSyncPin(rec, 0, 0.0, 0, &id); });
    const uint32_t last = pin(3840, 2.0);
    expectNoStep(*this, kEditRefused, [&] { return e.addSyncPin(rec, 1920, 2.5, 0, &id); });
    EXPECT_EQ(id, 0u);
    expectOneStep(*this, "Tap Sync Pin", [&] { return e.addSyncPin(rec, 1920, 1.0, 1, &id); });
    EXPECT_EQ(d.syncPinById(id)->kind, kSyncPinTap);
    expectOneStep(*this, "Add Sync Pin", [&] { return e.addSyncPin(rec, 3840, 2.2, 0, &id); });
    EXPECT_EQ(id, last);
    EXPECT_EQ(pinsOf(rec).size(), 3u);
    EXPECT_EQ(d.syncPinById(last)->seconds, 2.2);
}

TEST_F(SyncPinEditsTest, AddSyncPinRefusals) {
    uint32_t picture = 0;
    ASSERT_EQ(e.addVideo(uint32_t(MediaSources::addPicture(&d.media, "P", "p.png", 5.0)), 0.0, &picture),
              kEditDone);
    struct Case {
        uint32_t recording;
        int64_t tick;
        double seconds;
        uint32_t kind;
        int expected;
    };
    const Case cases[] = {
        {999, 0, 0.0, 0, 3},    {picture, 0, 0.0, 0, 3}, {rec, 0, 0.0, 2, 3},
        {rec, 0, NAN, 0, 3},    {rec, 0, INFINITY, 0, 3}, {rec, -1, 0.0, 0, 2},
    };
    for (const Case& c : cases) {
        uint32_t out = 5;
        expectNoStep(*this, c.expected, [&] { return e.addSyncPin(c.recording, c.tick, c.seconds, c.kind, &out); },
                     std::to_string(c.recording) + " " + std::to_string(c.tick));
        EXPECT_EQ(out, 0u);
    }
}

TEST_F(SyncPinEditsTest, PicturesTakeNoCopiedOrPlacedPins) {
    uint32_t picture = 0;
    ASSERT_EQ(e.addVideo(uint32_t(MediaSources::addPicture(&d.media, "P", "p.png", 5.0)), 0.0, &picture),
              kEditDone);
    pin(0, 0.0);
    pin(3840, 2.0);
    expectNoStep(*this, kEditBadArgument, [&] { return e.copySyncPins(rec, picture, 0.0); });
    const double beats[4] = {0.0, 0.5, 1.0, 1.5};
    uint32_t placed = 7;
    expectNoStep(*this, kEditBadArgument,
                 [&] { return e.placeSyncPins(picture, beats, nullptr, 4, false, &placed); });
    EXPECT_EQ(placed, 0u);
    EXPECT_EQ(d.firstBrokenReference(), nullptr);
}

TEST_F(SyncPinEditsTest, MoveKindAndDelete) {
    const uint32_t a = pin(0, 0.0), b = pin(1920, 1.0), c = pin(3840, 2.0);
    expectNoStep(*this, kEditRefused, [&] { return e.moveSyncPin(b, 3840, 1.5); });   // c sits there
    expectNoStep(*this, kEditRefused, [&] { return e.moveSyncPin(b, 2000, 2.5); });   // passes c in time
    expectNoStep(*this, kEditRefused, [&] { return e.moveSyncPin(b, -10, 1.0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.moveSyncPin(999, 10, 1.0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.moveSyncPin(b, 10, NAN); });
    expectOneStep(*this, "Move Sync Pin", [&] { return e.moveSyncPin(b, 2400, 1.9); });

    expectOneStep(*this, "Make Tap", [&] { return e.setSyncPinKind(a, 1); });
    expectNoStep(*this, kEditDone, [&] { return e.setSyncPinKind(a, 1); });
    expectOneStep(*this, "Make Anchor", [&] { return e.setSyncPinKind(a, 0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setSyncPinKind(a, 2); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setSyncPinKind(999, 0); });

    expectOneStep(*this, "Delete Sync Pin", [&] { return e.deleteSyncPin(c); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.deleteSyncPin(c); });
    expectOneStep(*this, "Delete Sync Pins", [&] { return e.deleteSyncPins(rec); });
    EXPECT_TRUE(pinsOf(rec).empty());
    expectNoStep(*this, kEditDone, [&] { return e.deleteSyncPins(rec); });
    expectNoStep(*this, kEditDone, [&] { return e.deleteSyncPins(999); });
}

TEST_F(SyncPinEditsTest, CopySyncPinsShiftsTheSecondsAndKeepsTheTargetsPins) {
    const uint32_t other = recording(3.0);
    pin(0, 1.0);
    pin(3840, 3.0, 1);
    pin(7680, 9.0, 0, other);
    const uint32_t bare = recording();
    expectNoStep(*this, kEditNoSuchThing, [&] { return e.copySyncPins(bare, other, 0.0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.copySyncPins(rec, rec, 0.0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.copySyncPins(rec, 999, 0.0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.copySyncPins(999, other, 0.0); });
    for (double bad : {1e7, -1e7, double(NAN)})
        expectNoStep(*this, kEditBadArgument, [&] { return e.copySyncPins(rec, other, bad); });

    expectOneStep(*this, "Copy Sync Pins", [&] { return e.copySyncPins(rec, other, 0.5); });
    const std::vector<std::pair<int64_t, double>> expected = {{0, 0.5}, {3840, 2.5}, {7680, 9.0}};
    EXPECT_EQ(pinsOf(other), expected);
    uint32_t taps = 0;
    for (const SyncPin& p : d.syncPins) taps += p.recording == other && p.kind == kSyncPinTap;
    EXPECT_EQ(taps, 1u);
    EXPECT_EQ(pinsOf(rec).size(), 2u);
}

// Copies at a tick the target already pins, or out of order with its pins,
// are left out: a recording keeps one pin a tick, rising in seconds.
TEST_F(SyncPinEditsTest, CopySyncPinsLeavesOutCopiesThatClashWithTheTargetsPins) {
    const uint32_t other = recording(3.0);
    pin(0, 1.0);
    pin(3840, 3.0);
    pin(7680, 5.0);
    pin(3840, 2.0, 0, other);  // same tick
    pin(5760, 2.2, 0, other);  // the copy at 7680 would fall before it in seconds
    expectOneStep(*this, "Copy Sync Pins", [&] { return e.copySyncPins(rec, other, 3.0); });
    const std::vector<std::pair<int64_t, double>> expected = {{0, -2.0}, {3840, 2.0}, {5760, 2.2}};
    EXPECT_EQ(pinsOf(other), expected);
}

TEST_F(SyncPinEditsTest, PlaceSyncPinsOnBeatsAndDownbeats) {
    pin(100, 0.1);  // replaced by the placed pins
    std::vector<double> beats;
    for (int i = 0; i < 9; ++i) beats.push_back(0.5 * i);
    std::vector<uint8_t> flags(9, 0);
    flags[1] = 1;
    uint32_t placed = 0;
    expectOneStep(*this, "Place Sync Pins",
                  [&] { return e.placeSyncPins(rec, beats.data(), flags.data(), 9, false, &placed); });
    EXPECT_EQ(placed, 8u);
    std::vector<std::pair<int64_t, double>> expected;
    for (int i = 1; i <= 8; ++i) expected.emplace_back((i - 1) * 960, beats[i]);
    EXPECT_EQ(pinsOf(rec), expected);
    for (const SyncPin& p : d.syncPins) EXPECT_EQ(p.kind, kSyncPinAnchor);

    ASSERT_EQ(e.placeSyncPins(rec, beats.data(), flags.data(), 9, true, &placed), kEditDone);
    EXPECT_EQ(placed, 2u);
    expected = {{0, 0.5}, {3840, 2.5}};
    EXPECT_EQ(pinsOf(rec), expected);
}

TEST_F(SyncPinEditsTest, PlaceSyncPinsWritesPickupBeatsBeforeALateDownbeat) {
    std::vector<double> beats;
    for (int i = 0; i < 9; ++i) beats.push_back(0.5 * i);
    std::vector<uint8_t> flags(9, 0);
    flags[3] = 1;  // 1.5 s = tick 2880: past the middle of bar 0, so bar 1 starts there
    uint32_t placed = 0;
    ASSERT_EQ(e.placeSyncPins(rec, beats.data(), flags.data(), 9, false, &placed), kEditDone);
    EXPECT_EQ(placed, 9u);
    std::vector<std::pair<int64_t, double>> expected;
    for (int i = 0; i < 9; ++i) expected.emplace_back(960 + i * 960, beats[i]);
    EXPECT_EQ(pinsOf(rec), expected);
}

TEST_F(SyncPinEditsTest, PlaceSyncPinsCountsDottedBeatsInCompoundMeters) {
    ASSERT_EQ(e.setTimeSignature(0, 6, 8), kEditDone);
    const double beats[] = {0.0, 0.75, 1.5, 2.25, 3.0};
    uint32_t placed = 0;
    ASSERT_EQ(e.placeSyncPins(rec, beats, nullptr, 5, false, &placed), kEditDone);
    EXPECT_EQ(placed, 5u);
    const std::vector<std::pair<int64_t, double>> expected = {
        {0, 0.0}, {1440, 0.75}, {2880, 1.5}, {4320, 2.25}, {5760, 3.0}};
    EXPECT_EQ(pinsOf(rec), expected);
}

TEST_F(SyncPinEditsTest, PlaceSyncPinsRefusals) {
    const double beats[] = {0.0, 0.5, 0.5, 1.0};
    const double fine[] = {0.0, 0.5};
    const double nan[] = {0.0, NAN};
    uint32_t placed = 3;
    expectNoStep(*this, kEditBadArgument, [&] { return e.placeSyncPins(rec, beats, nullptr, 4, false, &placed); });
    EXPECT_EQ(placed, 0u);
    expectNoStep(*this, kEditBadArgument, [&] { return e.placeSyncPins(rec, fine, nullptr, 1, false, &placed); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.placeSyncPins(rec, nullptr, nullptr, 2, false, &placed); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.placeSyncPins(999, fine, nullptr, 2, false, &placed); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.placeSyncPins(rec, nan, nullptr, 2, false, &placed); });
}

TEST_F(SyncPinEditsTest, RefusedStepsRollBack) {
    const uint32_t a = pin(0, 0.0);
    pin(3840, 2.0);
    const double beats[] = {0.0, 0.5, 1.0};
    expectRefusedStep(*this, [&] { return e.addSyncPin(rec, 1920, 1.0, 0, nullptr); });
    expectRefusedStep(*this, [&] { return e.deleteSyncPins(rec); });
    expectRefusedStep(*this, [&] { return e.moveSyncPin(a, 100, 0.1); });
    expectRefusedStep(*this, [&] { return e.placeSyncPins(rec, beats, nullptr, 3, false, nullptr); });
}

TEST_F(SyncPinEditsTest, RandomEditsUndoAndRedoWhole) {
    const uint32_t other = recording(1.0);
    const uint32_t recs[] = {rec, other};
    expectRandomEditsRoundTrip(*this, 8, 300, [&](std::mt19937& rng) {
        const uint32_t r = recs[rng() % 2];
        const int64_t tick = int64_t(rng() % 12) * 480;
        const double seconds = double(rng() % 100) / 10.0;
        const uint32_t pinId = d.syncPins.count ? d.syncPins[rng() % d.syncPins.count].id : 0;
        switch (rng() % 8) {
            case 0:
            case 1: e.addSyncPin(r, tick, seconds, rng() % 2, nullptr); break;
            case 2: e.moveSyncPin(pinId, tick, seconds); break;
            case 3: e.setSyncPinKind(pinId, rng() % 2); break;
            case 4: e.deleteSyncPin(pinId); break;
            case 5: e.copySyncPins(r, r == rec ? other : rec, double(rng() % 3)); break;
            case 6: {
                double beats[6];
                for (int b = 0; b < 6; ++b) beats[b] = 0.4 * b + double(rng() % 3) * 0.1;
                uint8_t flags[6] = {};
                flags[rng() % 6] = 1;
                e.placeSyncPins(r, beats, flags, 6, rng() % 2, nullptr);
                break;
            }
            default: e.deleteSyncPins(r); break;
        }
    });
}

}  // namespace
}  // namespace kv
