#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DrumPieces.h"
#include "core/model/LaneTargets.h"

namespace kv {
namespace {

// Pieces of the table used here: crash 2 techniques, ride 4, hi-hat 3,
// snare 4, high tom 1, kick 1.
constexpr uint32_t kCrash = 0, kRide = 1, kHat = 2, kSnare = 3, kTom = 4, kKick = 7;

struct LaneEditsTest : ::testing::Test, EditFixture {
    uint32_t track = 0, clip = 0;
    LaneEditsTest() {
        track = d.addDrumTrack("Drums", 0);
        const uint8_t pieces[] = {kCrash, kRide, kHat, kSnare, kTom};
        Track t = *d.trackById(track);
        Track::setDrumLanes(t, pieces, 5);
        d.put(kRecordTrack, track, &t, nullptr, nullptr, UINT32_MAX);
        clip = d.addClip(track, 3840);
        d.addPlacement(d.addVoice(track), clip, 0);
    }
    uint64_t hit(int64_t start, uint32_t lane, int32_t technique, std::vector<std::pair<uint32_t, uint32_t>> graces = {}) {
        const uint64_t n = note(clip, start, lane, technique);
        if (graces.empty()) return n;
        EntitySnapshot s = get(n);
        s.mask |= ComponentBit::kGraces;
        s.graces.count = uint8_t(graces.size());
        for (size_t i = 0; i < graces.size(); ++i)
            s.graces.notes[i] = GraceNote{int16_t(-60 + int(i)), 30, uint8_t(graces[i].first),
                                          uint8_t(graces[i].second), 70, 0};
        d.putEntity(n, &s, nullptr);
        return n;
    }
    uint32_t laneAutomation(uint32_t lane) {
        AutomationLane l{d.takeNextId(), track, kTargetLaneVolume, 0, uint8_t(lane), 0, 0};
        d.put(kRecordAutomationLane, l.id, &l, nullptr, nullptr, UINT32_MAX);
        d.newAutomation(l.id, 0, 3840);
        return l.id;
    }
    const Track& row() const { return *d.trackById(track); }
    std::vector<uint32_t> pieces() const {
        return std::vector<uint32_t>(row().laneElement, row().laneElement + row().count);
    }
    uint32_t laneOf(uint64_t n) const { return get(n).stringFret.string; }
    int32_t techniqueOf(uint64_t n) const { return get(n).stringFret.fret; }
};

TEST_F(LaneEditsTest, RemovingALaneTakesItsNotesGracesAndAutomation) {
    const uint64_t onCrash = hit(0, 0, 1);
    const uint64_t onHat = hit(240, 2, 2);
    const uint64_t onSnare = hit(480, 3, 2, {{2, 1}, {4, 0}});
    const uint64_t onTom = hit(720, 4, 0, {{2, 0}});
    const uint32_t autoHat = laneAutomation(2), autoSnare = laneAutomation(3), autoTom = laneAutomation(4);
    const uint32_t autoCrash = laneAutomation(0);
    const uint32_t clips = d.autoContents.count;

    expectOneStep(*this, "Remove Lane", [&] { return e.removeDrumLane(track, 2); });
    EXPECT_EQ(pieces(), (std::vector<uint32_t>{kCrash, kRide, kSnare, kTom}));
    EXPECT_EQ(row().tuning[2], drumPiece(kSnare)->techniques[0].note);
    EXPECT_EQ(row().laneElement[4], 0);
    EXPECT_FALSE(d.entities.isAlive(onHat));
    EXPECT_EQ(laneOf(onCrash), 0u);
    EXPECT_EQ(techniqueOf(onCrash), 1);
    EXPECT_EQ(laneOf(onSnare), 2u);
    EXPECT_EQ(techniqueOf(onSnare), 2);  // the snare still has it
    EXPECT_EQ(get(onSnare).noteCore.pitch, drumPiece(kSnare)->techniques[2].note);
    ASSERT_TRUE(get(onSnare).has(ComponentBit::kGraces));
    EXPECT_EQ(get(onSnare).graces.count, 1);
    EXPECT_EQ(get(onSnare).graces.notes[0].string, 3);
    EXPECT_EQ(laneOf(onTom), 3u);
    EXPECT_FALSE(get(onTom).has(ComponentBit::kGraces));
    EXPECT_EQ(d.laneById(autoHat), nullptr);
    EXPECT_EQ(d.laneById(autoSnare)->lane, 2);
    EXPECT_EQ(d.laneById(autoTom)->lane, 3);
    EXPECT_EQ(d.laneById(autoCrash)->lane, 0);
    EXPECT_EQ(d.autoContents.count, clips - 1);
}

TEST_F(LaneEditsTest, LaneCountAndPieceRefusals) {
    const uint32_t guitar = d.addStringTrack("G", 0);
    expectNoStep(*this, kEditBadArgument, [&] { return e.addDrumLane(guitar, kKick, 0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.addDrumLane(track, 60, 0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.addDrumLane(track, 300, 0); });
    expectNoStep(*this, kEditRefused, [&] { return e.addDrumLane(track, kSnare, 0); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.removeDrumLane(track, 5); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.moveDrumLane(track, 0, 5); });
    expectNoStep(*this, kEditDone, [&] { return e.moveDrumLane(track, 2, 2); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setDrumLanePiece(track, 5, kKick); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setDrumLanePiece(track, 0, 99); });
    expectNoStep(*this, kEditRefused, [&] { return e.setDrumLanePiece(track, 0, kRide); });
    expectNoStep(*this, kEditDone, [&] { return e.setDrumLanePiece(track, 0, kCrash); });

    for (uint32_t piece = 10; d.trackById(track)->count < 16; ++piece) ASSERT_EQ(e.addDrumLane(track, piece, 99), 0);
    expectNoStep(*this, kEditRefused, [&] { return e.addDrumLane(track, 40, 0); });
    while (row().count > 1) ASSERT_EQ(e.removeDrumLane(track, 0), kEditDone);
    expectNoStep(*this, kEditRefused, [&] { return e.removeDrumLane(track, 0); });
}

TEST_F(LaneEditsTest, AddLaneAppendsOrShifts) {
    const uint64_t onTom = hit(0, 4, 0);
    const uint32_t autoTom = laneAutomation(4);
    expectOneStep(*this, "Add Lane", [&] { return e.addDrumLane(track, kKick, 100); });
    EXPECT_EQ(pieces(), (std::vector<uint32_t>{kCrash, kRide, kHat, kSnare, kTom, kKick}));
    LaneMix def;
    LaneMix::defaults(&def);
    EXPECT_EQ(std::memcmp(&row().mix[5], &def, sizeof def), 0);
    EXPECT_EQ(laneOf(onTom), 4u);

    ASSERT_EQ(e.addDrumLane(track, 8, 0), kEditDone);
    EXPECT_EQ(pieces(), (std::vector<uint32_t>{8, kCrash, kRide, kHat, kSnare, kTom, kKick}));
    EXPECT_EQ(laneOf(onTom), 5u);
    EXPECT_EQ(d.laneById(autoTom)->lane, 5);
    for (uint32_t i = 0; i < row().count; ++i) EXPECT_EQ(row().tuning[i], drumPiece(row().laneElement[i])->techniques[0].note);
}

TEST_F(LaneEditsTest, MoveLaneKeepsTechniquesOfTheSamePiece) {
    const uint64_t onCrash = hit(0, 0, 1);
    const uint64_t onRide = hit(240, 1, 3);
    Track named = row();
    std::strcpy(named.laneName[0], "Left");
    named.mix[0].volume = 55;
    d.put(kRecordTrack, track, &named, nullptr, nullptr, UINT32_MAX);

    expectOneStep(*this, "Move Lane", [&] { return e.moveDrumLane(track, 0, 3); });
    EXPECT_EQ(pieces(), (std::vector<uint32_t>{kRide, kHat, kSnare, kCrash, kTom}));
    EXPECT_STREQ(row().laneName[3], "Left");
    EXPECT_EQ(row().mix[3].volume, 55);
    EXPECT_EQ(laneOf(onCrash), 3u);
    EXPECT_EQ(techniqueOf(onCrash), 1);
    EXPECT_EQ(laneOf(onRide), 0u);
    EXPECT_EQ(techniqueOf(onRide), 3);
}

TEST_F(LaneEditsTest, ANewPieceWithFewerTechniquesResetsThem) {
    const uint64_t bell = hit(0, 1, 3, {{1, 2}, {1, 0}});
    const uint64_t bow = hit(240, 1, 0);
    expectOneStep(*this, "Change Lane", [&] { return e.setDrumLanePiece(track, 1, kKick); });
    EXPECT_EQ(row().laneElement[1], kKick);
    EXPECT_EQ(row().tuning[1], 36);
    EXPECT_EQ(techniqueOf(bell), 0);
    EXPECT_EQ(techniqueOf(bow), 0);
    EXPECT_EQ(get(bell).noteCore.pitch, 36);
    EXPECT_EQ(get(bell).graces.count, 2);
    EXPECT_EQ(get(bell).graces.notes[0].fret, 0);
}

TEST_F(LaneEditsTest, RenameAndMix) {
    expectOneStep(*this, "Rename Lane", [&] { return e.renameDrumLane(track, 2, "Hats and more"); });
    EXPECT_STREQ(row().laneName[2], "Hats and mo");
    expectNoStep(*this, kEditDone, [&] { return e.renameDrumLane(track, 2, "Hats and mo"); });
    expectOneStep(*this, "Rename Lane", [&] { return e.renameDrumLane(track, 2, "Caj\xC3\xB3n caj\xC3\xB3n"); });
    EXPECT_STREQ(row().laneName[2], "Caj\xC3\xB3n caj");  // no half character
    expectOneStep(*this, "Rename Lane", [&] { return e.renameDrumLane(track, 2, nullptr); });
    EXPECT_STREQ(row().laneName[2], "");
    expectNoStep(*this, kEditBadArgument, [&] { return e.renameDrumLane(track, 5, "X"); });

    expectOneStep(*this, "Drum Mix", [&] { return e.setDrumMix(track, 1, LaneMix{90, -64, 12, 0, kLaneSolo}); });
    EXPECT_EQ(row().mix[1].pan, -64);
    const LaneMix bad[] = {{128, 0, 0, 64, 0}, {100, -65, 0, 64, 0}, {100, 0, 13, 64, 0}, {100, 0, -13, 64, 0},
                           {100, 0, 0, 128, 0}};
    for (const LaneMix& m : bad) expectNoStep(*this, kEditBadArgument, [&] { return e.setDrumMix(track, 1, m); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setDrumMix(track, 5, LaneMix{100, 0, 0, 64, 0}); });
}

TEST_F(LaneEditsTest, ApplyDrumLanesRefusesBadRows) {
    LaneMap identity;
    for (uint32_t i = 0; i < 16; ++i) identity.to[i] = int32_t(i);
    Track twice = row();
    twice.laneElement[1] = kCrash;
    Track none = row();
    none.count = 0;
    Track unknown = row();
    unknown.laneElement[4] = 60;
    Track asStrings = row();
    asStrings.kind = kTrackStrings;
    const Track* cases[] = {&twice, &none, &unknown, &asStrings};
    for (const Track* t : cases)
        expectNoStep(*this, kEditBadArgument, [&] { return e.applyDrumLanes(*t, identity, "X"); });
    LaneMap past = identity;
    past.to[4] = 5;  // no lane 5 in a 5-lane row
    expectNoStep(*this, kEditBadArgument, [&] { return e.applyDrumLanes(row(), past, "X"); });
}

TEST_F(LaneEditsTest, RefusedStepsRollBack) {
    hit(0, 2, 1);
    laneAutomation(3);
    expectRefusedStep(*this, [&] { return e.removeDrumLane(track, 2); });
    expectRefusedStep(*this, [&] { return e.moveDrumLane(track, 4, 0); });
    expectRefusedStep(*this, [&] { return e.setDrumMix(track, 0, LaneMix{1, 0, 0, 0, 0}); });
}

TEST_F(LaneEditsTest, RandomEditsUndoAndRedoWhole) {
    std::mt19937 setup(9);
    for (int i = 0; i < 30; ++i) {
        const uint32_t lane = setup() % 5;
        const uint32_t count = drumPiece(row().laneElement[lane])->techniqueCount;
        std::vector<std::pair<uint32_t, uint32_t>> graces;
        if (setup() % 3 == 0) graces.emplace_back(setup() % 5, 0);
        hit(int64_t(i) * 60, lane, int32_t(setup() % count), graces);
    }
    for (uint32_t lane = 0; lane < 5; ++lane) laneAutomation(lane);
    expectRandomEditsRoundTrip(*this, 9, 200, [&](std::mt19937& rng) {
        const uint32_t count = row().count;
        const uint32_t lane = rng() % (count + 1);
        switch (rng() % 6) {
            case 0: e.addDrumLane(track, rng() % 52, rng() % 18); break;
            case 1: e.removeDrumLane(track, lane); break;
            case 2: e.moveDrumLane(track, lane, rng() % (count + 1)); break;
            case 3: e.setDrumLanePiece(track, lane, rng() % 52); break;
            case 4: e.renameDrumLane(track, lane, rng() % 2 ? "L" : ""); break;
            default: e.setDrumMix(track, lane, LaneMix{uint8_t(rng() % 130), 0, 0, 64, 0}); break;
        }
        ASSERT_TRUE(isTrackRowValid(d, row()));
    });
}

}  // namespace
}  // namespace kv
