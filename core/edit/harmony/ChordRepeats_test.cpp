#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/edit/harmony/HarmonyTesting.h"

namespace kv {
namespace {

using Heard = std::vector<std::pair<int64_t, std::string>>;
constexpr int64_t kBar = 3840;

// Chords in every bar from bar 0 to bar 11 of a song of a 12-bar guitar part.
struct RepeatSong : HarmonyFixture {
    uint32_t lane = 0;
    RepeatSong() {
        const uint32_t guitar = track(kTrackStrings, "Guitar");
        const uint32_t part = clip(guitar, 12 * kBar, 0);
        fretted(part, 11 * kBar, 0, 3);
        lane = track(kTrackChords, "Chords");
        const uint32_t c = clip(lane, 12 * kBar, 0);
        static const char* const kNames[12] = {"C", "Am", "F", "G", "Dm", "G7", "Em", "A7", "Dm7", "G", "C", "C"};
        for (int64_t bar = 0; bar < 12; ++bar) chord(c, bar * kBar, kNames[bar]);
    }
    std::vector<const Placement*> lanePlacements() {
        std::vector<const Placement*> out;
        for (const Placement& p : d.placements)
            if (d.voiceById(p.voice)->trackId == lane) out.push_back(&p);
        return out;
    }
};

TEST(RepeatBars, BarsFourToSixThreeTimesReplaceWhatFollowed) {
    RepeatSong f;
    expectOneStep(f, "Repeat Bars", [&] { return f.e.repeatBars(15360, 23040, 3, false); });
    uint32_t found = 0;
    for (const Placement* p : f.lanePlacements()) {
        if (p->start != 15360) continue;
        ++found;
        EXPECT_EQ(f.d.clipById(p->clip)->length, 7680);
        EXPECT_EQ(f.d.placementLength(*p), 23040);
    }
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(f.heardChords(), (Heard{{0, "C"},
                                      {kBar, "Am"},
                                      {2 * kBar, "F"},
                                      {3 * kBar, "G"},
                                      {4 * kBar, "Dm"},
                                      {5 * kBar, "G7"},
                                      {6 * kBar, "Dm"},
                                      {7 * kBar, "G7"},
                                      {8 * kBar, "Dm"},
                                      {9 * kBar, "G7"},
                                      {10 * kBar, "C"},
                                      {11 * kBar, "C"}}));
    EXPECT_TRUE(chordsRepeatAt(f.d, 7 * kBar));
    EXPECT_FALSE(chordsRepeatAt(f.d, kBar));
}

TEST(RepeatBars, WithInsertTheFollowingMusicMovesOn) {
    RepeatSong f;
    expectOneStep(f, "Repeat Bars", [&] { return f.e.repeatBars(15360, 23040, 3, true); });
    const Heard heard = f.heardChords();
    ASSERT_GE(heard.size(), 16u);
    EXPECT_EQ(heard[10], (std::pair<int64_t, std::string>{10 * kBar, "Em"})) << "bar 6 moved by four bars";
    EXPECT_EQ(heard[15], (std::pair<int64_t, std::string>{15 * kBar, "C"}));
    // The guitar's last note moved with the bars.
    EXPECT_EQ(f.d.songEndTick(), 16 * kBar);
}

TEST(RepeatBars, RefusesRangesOffTheBarLinesAndTimesOutOfRange) {
    RepeatSong f;
    struct Case {
        int64_t from, to;
        uint32_t times;
    } const cases[] = {{100, kBar, 2}, {0, kBar + 1, 2}, {kBar, kBar, 2}, {2 * kBar, kBar, 2},
                       {-kBar, kBar, 2}, {0, kBar, 1}, {0, kBar, 100}};
    for (const Case& c : cases)
        expectNoStep(f, kEditBadArgument, [&] { return f.e.repeatBars(c.from, c.to, c.times, false); });
}

TEST(RepeatPasses, MakingAPassDifferentIsolatesItWithItsOwnClip) {
    HarmonyFixture f;
    const uint32_t lane = f.track(kTrackChords, "Chords");
    const uint32_t clip = f.clip(lane, kBar, 0, 3 * kBar);
    f.chord(clip, 0, "E");
    f.chord(clip, 1920, "B7");
    const Heard sound = f.heardChords();
    expectOneStep(f, "Make This Pass Different", [&] { return f.e.makePassDifferent(kBar + 960); });
    std::vector<std::pair<int64_t, uint32_t>> placements;
    for (const Placement& p : f.d.placements) placements.emplace_back(p.start, p.clip);
    std::sort(placements.begin(), placements.end());
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0].first, 0);
    EXPECT_EQ(placements[1].first, kBar);
    EXPECT_EQ(placements[2].first, 2 * kBar);
    EXPECT_EQ(placements[0].second, clip);
    EXPECT_EQ(placements[2].second, clip);
    EXPECT_NE(placements[1].second, clip);
    EXPECT_EQ(f.heardChords(), sound);
    EXPECT_FALSE(chordsRepeatAt(f.d, kBar + 960));
    expectNoStep(f, kEditDone, [&] { return f.e.makePassDifferent(kBar + 960); });
}

TEST(RepeatPasses, WritingOutARepeatGivesEveryPassItsOwnClip) {
    HarmonyFixture f;
    const uint32_t lane = f.track(kTrackChords, "Chords");
    const uint32_t clip = f.clip(lane, kBar, kBar, 4 * kBar);
    f.chord(clip, 960, "Bb");
    const Heard sound = f.heardChords();
    expectOneStep(f, "Write Out Repeat", [&] { return f.e.writeOutRepeat(2 * kBar); });
    std::vector<uint32_t> clips;
    for (const Placement& p : f.d.placements) {
        EXPECT_EQ(f.d.placementLength(p), kBar);
        EXPECT_EQ(f.d.linkedPlacementCount(p.id), 1u);
        clips.push_back(p.clip);
    }
    EXPECT_EQ(clips.size(), 4u);
    std::sort(clips.begin(), clips.end());
    EXPECT_EQ(std::unique(clips.begin(), clips.end()), clips.end());
    EXPECT_EQ(f.heardChords(), sound);
}

TEST(RepeatPasses, ASequenceThatDoesNotRepeatIsLeftAlone) {
    HarmonyFixture f;
    const uint32_t lane = f.track(kTrackChords, "Chords");
    f.chord(f.clip(lane, 2 * kBar, 0), 0, "C");
    expectNoStep(f, kEditDone, [&] { return f.e.makePassDifferent(960); });
    expectNoStep(f, kEditDone, [&] { return f.e.writeOutRepeat(960); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.writeOutRepeat(5 * kBar); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.makePassDifferent(-1); });
    HarmonyFixture none;
    expectNoStep(none, kEditBadArgument, [&] { return none.e.makePassDifferent(0); });
}

TEST(RepeatPasses, LinkedPlacementsAreRepeatsToo) {
    HarmonyFixture f;
    const uint32_t lane = f.track(kTrackChords, "Chords");
    const uint32_t clip = f.clip(lane, kBar, 0);
    f.d.addPlacement(firstVoiceOf(f.d, lane), clip, 2 * kBar);
    f.chord(clip, 0, "F#m");
    EXPECT_TRUE(chordsRepeatAt(f.d, 2 * kBar));
    expectOneStep(f, "Make This Pass Different", [&] { return f.e.makePassDifferent(2 * kBar); });
    EXPECT_NE(f.d.placements[1].clip, f.d.placements[0].clip);
    EXPECT_EQ(f.heardChords(), (Heard{{0, "F#m"}, {2 * kBar, "F#m"}}));
}

}  // namespace
}  // namespace kv
