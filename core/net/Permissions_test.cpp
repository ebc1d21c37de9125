#include "core/net/Permissions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/edit/EditTesting.h"

namespace kv {
namespace {

struct PermissionsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip();
    uint32_t mine = d.tracks[0].id;
    uint32_t other = d.addStringTrack("Other", 0);
    uint32_t otherClip = d.addClip(other, 3840);
    Permissions player;
    uint32_t area = 99;
    int32_t track = 99;

    PermissionsTest() {
        player.init(kRolePlayer);
        player.trackCount = 1;
        player.tracks[0] = int32_t(mine);
    }

    // Checks the open step, then takes it back.
    bool checkAndRollBack(const Permissions& p) {
        area = 99;
        track = 99;
        bool ok = p.check(d, e.history.openStep, &area, &track);
        e.history.rollback(&d);
        return ok;
    }
};

TEST_F(PermissionsTest, RolesStartFromTheirTable) {
    Permissions p;
    const struct {
        uint8_t role;
        uint32_t mask;
        uint8_t own;
        bool listenOnly;
    } cases[] = {{0, 63, 0, false}, {1, 53, 1, false}, {2, 48, 0, false}, {3, 0, 0, true}, {4, 63, 0, false},
                 {7, 63, 0, false}};
    for (const auto& c : cases) {
        p.init(c.role);
        EXPECT_EQ(p.areaMask, c.mask) << int(c.role);
        EXPECT_EQ(p.ownTracksOnly, c.own) << int(c.role);
        EXPECT_EQ(p.role, c.role >= 5 ? kRoleEditor : c.role);
        EXPECT_EQ(p.trackCount, 0);
        EXPECT_EQ(p.isListenOnly(), c.listenOnly) << int(c.role);
    }
    p.init(kRoleCustom);
    p.areaMask = kAreaPlayback;
    EXPECT_TRUE(p.isListenOnly());
    EXPECT_EQ(Permissions::roleOf(53, 0), kRoleCustom);
    EXPECT_EQ(Permissions::roleOf(63, 1), kRoleCustom);
    EXPECT_EQ(Permissions::roleOf(53, 1), kRolePlayer);
    EXPECT_EQ(Permissions::roleOf(0, 0), kRoleReader);
    EXPECT_EQ(Permissions::roleOf(48, 0), kRoleStudent);
    EXPECT_EQ(Permissions::roleOf(63, 0), kRoleEditor);
}

TEST_F(PermissionsTest, AllowsByAreaAndOwnTrack) {
    EXPECT_TRUE(player.allows(kAreaNotes, int32_t(mine)));
    EXPECT_FALSE(player.allows(kAreaNotes, int32_t(other)));
    EXPECT_FALSE(player.allows(kAreaSound, 0));
    EXPECT_TRUE(player.allows(kAreaPlaylists, 0));
    EXPECT_FALSE(player.allows(kAreaArrangement, int32_t(mine)));
    EXPECT_FALSE(player.allows(kAreaScoreLook, 0));
}

TEST_F(PermissionsTest, PlayerMayMixButNotRenameTheirTrack) {
    Track t = *d.trackById(mine);
    t.volume = 20;
    e.history.begin("Volume");
    e.history.setRow(&d, kRecordTrack, int32_t(mine), &t);
    EXPECT_TRUE(checkAndRollBack(player));

    std::strcpy(t.name, "Lead");
    e.history.begin("Rename");
    e.history.setRow(&d, kRecordTrack, int32_t(mine), &t);
    EXPECT_FALSE(checkAndRollBack(player));
    EXPECT_EQ(area, kAreaArrangement);
    EXPECT_EQ(track, int32_t(mine));
}

TEST_F(PermissionsTest, PlayerNotesOnlyOnTheirTracks) {
    const uint64_t n = note(otherClip, 0, 0, 1);
    const uint64_t m = note(clip, 0, 0, 1);
    e.history.begin("Notes");
    e.setVelocity(m, 5);
    e.setVelocity(n, 5);
    EXPECT_FALSE(checkAndRollBack(player));
    EXPECT_EQ(area, kAreaNotes);
    EXPECT_EQ(track, int32_t(other));
    EXPECT_STREQ(refusalText(area), "The host hasn\u2019t let you change these notes.");
}

TEST_F(PermissionsTest, PlayerMayNotAddTempoOrBus) {
    TempoPoint tp{960, 100.0, 0.0, 0, {}};
    unsigned char row[64] = {};
    std::memcpy(row, &tp, sizeof tp);
    e.history.begin("Tempo");
    e.history.setRow(&d, kRecordTempoPoint, 960, row);
    EXPECT_FALSE(checkAndRollBack(player));
    EXPECT_EQ(area, kAreaArrangement);
    EXPECT_EQ(track, 0);

    Bus b;
    std::memset(&b, 0, sizeof b);
    b.id = d.takeNextId();
    e.history.begin("Bus");
    e.history.setRow(&d, kRecordBus, int32_t(b.id), &b);
    EXPECT_FALSE(checkAndRollBack(player));
    EXPECT_EQ(area, kAreaSound);
    EXPECT_EQ(track, 0);
}

TEST_F(PermissionsTest, EditorPassesEverythingAndEmptyStepsPass) {
    Permissions editor;
    editor.init(kRoleEditor);
    e.history.begin("Anything");
    e.history.setRow(&d, kRecordTrack, int32_t(other), nullptr);
    EXPECT_TRUE(checkAndRollBack(editor));
    HistoryStep empty;
    empty.init(nullptr);
    EXPECT_TRUE(player.check(d, empty, nullptr, nullptr));
}

TEST_F(PermissionsTest, DeletedRowsAreFoundInTheStep) {
    // The placement's voice goes in the same step: its track comes from the
    // voice's image.
    const uint32_t voice = d.addVoice(other);
    const uint32_t placement = d.addPlacement(voice, otherClip, 0);
    e.history.begin("Delete Clip");
    e.history.setRow(&d, kRecordPlacement, int32_t(placement), nullptr);
    e.history.setRow(&d, kRecordVoice, int32_t(voice), nullptr);
    e.history.setRow(&d, kRecordClipContent, int32_t(otherClip), nullptr);
    const HistoryStep& step = e.history.openStep;
    for (const HistoryChange& c : step.changes) {
        uint32_t a = 0;
        int32_t t = 0;
        changeArea(d, step, c, &a, &t);
        EXPECT_EQ(a, kAreaArrangement);
        EXPECT_EQ(t, int32_t(other)) << int(c.kind);
    }
    e.history.rollback(&d);
}

TEST_F(PermissionsTest, RefusalTexts) {
    EXPECT_STREQ(refusalText(kAreaArrangement), "The host hasn\u2019t let you change the arrangement.");
    EXPECT_STREQ(refusalText(kAreaScoreLook), "The host hasn\u2019t let you change the score\u2019s look.");
    EXPECT_STREQ(refusalText(3), "You\u2019re following along: the host can let you edit.");
    EXPECT_STREQ(refusalText(0), refusalText(32));
}

}  // namespace
}  // namespace kv
