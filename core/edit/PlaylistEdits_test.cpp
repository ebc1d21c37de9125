#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/edit/EditQueries.h"
#include "core/edit/StepTesting.h"

namespace kv {
namespace {

PlaylistStep stepOver(int64_t start, int64_t end, uint16_t speed = 1000) {
    PlaylistStep s;
    std::memset(&s, 0, sizeof s);
    s.start = start;
    s.end = end;
    s.speed = speed;
    s.repeats = 1;
    return s;
}

struct PlaylistEditsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip(8 * 3840);

    uint32_t playlist(const char* name = "Warm-up") {
        uint32_t id = 0;
        EXPECT_EQ(e.newPlaylist(name, &id), kEditDone);
        return id;
    }
    uint32_t addStep(uint32_t list, int64_t start, uint32_t after = 0) {
        uint32_t id = 0;
        EXPECT_EQ(e.addPlaylistStep(list, stepOver(start, start + 960), after, &id), kEditDone);
        return id;
    }
    // (id, order) of the playlist's steps in step order.
    std::vector<std::pair<uint32_t, uint32_t>> order(uint32_t list) const {
        PlaylistStep steps[64];
        const uint32_t n = d.playlistStepsOf(list, steps, 64);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < n && i < 64; ++i) out.emplace_back(steps[i].id, steps[i].order);
        return out;
    }
    std::vector<PlaylistStep> steps(uint32_t list) const {
        PlaylistStep all[64];
        const uint32_t n = d.playlistStepsOf(list, all, 64);
        return std::vector<PlaylistStep>(all, all + (n < 64 ? n : 64));
    }
    std::vector<uint32_t> speeds(uint32_t list) const {
        std::vector<uint32_t> out;
        for (const PlaylistStep& s : steps(list)) out.push_back(s.speed);
        return out;
    }
    std::vector<uint32_t> repeats(uint32_t list) const {
        std::vector<uint32_t> out;
        for (const PlaylistStep& s : steps(list)) out.push_back(s.repeats);
        return out;
    }
    uint32_t marker(int64_t tick, const char* name) {
        uint32_t id = 0;
        EXPECT_EQ(e.addMarker(tick, name, 0, &id), kEditDone);
        return id;
    }
};

TEST_F(PlaylistEditsTest, PlaylistsAreMadeRenamedFlaggedAndDeleted) {
    uint32_t id = 0;
    expectOneStep(*this, "New Playlist", [&] { return e.newPlaylist("Warm-up", &id); });
    EXPECT_STREQ(d.playlistById(id)->name, "Warm-up");
    uint32_t out = 4;
    expectNoStep(*this, kEditBadArgument, [&] { return e.newPlaylist("", &out); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.newPlaylist(nullptr, &out); });
    EXPECT_EQ(out, 0u);

    const std::string longName = std::string(46, 'p') + "\xE2\x82\xAC";  // the euro sign does not fit
    expectOneStep(*this, "Rename Playlist", [&] { return e.renamePlaylist(id, longName.c_str()); });
    EXPECT_EQ(std::string(d.playlistById(id)->name), std::string(46, 'p'));
    expectNoStep(*this, kEditDone, [&] { return e.renamePlaylist(id, longName.c_str()); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.renamePlaylist(id, ""); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.renamePlaylist(999, "X"); });

    expectOneStep(*this, "Playlist", [&] { return e.setPlaylistFlags(id, kPlaylistRepeat); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPlaylistFlags(id, 2); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPlaylistFlags(999, 0); });

    addStep(id, 0);
    addStep(id, 960);
    const uint32_t other = playlist("Other");
    addStep(other, 0);
    expectOneStep(*this, "Delete Playlist", [&] { return e.deletePlaylist(id); });
    EXPECT_EQ(d.playlistSteps.count, 1u);
    EXPECT_EQ(d.playlistSteps[0].playlist, other);
    expectNoStep(*this, kEditBadArgument, [&] { return e.deletePlaylist(id); });
}

TEST_F(PlaylistEditsTest, StepsAreInsertedAfterAStep) {
    const uint32_t list = playlist();
    const uint32_t a = addStep(list, 0), b = addStep(list, 960);
    uint32_t c = 0;
    expectOneStep(*this, "Add Step",
                  [&] { return e.addPlaylistStep(list, stepOver(1920, 2880), a, &c); });
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{a, 16}, {c, 32}, {b, 48}};
    EXPECT_EQ(order(list), expected);
    const uint32_t end = addStep(list, 3840, 999);  // not in the playlist: at the end
    expected.emplace_back(end, 64);
    EXPECT_EQ(order(list), expected);

    PlaylistStep s = stepOver(0, 960);
    s.id = 77;
    s.playlist = 12345;
    s.order = 3;
    s.reserved = 9;  // replaced
    uint32_t out = 0;
    ASSERT_EQ(e.addPlaylistStep(list, s, 0, &out), kEditDone);
    EXPECT_EQ(d.playlistStepById(out)->playlist, list);
    EXPECT_EQ(d.playlistStepById(out)->reserved, 0u);

    const PlaylistStep bad[] = {stepOver(0, 960, 100), stepOver(960, 960), stepOver(-1, 960)};
    for (const PlaylistStep& b2 : bad)
        expectNoStep(*this, kEditBadArgument, [&] { return e.addPlaylistStep(list, b2, 0, &out); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.addPlaylistStep(999, stepOver(0, 960), 0, &out); });
}

TEST_F(PlaylistEditsTest, APlaylistHoldsAtMost64Steps) {
    const uint32_t list = playlist();
    for (int i = 0; i < 64; ++i) addStep(list, i * 960);
    uint32_t out = 3;
    expectNoStep(*this, kEditBadArgument, [&] { return e.addPlaylistStep(list, stepOver(0, 960), 0, &out); });
    EXPECT_EQ(out, 0u);
}

TEST_F(PlaylistEditsTest, ChangeDeleteAndMoveSteps) {
    const uint32_t list = playlist();
    const uint32_t a = addStep(list, 0), b = addStep(list, 960), c = addStep(list, 1920);
    PlaylistStep s = *d.playlistStepById(b);
    s.speed = 750;
    s.playlist = 999;  // kept
    s.order = 1;       // kept
    expectOneStep(*this, "Change Step", [&] { return e.changePlaylistStep(s); });
    EXPECT_EQ(d.playlistStepById(b)->speed, 750);
    EXPECT_EQ(d.playlistStepById(b)->playlist, list);
    EXPECT_EQ(d.playlistStepById(b)->order, 32u);
    expectNoStep(*this, kEditDone, [&] { return e.changePlaylistStep(s); });
    s.flags = kStepClickOn | kStepClickOff;
    expectNoStep(*this, kEditBadArgument, [&] { return e.changePlaylistStep(s); });
    s.id = 999;
    expectNoStep(*this, kEditBadArgument, [&] { return e.changePlaylistStep(s); });

    expectOneStep(*this, "Move Step", [&] { return e.movePlaylistStep(a, 5); });
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{b, 16}, {c, 32}, {a, 48}};
    EXPECT_EQ(order(list), expected);
    expectNoStep(*this, kEditDone, [&] { return e.movePlaylistStep(a, 2); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.movePlaylistStep(999, 0); });

    expectOneStep(*this, "Delete Step", [&] { return e.deletePlaylistStep(c); });
    expected = {{b, 16}, {a, 48}};  // the others keep their numbers
    EXPECT_EQ(order(list), expected);
    expectNoStep(*this, kEditBadArgument, [&] { return e.deletePlaylistStep(c); });
}

TEST_F(PlaylistEditsTest, SpeedStepsWithAndWithoutAFinalHold) {
    const PracticeRange range{0, 7680, 0};
    uint32_t list = 0;
    expectOneStep(*this, "Speed Steps", [&] { return e.addSpeedSteps(range, 600, 1000, 150, 2, false, &list); });
    EXPECT_STREQ(d.playlistById(list)->name, "Speed Steps · Bars 1–2");
    EXPECT_EQ(speeds(list), (std::vector<uint32_t>{600, 750, 900, 1000}));
    EXPECT_EQ(repeats(list), (std::vector<uint32_t>{2, 2, 2, 2}));
    for (const PlaylistStep& s : steps(list)) {
        EXPECT_EQ(s.start, 0);
        EXPECT_EQ(s.end, 7680);
    }
    ASSERT_EQ(e.addSpeedSteps(range, 600, 1000, 150, 2, true, &list), kEditDone);
    EXPECT_EQ(speeds(list), (std::vector<uint32_t>{600, 750, 900, 1000}));
    EXPECT_EQ(repeats(list), (std::vector<uint32_t>{2, 2, 2, 0}));
    ASSERT_EQ(e.addSpeedSteps(range, 500, 500, 10, 200, false, &list), kEditDone);
    EXPECT_EQ(speeds(list), (std::vector<uint32_t>{500}));
    EXPECT_EQ(repeats(list), (std::vector<uint32_t>{99}));
    // A tiny step reaches 64 steps and stops there.
    ASSERT_EQ(e.addSpeedSteps(range, 250, 2000, 1, 1, true, &list), kEditDone);
    EXPECT_EQ(steps(list).size(), 64u);

    struct Case {
        uint32_t from, to, step;
        PracticeRange range;
    };
    const Case cases[] = {{900, 800, 10, range}, {600, 2001, 10, range}, {200, 1000, 10, range},
                          {600, 1000, 0, range}, {600, 1000, 10, PracticeRange{960, 960, 0}}};
    for (const Case& c : cases) {
        uint32_t out = 5;
        expectNoStep(*this, kEditBadArgument,
                     [&] { return e.addSpeedSteps(c.range, c.from, c.to, c.step, 1, false, &out); });
        EXPECT_EQ(out, 0u);
    }
}

TEST_F(PlaylistEditsTest, BurstSpeedsAroundTheGoal) {
    const PracticeRange range{0, 3840, 0};
    uint32_t list = 0;
    expectOneStep(*this, "Burst", [&] { return e.addBurst(range, 1000, 3, &list); });
    EXPECT_STREQ(d.playlistById(list)->name, "Burst · Bar 1");
    EXPECT_EQ(speeds(list), (std::vector<uint32_t>{800, 1100, 900, 1050, 1000}));
    EXPECT_EQ(repeats(list), (std::vector<uint32_t>{3, 3, 3, 3, 3}));
    ASSERT_EQ(e.addBurst(range, 250, 150, &list), kEditDone);
    EXPECT_EQ(speeds(list), (std::vector<uint32_t>{250, 275, 250, 262, 250}));
    EXPECT_EQ(repeats(list)[0], 99u);
    ASSERT_EQ(e.addBurst(range, 2000, 1, &list), kEditDone);
    EXPECT_EQ(speeds(list), (std::vector<uint32_t>{1600, 2000, 1800, 2000, 2000}));
    expectNoStep(*this, kEditBadArgument, [&] { return e.addBurst(range, 249, 1, &list); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.addBurst(range, 2001, 1, &list); });
}

TEST_F(PlaylistEditsTest, ChunksGrowTowardsTheWholeRange) {
    const uint32_t m = marker(0, "Verse");
    marker(6 * 3840, "Chorus");
    const PracticeRange range{0, 23040, m};
    uint32_t list = 0;
    expectOneStep(*this, "Chunks", [&] { return e.addChunks(range, 2, 3000, 500, &list); });
    EXPECT_STREQ(d.playlistById(list)->name, "Chunks · Verse");
    const std::vector<PlaylistStep> got = steps(list);
    const int64_t expected[][2] = {{0, 7680}, {7680, 15360}, {0, 15360}, {15360, 23040}, {0, 23040}};
    ASSERT_EQ(got.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].start, expected[i][0]) << i;
        EXPECT_EQ(got[i].end, expected[i][1]) << i;
        EXPECT_EQ(got[i].marker, i == 4 ? m : 0u) << i;
        EXPECT_EQ(got[i].speed, 2000);
        EXPECT_EQ(got[i].repeats, 99);
    }
    expectNoStep(*this, kEditBadArgument, [&] { return e.addChunks(range, 0, 1000, 1, &list); });
}

TEST_F(PlaylistEditsTest, ChunksStopAt64) {
    const PracticeRange range{0, 200 * 3840, 0};
    uint32_t list = 0;
    ASSERT_EQ(e.addChunks(range, 1, 1000, 1, &list), kEditDone);
    EXPECT_EQ(steps(list).size(), 64u);
}

TEST_F(PlaylistEditsTest, LearnItAndLoop) {
    const PracticeRange range{3840, 11520, 0};
    const uint32_t track = d.tracks[0].id;
    uint32_t list = 0;
    expectOneStep(*this, "Learn It", [&] { return e.addLearnIt(range, track, &list); });
    EXPECT_STREQ(d.playlistById(list)->name, "Learn It · Bars 2–3");
    const std::vector<PlaylistStep> got = steps(list);
    ASSERT_EQ(got.size(), 4u);
    const uint32_t speedsWanted[] = {1000, 700, 850, 1000};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].speed, speedsWanted[i]);
        EXPECT_EQ(got[i].muted[0], track);
        EXPECT_EQ(got[i].repeats, 0);
        EXPECT_EQ(got[i].flags, i == 0 ? kStepCountIn | kStepWait | kStepUntilClean : kStepListen | kStepUntilClean);
    }
    expectNoStep(*this, kEditBadArgument, [&] { return e.addLearnIt(range, 999, &list); });

    expectOneStep(*this, "Loop", [&] { return e.addLoopStep(range, 5000, &list); });
    ASSERT_EQ(steps(list).size(), 1u);
    EXPECT_EQ(steps(list)[0].speed, 2000);
    EXPECT_EQ(steps(list)[0].flags, 0);
    EXPECT_STREQ(d.playlistById(list)->name, "Loop · Bars 2–3");
    expectNoStep(*this, kEditBadArgument, [&] { return e.addLoopStep(PracticeRange{-5, 10, 0}, 1000, &list); });
}

TEST_F(PlaylistEditsTest, AMarkerRangeWithoutTicksPlaysTheSection) {
    const uint32_t m = marker(3840, "Bridge");
    marker(11520, "Outro");
    uint32_t list = 0;
    ASSERT_EQ(e.addLoopStep(PracticeRange{0, 0, m}, 1000, &list), kEditDone);
    ASSERT_EQ(steps(list).size(), 1u);
    EXPECT_EQ(steps(list)[0].marker, m);
    EXPECT_EQ(steps(list)[0].start, 3840);
    EXPECT_EQ(steps(list)[0].end, 11520);
    EXPECT_STREQ(d.playlistById(list)->name, "Loop · Bridge");
}

TEST_F(PlaylistEditsTest, RangeLabels) {
    const uint32_t named = marker(0, "Intro");
    char text[48];
    struct Case {
        PracticeRange range;
        const char* label;
    };
    const Case cases[] = {{{0, 3840, 0}, "Bar 1"},          {{0, 7680, 0}, "Bars 1–2"},
                          {{3840, 3841, 0}, "Bar 2"},       {{0, 7680, named}, "Intro"},
                          {{10, 10, 0}, "Practice"},        {{0, 3840, 999}, "Bar 1"}};
    for (const Case& c : cases) {
        rangeLabel(d, c.range, text, sizeof text);
        EXPECT_STREQ(text, c.label);
    }
    EXPECT_EQ(rangeLabel(d, PracticeRange{0, 7680, 0}, text, 4), std::strlen("Bars 1–2"));
    EXPECT_STREQ(text, "Bar");
}

TEST_F(PlaylistEditsTest, RefusedStepsRollBack) {
    const uint32_t list = playlist();
    const PracticeRange range{0, 3840, 0};
    expectRefusedStep(*this, [&] { return e.newPlaylist("X", nullptr); });
    expectRefusedStep(*this, [&] { return e.addPlaylistStep(list, stepOver(0, 960), 0, nullptr); });
    expectRefusedStep(*this, [&] { return e.addChunks(range, 1, 1000, 1, nullptr); });
    expectRefusedStep(*this, [&] { return e.deletePlaylist(list); });
}

TEST_F(PlaylistEditsTest, RandomEditsUndoAndRedoWhole) {
    std::vector<uint32_t> lists;
    expectRandomEditsRoundTrip(*this, 2, 300, [&](std::mt19937& rng) {
        auto pickStep = [&] { return d.playlistSteps.count ? d.playlistSteps[rng() % d.playlistSteps.count].id : 0u; };
        auto pickList = [&] { return lists.empty() ? 0u : lists[rng() % lists.size()]; };
        uint32_t out = 0;
        const PracticeRange range{int64_t(rng() % 4) * 3840, int64_t(4 + rng() % 4) * 3840, 0};
        switch (rng() % 12) {
            case 0: e.newPlaylist("L", &out); break;
            case 1: e.deletePlaylist(pickList()); break;
            case 2: e.renamePlaylist(pickList(), rng() % 2 ? "A" : "B"); break;
            case 3: e.setPlaylistFlags(pickList(), uint8_t(rng() % 3)); break;
            case 4: e.addPlaylistStep(pickList(), stepOver(0, 960, uint16_t(250 + rng() % 1800)), pickStep(), nullptr);
                break;
            case 5: {
                const uint32_t id = pickStep();
                if (!id) break;
                PlaylistStep s = *d.playlistStepById(id);
                s.speed = uint16_t(200 + rng() % 1900);
                e.changePlaylistStep(s);
                break;
            }
            case 6: e.deletePlaylistStep(pickStep()); break;
            case 7: e.movePlaylistStep(pickStep(), rng() % 6); break;
            case 8: e.addSpeedSteps(range, 500, 1000, 100 + rng() % 200, 2, rng() % 2, &out); break;
            case 9: e.addChunks(range, 1 + rng() % 3, 1000, 1, &out); break;
            case 10: e.addBurst(range, 300 + rng() % 1500, 2, &out); break;
            default: e.addLearnIt(range, d.tracks[0].id, &out); break;
        }
        if (out) lists.push_back(out);
    });
}

}  // namespace
}  // namespace kv
