// Smart part notes as events: the generator's notes pass through unchanged
// without a feel; with one, timing and dynamics follow the seed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/audio/performance/PerformanceTesting.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"
#include "core/smart/SmartStyles.h"
#include "core/smart/SmartTesting.h"

namespace kv {
namespace {

struct SmartSong : BandSong {
    SmartSong() : BandSong({"C", "Am", "F", "G"}, 4) {}
    SmartPart add(uint32_t track, uint32_t style, uint8_t feel) {
        SmartPart p = wholeSongPart(track, style);
        p.feel = feel;
        putRow(&d, kRecordSmartPart, p);
        return p;
    }
};

TEST(SmartPartEvents, WithoutFeelTheGeneratedNotesPlayAsTheyAre) {
    SmartSong s;
    const SmartPart part = s.add(s.guitar, kStyleRock, 0);
    const std::vector<SmartNote> notes = s.generate(part);
    ASSERT_GT(notes.size(), 8u);
    Built b(buildPerformance(&s.d, nullptr, 0, nullptr));
    ASSERT_EQ(b.p->events.count, notes.size());
    // Events are in play order; find each by its identity: the note number.
    for (uint32_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        const int32_t at = Performance::findEvent(b.p, 0, int32_t(part.id), uint16_t(i >> 16), kPartSmart, int16_t(i));
        ASSERT_GE(at, 0);
        const PerfEvent& e = b.p->events[uint32_t(at)];
        EXPECT_EQ(e.startTick, notes[i].tick);
        EXPECT_EQ(e.endTick, notes[i].tick + notes[i].length);
        EXPECT_NEAR(e.startSeconds, double(notes[i].tick) / 1920.0, 1e-9);
        EXPECT_EQ(e.pitch, notes[i].pitch);
        EXPECT_EQ(e.velocity, notes[i].velocity);
        EXPECT_EQ(e.string, notes[i].string);
        EXPECT_EQ(e.track, 2);
        EXPECT_EQ(e.note, 0u);
    }
}

TEST(SmartPartEvents, DrumNotesLastAQuarterBeatAndMutedLanesStaySilent) {
    SmartSong s;
    const SmartPart part = s.add(s.drums, kStyleRock, 0);
    const std::vector<SmartNote> notes = s.generate(part);
    ASSERT_GT(notes.size(), 8u);
    bool longer = false;
    for (const SmartNote& n : notes) longer = longer || n.length > 240;
    Built b(buildPerformance(&s.d, nullptr, 0, nullptr));
    ASSERT_EQ(b.p->events.count, notes.size());
    for (const PerfEvent& e : b.p->events) EXPECT_EQ(e.endTick - e.startTick, 240);
    (void)longer;

    const uint8_t lane = notes[0].string;
    Track t = *s.d.trackById(s.drums);
    t.mix[lane].flags = kLaneMuted;
    putRow(&s.d, kRecordTrack, t);
    uint32_t onLane = 0;
    for (const SmartNote& n : notes) onLane += n.string == lane;
    Built m(buildPerformance(&s.d, nullptr, 0, nullptr));
    EXPECT_EQ(m.p->events.count, notes.size() - onLane);
}

TEST(SmartPartEvents, SilencedTrackPlaysOnlyWhenADuckerListens) {
    SmartSong s;
    s.add(s.bass, kStyleRock, 0);
    Track t = *s.d.trackById(s.bass);
    t.flags |= kTrackMuted;
    putRow(&s.d, kRecordTrack, t);
    {
        Built b(buildPerformance(&s.d, nullptr, 0, nullptr));
        EXPECT_EQ(b.p->events.count, 0u);
    }
    PatchNode duck;
    initPatchNode(&duck, kDeviceDuck);
    duck.id = s.d.takeNextId();
    duck.owner = s.guitar;
    duck.params[deviceParamIndex(kDeviceDuck, "key")] = float(s.bass);
    s.d.patches.push(duck);  // the graph around it does not matter here
    Built b(buildPerformance(&s.d, nullptr, 0, nullptr));
    ASSERT_GT(b.p->events.count, 0u);
    for (const PerfEvent& e : b.p->events) EXPECT_EQ(e.muted, 1);
}

TEST(SmartPartEvents, FeelFollowsTheSeedAlone) {
    SmartSong s;
    const SmartPart part = s.add(s.bass, kStyleRock, 1);
    const std::vector<SmartNote> notes = s.generate(part);
    ASSERT_GT(notes.size(), 2u);
    Built a(buildPerformance(&s.d, nullptr, 0, nullptr)), b(buildPerformance(&s.d, nullptr, 0, nullptr));
    ASSERT_EQ(a.p->events.count, notes.size());
    ASSERT_EQ(std::memcmp(a.p->events.data, b.p->events.data, sizeof(PerfEvent) * notes.size()), 0);
    // Feel 1: at most bias + 3 + 1.2 ms either way, velocity within 10 %.
    const StyleFeel f = smartStyleParams(kStyleRock);
    for (uint32_t i = 0; i < notes.size(); ++i) {
        const int32_t at = Performance::findEvent(a.p, 0, int32_t(part.id), 0, kPartSmart, int16_t(i));
        ASSERT_GE(at, 0);
        const PerfEvent& e = a.p->events[uint32_t(at)];
        const double shift = e.startSeconds - double(notes[i].tick) / 1920.0;
        EXPECT_LE(std::fabs(shift), (std::fmax(f.single, f.chord) + 4.2) / 1000.0 + 1e-12) << i;
        EXPECT_LE(std::fabs(double(e.velocity) - notes[i].velocity), 0.1 * notes[i].velocity + 1) << i;
    }
}

TEST(SmartPartEvents, StrongFeelOfOneNoteWorkedOut) {
    // Worked apart from this code for the second bass note (number 1, tick
    // 480, velocity 86, alone at its tick: the single-note bias of 1 ms) of
    // this exact song: feel 2 scales by 1.7.
    SmartSong s;
    const SmartPart part = s.add(s.bass, kStyleRock, 2);
    const std::vector<SmartNote> notes = s.generate(part);
    ASSERT_EQ(part.seed, 1161830751u);
    ASSERT_GT(notes.size(), 2u);
    ASSERT_EQ(notes[1].tick, 480);
    ASSERT_EQ(notes[1].velocity, 86);
    ASSERT_TRUE(notes[0].tick != 480 && notes[2].tick != 480);
    Built a(buildPerformance(&s.d, nullptr, 0, nullptr));
    const int32_t at = Performance::findEvent(a.p, 0, int32_t(part.id), 0, kPartSmart, 1);
    ASSERT_GE(at, 0);
    const PerfEvent& e = a.p->events[uint32_t(at)];
    EXPECT_NEAR(e.startSeconds, 0.2520209069676667, 1e-12);
    EXPECT_NEAR(e.endSeconds - e.startSeconds, 432.0 / 1920.0, 1e-12);
    EXPECT_EQ(e.velocity, 84);  // 84.305 rounded
}

}  // namespace
}  // namespace kv
