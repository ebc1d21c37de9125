#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"

namespace {

using namespace kv;

constexpr int64_t kBar = 3840;

// A guitar clip of four bars, one note at the start of each bar, played
// three times over by one placement at bar 1; an automation lane whose
// clip of one bar, with points at 0 and 1920, repeats over four bars.
struct SplitSong : EditFixture {
    uint32_t track, voice, clip, placement;
    uint32_t lane, autoClip, autoPlacement;

    SplitSong() {
        track = d.addStringTrack("Guitar", 0);
        voice = d.addVoice(track);
        clip = d.addClip(track, 4 * kBar);
        placement = d.addPlacement(voice, clip, kBar);
        Placement p = *d.placementById(placement);
        p.span = 12 * kBar;
        putRow(&d, kRecordPlacement, p);
        for (int32_t bar = 0; bar < 4; ++bar) note(clip, bar * kBar, 0, bar + 1);

        AutomationLane l{d.takeNextId(), track, kTargetCc, 7, 0, 0, 0};
        putRow(&d, kRecordAutomationLane, l);
        lane = l.id;
        autoClip = d.newAutomation(lane, 0, kBar);
        autoPlacement = d.autoPlacements[0].id;
        AutoPlacement a = d.autoPlacements[0];
        a.span = 4 * kBar;
        putRow(&d, kRecordAutoPlacement, a);
        for (int64_t tick : {0, 1920}) {
            EntitySnapshot s;
            s.clear();
            s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
            s.automationPoint.tick = tick;
            s.automationPoint.value = int32_t(tick / 20);
            s.pointClip.clip = int32_t(autoClip);
            uint64_t h = 0;
            d.newEntityId(&h);
            d.putEntity(h, &s, nullptr);
        }
    }

    // Frets of a clip's notes in list order, with their starts.
    std::vector<std::pair<int64_t, int32_t>> music(uint32_t c) const {
        std::vector<std::pair<int64_t, int32_t>> out;
        for (uint64_t h : d.clipById(c)->notes) {
            const EntitySnapshot s = get(h);
            out.emplace_back(s.noteCore.start, s.stringFret.fret);
        }
        return out;
    }
    std::vector<int64_t> points(uint32_t c) const {
        std::vector<int64_t> out;
        for (uint64_t h : d.automationClipById(c)->points) out.push_back(get(h).automationPoint.tick);
        return out;
    }
};

TEST(PlacementSplits, TicksOutsideThePlacementAnswerBadArgument) {
    SplitSong f;
    const int64_t cases[] = {kBar, 13 * kBar, 0, 20 * kBar};
    for (int64_t tick : cases) {
        uint32_t out = 9;
        expectNoStep(
            f, kEditBadArgument, [&] { return f.e.splitPlacement(f.placement, tick, &out); }, std::to_string(tick));
        EXPECT_EQ(out, 0u);
        expectNoStep(
            f, kEditBadArgument, [&] { return f.e.splitAutomationPlacement(f.autoPlacement, tick - kBar, &out); },
            std::to_string(tick));
        EXPECT_EQ(f.e.splitAutomationPlacementAt(f.autoPlacement, tick - kBar), 0u);
    }
    expectNoStep(f, kEditBadArgument, [&] { return f.e.splitPlacement(999, 2 * kBar, nullptr); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.splitAutomationPlacement(999, kBar, nullptr); });
}

TEST(PlacementSplits, ACutInsideAPassRotatesANewClip) {
    SplitSong f;
    Tuplet inside{f.d.takeNextId(), f.clip, 2 * kBar + 480, 480, 3, 2, 4, {}};
    Tuplet before{f.d.takeNextId(), f.clip, 480, 480, 3, 2, 4, {}};
    putRow(&f.d, kRecordTuplet, inside);
    putRow(&f.d, kRecordTuplet, before);
    uint32_t out = 0;
    // Bar 6 of the placement: bar 2 of the clip's second pass.
    expectOneStep(f, "Split Clip", [&] { return f.e.splitPlacement(f.placement, 7 * kBar, &out); });
    ASSERT_NE(out, 0u);
    const Placement& first = *f.d.placementById(f.placement);
    const Placement& second = *f.d.placementById(out);
    EXPECT_EQ(first.span, 6 * kBar);
    EXPECT_EQ(first.clip, f.clip);
    EXPECT_EQ(second.start, 7 * kBar);
    EXPECT_EQ(second.span, 6 * kBar);
    EXPECT_EQ(second.voice, f.voice);
    ASSERT_NE(second.clip, f.clip);
    // Bars 3 and 4 of the old clip, then bars 1 and 2.
    const std::vector<std::pair<int64_t, int32_t>> expected = {{0, 3}, {kBar, 4}, {2 * kBar, 1}, {3 * kBar, 2}};
    EXPECT_EQ(f.music(second.clip), expected);
    EXPECT_EQ(f.d.clipById(second.clip)->length, 4 * kBar);
    std::vector<int64_t> tuplets;
    for (const Tuplet& t : f.d.tuplets)
        if (t.clip == second.clip) tuplets.push_back(t.start);
    EXPECT_EQ(tuplets, std::vector<int64_t>{480}) << "the tuplet shifted before the clip is left out";
}

TEST(PlacementSplits, ACutOnAPassBoundaryShowsTheSameClip) {
    SplitSong f;
    uint32_t out = 0;
    ASSERT_EQ(f.e.splitPlacement(f.placement, 5 * kBar, &out), kEditDone);
    EXPECT_EQ(f.d.placementById(out)->clip, f.clip);
    EXPECT_EQ(f.d.placementById(out)->span, 8 * kBar);
    EXPECT_EQ(f.d.placementById(f.placement)->span, 0) << "one whole pass is stored as 0";
    EXPECT_EQ(f.d.contents.count, 1u);
}

TEST(PlacementSplits, AudioSplitsOnlyInsideItsFirstPass) {
    SplitSong f;
    Track t;
    f.d.makeAudioTrack(&t, "Audio");
    putRow(&f.d, kRecordTrack, t);
    const uint32_t voice = f.d.addVoice(t.id);
    std::vector<float> samples(80000, 0.25f);
    const uint32_t source = uint32_t(MediaSources::addAudio(&f.d.media, "Take", samples.data(), 80000, 1, 8000.0));
    uint32_t p = 0;
    ASSERT_EQ(f.e.addAudioClip(t.id, source, 0, 0.0, 4.0, &p), kEditDone);  // 4 s = 8 beats at 120
    const int64_t length = f.d.placementLength(*f.d.placementById(p));
    ASSERT_EQ(length, 2 * kBar);
    Placement repeated = *f.d.placementById(p);
    repeated.span = 3 * length;
    putRow(&f.d, kRecordPlacement, repeated);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.splitPlacement(p, length + 960, nullptr); });

    uint32_t out = 0;
    expectOneStep(f, "Split Clip", [&] { return f.e.splitPlacement(p, kBar, &out); });
    const Placement& second = *f.d.placementById(out);
    EXPECT_EQ(second.start, kBar);
    EXPECT_EQ(second.span, 0);
    EXPECT_EQ(second.voice, voice);
    const StoredClip& own = *f.d.clipById(second.clip);
    EXPECT_NE(own.id, f.d.placementById(p)->clip);
    EXPECT_EQ(own.source, source);
    EXPECT_EQ(own.length, kBar);
    EXPECT_DOUBLE_EQ(own.offset, 2.0);
    EXPECT_EQ(f.d.placementById(p)->span, kBar);
}

TEST(PlacementSplits, AutomationSplitsLinkedOnABoundaryAndTrimmedInside) {
    SplitSong f;
    uint32_t linked = 0;
    expectOneStep(f, "Duplicate Clip (Linked)",
                  [&] { return f.e.splitAutomationPlacement(f.autoPlacement, kBar, &linked); });
    const AutoPlacement& second = *f.d.automationPlacementById(linked);
    EXPECT_EQ(second.clip, f.autoClip);
    EXPECT_EQ(second.start, kBar);
    EXPECT_EQ(second.span, 3 * kBar);
    EXPECT_EQ(f.d.automationPlacementById(f.autoPlacement)->span, 0);

    uint32_t own = 0;
    expectOneStep(f, "Duplicate Clip", [&] { return f.e.splitAutomationPlacement(linked, 2 * kBar + 960, &own); });
    const AutoPlacement& third = *f.d.automationPlacementById(own);
    EXPECT_EQ(third.start, 2 * kBar + 960);
    EXPECT_NE(third.clip, f.autoClip);
    EXPECT_EQ(f.d.automationClipById(third.clip)->length, kBar - 960);
    EXPECT_EQ(f.d.automationPlacementLength(third), 2 * kBar - 960);
    EXPECT_EQ(f.points(third.clip), std::vector<int64_t>{960});
    EXPECT_EQ(f.d.automationPlacementLength(*f.d.automationPlacementById(linked)), kBar + 960);
    EXPECT_EQ(f.points(f.autoClip), (std::vector<int64_t>{0, 1920}));
}

TEST(PlacementSplits, ARefusedSplitLeavesNoTrace) {
    SplitSong f;
    uint32_t out = 3;
    expectRefusedStep(f, [&] { EXPECT_EQ(f.e.splitPlacement(f.placement, 7 * kBar, &out), kEditRefused); });
    EXPECT_EQ(out, 0u);
    expectRefusedStep(f, [&] { EXPECT_EQ(f.e.splitAutomationPlacementAt(f.autoPlacement, 960), 0u); });
}

}  // namespace
