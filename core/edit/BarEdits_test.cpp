#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"

namespace {

using namespace kv;

constexpr int64_t kBar = 3840;

// A guitar track with one voice and rows in song time put straight in.
struct BarSong : EditFixture {
    uint32_t track, voice, lane = 0, playlist = 0;

    BarSong() {
        track = d.addStringTrack("Guitar", 0);
        voice = d.addVoice(track);
    }

    void tempo(int64_t tick, double bpm, bool ramp = false) {
        TempoPointRow row{};
        row.tick = tick;
        row.bpm = bpm;
        row.ramp = ramp;
        putRow(&d, kRecordTempoPoint, row);
    }
    void meter(uint32_t bar, uint8_t numerator, uint8_t denominator, bool pickup = false) {
        putRow(&d, kRecordMeter, Meter{bar, numerator, denominator, uint8_t(pickup), 0});
    }
    void key(uint32_t bar, int8_t fifths) { putRow(&d, kRecordKeySignature, KeySignature{bar, fifths, 0, {}}); }
    uint32_t marker(int64_t tick) {
        Marker m{};
        m.id = d.takeNextId();
        m.tick = tick;
        Marker::setName(m, "M");
        putRow(&d, kRecordMarker, m);
        return m.id;
    }
    uint32_t clip(int64_t length, int64_t start) {
        const uint32_t c = d.addClip(track, length);
        note(c, 0, 1, 3);
        return d.addPlacement(voice, c, start);
    }
    uint32_t automation(int64_t start, int64_t length) {
        if (!lane) {
            AutomationLane l{d.takeNextId(), track, kTargetCc, 11, 0, 0, 0};
            putRow(&d, kRecordAutomationLane, l);
            lane = l.id;
        }
        d.newAutomation(lane, start, length);
        return d.autoPlacements[d.autoPlacements.count - 1].id;
    }
    uint32_t smartPart(int64_t start, int64_t end, uint8_t flags = 0) {
        SmartPart p{};
        p.id = d.takeNextId();
        p.track = track;
        p.start = start;
        p.end = end;
        p.complexity = 1;
        p.flags = flags;
        putRow(&d, kRecordSmartPart, p);
        return p.id;
    }
    uint32_t step(int64_t start, int64_t end) {
        if (!playlist) {
            Playlist l{};
            l.id = d.takeNextId();
            std::strcpy(l.name, "Practice");
            putRow(&d, kRecordPlaylist, l);
            playlist = l.id;
        }
        PlaylistStep s{};
        s.id = d.takeNextId();
        s.playlist = playlist;
        s.order = s.id;
        s.start = start;
        s.end = end;
        s.speed = 1000;
        putRow(&d, kRecordPlaylistStep, s);
        return s.id;
    }
    void syncPin(int64_t tick) {
        std::vector<float> samples(8000, 0.1f);
        RecordingPlacement r{};
        r.id = d.takeNextId();
        r.source = uint32_t(MediaSources::addAudio(&d.media, "Take", samples.data(), 8000, 1, 8000.0));
        r.volume = 100;
        putRow(&d, kRecordRecordingPlacement, r);
        SyncPin p{d.takeNextId(), r.id, tick, 1.0, 0, {}};
        putRow(&d, kRecordSyncPin, p);
    }

    std::vector<std::tuple<int64_t, double, int>> tempoPoints() const {
        std::vector<std::tuple<int64_t, double, int>> out;
        for (const TempoPoint& p : d.tempo.points) out.emplace_back(p.tick, p.bpm, p.ramp);
        return out;
    }
    std::vector<std::tuple<uint32_t, int, int, int>> meterRows() const {
        std::vector<std::tuple<uint32_t, int, int, int>> out;
        for (const Meter& m : d.meters.meters) out.emplace_back(m.bar, m.numerator, m.denominator, m.pickup);
        return out;
    }
    std::vector<std::pair<uint32_t, int>> keyRows() const {
        std::vector<std::pair<uint32_t, int>> out;
        for (const KeySignature& k : d.keys) out.emplace_back(k.bar, k.fifths);
        return out;
    }
    int64_t startOf(uint32_t placement) const { return d.placementById(placement)->start; }
};

using Tempo = std::vector<std::tuple<int64_t, double, int>>;
using Meters = std::vector<std::tuple<uint32_t, int, int, int>>;
using Keys = std::vector<std::pair<uint32_t, int>>;

TEST(BarEdits, CountsOutOfRangeAndSyncPinsAfterTheBarAnswerBadArgument) {
    BarSong f;
    f.clip(960, kBar);
    f.marker(6 * kBar);
    f.syncPin(4 * kBar);
    struct Case {
        const char* label;
        bool insert;
        uint32_t bar, count;
    };
    const Case cases[] = {
        {"insert none", true, 1, 0},          {"insert 1001", true, 1, 1001},
        {"delete none", false, 1, 0},         {"delete 10001", false, 1, 10001},
        {"insert before a pin", true, 2, 1},  {"insert at a pin", true, 4, 1},
        {"delete before a pin", false, 2, 1}, {"delete past the last bar", false, UINT32_MAX, 2},
    };
    for (const Case& c : cases)
        expectNoStep(
            f, kEditBadArgument,
            [&] { return c.insert ? f.e.insertBars(c.bar, c.count) : f.e.deleteBars(c.bar, c.count); }, c.label);
    // After the last pin the bars may change.
    expectOneStep(f, "Insert Bars", [&] { return f.e.insertBars(5, 1000); });
    expectOneStep(f, "Delete Bars", [&] { return f.e.deleteBars(5, 10000); });
}

// Time and key signatures stay at or before bar 100000, the last a song
// file keeps them at: bars that would push one past it are not inserted.
TEST(BarEdits, InsertingStopsShortOfPushingASignaturePastTheLastBar) {
    for (bool key : {false, true}) {
        BarSong f;
        ASSERT_EQ(key ? f.e.setKeySignature(99990, 2, false) : f.e.setTimeSignature(99990, 3, 4), kEditDone);
        expectNoStep(f, kEditBadArgument, [&] { return f.e.insertBars(50, 11); }, key ? "key" : "meter");
        expectOneStep(f, "Insert Bars", [&] { return f.e.insertBars(50, 10); }, key ? "key" : "meter");
        if (key) {
            EXPECT_NE(f.d.keyAtBar(100000), nullptr);
        } else {
            EXPECT_NE(f.d.meters.atBar(100000), nullptr);
        }
    }
}

TEST(BarEdits, InsertingMovesEverythingFromTheBarLineAndCutsWhatSpansIt) {
    BarSong f;
    const uint32_t before = f.clip(960, 0);
    const uint32_t spanning = f.clip(2 * kBar, 2 * kBar);
    const uint32_t after = f.clip(960, 3 * kBar);
    const uint32_t early = f.marker(3 * kBar - 1);
    const uint32_t late = f.marker(3 * kBar);
    const uint32_t autoAfter = f.automation(4 * kBar, 960);
    expectOneStep(f, "Insert Bars", [&] { return f.e.insertBars(3, 2); });
    EXPECT_EQ(f.startOf(before), 0);
    EXPECT_EQ(f.startOf(spanning), 2 * kBar);
    EXPECT_EQ(f.d.placementLength(*f.d.placementById(spanning)), kBar);
    EXPECT_EQ(f.startOf(after), 3 * kBar + 2 * kBar);
    EXPECT_EQ(f.d.markerById(early)->tick, 3 * kBar - 1);
    EXPECT_EQ(f.d.markerById(late)->tick, 5 * kBar);
    EXPECT_EQ(f.d.automationPlacementById(autoAfter)->start, 6 * kBar);
    // The second part of the cut clip starts where the music resumes.
    int cut = 0;
    for (const Placement& p : f.d.placements) {
        if (p.id == before || p.id == spanning || p.id == after) continue;
        EXPECT_EQ(p.start, 5 * kBar);
        EXPECT_EQ(f.d.placementLength(p), kBar);
        ++cut;
    }
    EXPECT_EQ(cut, 1);
}

TEST(BarEdits, InsertingBeforeAPickupGivesFullBarsAndKeepsTheStart) {
    BarSong f;
    f.meter(0, 3, 4, true);
    f.meter(1, 4, 4);
    f.tempo(0, 90, true);
    f.tempo(kBar, 120);
    f.key(0, 2);
    f.key(3, -1);
    expectOneStep(f, "Insert Bars", [&] { return f.e.insertBars(0, 2); });
    EXPECT_EQ(f.meterRows(), (Meters{{0, 4, 4, 0}, {2, 3, 4, 0}, {3, 4, 4, 0}}));
    // The first tempo stays without its ramp; the ramp goes with the music.
    EXPECT_EQ(f.tempoPoints(), (Tempo{{0, 90, 0}, {2 * kBar, 90, 1}, {3 * kBar, 120, 0}}));
    EXPECT_EQ(f.keyRows(), (Keys{{0, 2}, {2, 2}, {5, -1}}));
}

TEST(BarEdits, ARampThatBeginsBeforeTheBarStretchesOverTheNewBars) {
    BarSong f;
    f.tempo(0, 100, true);
    f.tempo(2 * kBar, 140);
    const uint32_t spans = f.smartPart(kBar / 2, 3 * kBar);
    const uint32_t whole = f.smartPart(0, 4 * kBar, kSmartWholeSong);
    const uint32_t later = f.smartPart(2 * kBar, 3 * kBar);
    const uint32_t practice = f.step(0, 2 * kBar);
    ASSERT_EQ(f.e.insertBars(1, 1), kEditDone);
    EXPECT_EQ(f.tempoPoints(), (Tempo{{0, 100, 1}, {3 * kBar, 140, 0}}));
    EXPECT_EQ(f.d.smartPartById(spans)->start, kBar / 2);
    EXPECT_EQ(f.d.smartPartById(spans)->end, 4 * kBar);
    EXPECT_EQ(f.d.smartPartById(whole)->end, 4 * kBar);
    EXPECT_EQ(f.d.smartPartById(later)->start, 3 * kBar);
    EXPECT_EQ(f.d.playlistStepById(practice)->end, 3 * kBar);
}

TEST(BarEdits, DeletingTheOnlyTempoChangeKeepsTheSpeedAfterTheGap) {
    BarSong f;
    f.tempo(2 * kBar, 150);
    f.tempo(6 * kBar, 80, true);
    f.tempo(8 * kBar, 60);
    expectOneStep(f, "Delete Bars", [&] { return f.e.deleteBars(1, 2); });
    EXPECT_EQ(f.tempoPoints(), (Tempo{{0, 120, 0}, {kBar, 150, 0}, {4 * kBar, 80, 1}, {6 * kBar, 60, 0}}));
    // Inside a ramp: the point takes the tempo the ramp had reached.
    ASSERT_EQ(f.e.deleteBars(4, 1), kEditDone);
    EXPECT_EQ(f.tempoPoints(), (Tempo{{0, 120, 0}, {kBar, 150, 0}, {4 * kBar, 70, 0}, {5 * kBar, 60, 0}}));
}

TEST(BarEdits, DeletingTheBarsOfAPickupStartsWithTheMeterInForceAfterThem) {
    {
        BarSong f;
        f.meter(0, 3, 4, true);
        f.meter(1, 4, 4);
        f.meter(3, 6, 8);
        f.key(1, 3);
        ASSERT_EQ(f.e.deleteBars(0, 4), kEditDone);
        EXPECT_EQ(f.meterRows(), (Meters{{0, 6, 8, 0}}));
        EXPECT_EQ(f.keyRows(), (Keys{{0, 3}}));
    }
    {
        BarSong f;
        f.meter(0, 3, 4, true);
        f.meter(4, 5, 4);
        f.meter(6, 2, 4);
        f.key(0, 1);
        f.key(4, 2);
        ASSERT_EQ(f.e.deleteBars(0, 4), kEditDone);
        EXPECT_EQ(f.meterRows(), (Meters{{0, 5, 4, 0}, {2, 2, 4, 0}}));
        EXPECT_EQ(f.keyRows(), (Keys{{0, 2}}));
    }
}

TEST(BarEdits, DeletingRemovesWhatLiesInsideAndShortensWhatOverlaps) {
    BarSong f;
    const uint32_t inside = f.clip(960, 2 * kBar);
    const uint32_t spanning = f.clip(3 * kBar, kBar + kBar / 2);
    const uint32_t after = f.clip(960, 5 * kBar);
    const uint32_t autoInside = f.automation(3 * kBar, 960);
    const uint32_t markInside = f.marker(2 * kBar);
    const uint32_t markAfter = f.marker(4 * kBar);
    const uint32_t partInside = f.smartPart(2 * kBar, 3 * kBar);
    const uint32_t partOver = f.smartPart(kBar, 5 * kBar);
    const uint32_t stepInside = f.step(2 * kBar + 1, 4 * kBar);
    const uint32_t stepOver = f.step(3 * kBar, 6 * kBar);
    expectOneStep(f, "Delete Bars", [&] { return f.e.deleteBars(2, 2); });
    EXPECT_EQ(f.d.placementById(inside), nullptr);
    EXPECT_EQ(f.d.automationPlacementById(autoInside), nullptr);
    EXPECT_EQ(f.d.markerById(markInside), nullptr);
    EXPECT_EQ(f.d.smartPartById(partInside), nullptr);
    EXPECT_EQ(f.d.playlistStepById(stepInside), nullptr);
    EXPECT_EQ(f.startOf(after), 3 * kBar);
    EXPECT_EQ(f.d.markerById(markAfter)->tick, 2 * kBar);
    EXPECT_EQ(f.d.placementLength(*f.d.placementById(spanning)), kBar / 2);
    EXPECT_EQ(f.d.smartPartById(partOver)->end, 3 * kBar);
    EXPECT_EQ(f.d.playlistStepById(stepOver)->start, 2 * kBar);
    EXPECT_EQ(f.d.playlistStepById(stepOver)->end, 4 * kBar);
    // What was left of the cut clip after the gap follows the music.
    int tail = 0;
    for (const Placement& p : f.d.placements) tail += p.start == 2 * kBar && f.d.placementLength(p) == kBar / 2;
    EXPECT_EQ(tail, 1);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

// The notes as they sound: (song tick, fret) of every pass of every placement.
std::vector<std::pair<int64_t, int>> soundingNotes(const Document& d) {
    std::vector<std::pair<int64_t, int>> out;
    for (const Placement& p : d.placements) {
        const StoredClip* c = d.clipById(p.clip);
        const int64_t length = d.placementLength(p);
        for (int64_t pass = 0; c && pass < length; pass += c->length)
            for (uint64_t h : c->notes) {
                EntitySnapshot s;
                d.entities.get(h, &s);
                if (pass + s.noteCore.start < length) out.emplace_back(p.start + pass + s.noteCore.start, s.stringFret.fret);
            }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Music that starts exactly where the deleted bars end is the first music
// after the gap: it is kept and moves back to the gap, whether it sits inside
// a clip that spans the bars or starts a placement of its own; music that
// ends exactly where the gap begins stays.
TEST(BarEdits, MusicAtTheEndOfTheDeletedBarsIsKept) {
    BarSong f;
    // Bars 0 to 3 in one clip, a note at the start of each bar (frets 0..3).
    const uint32_t spanning = f.d.addClip(f.track, 4 * kBar);
    for (int b = 0; b < 4; ++b) f.note(spanning, b * kBar, 1, b);
    f.d.addPlacement(f.voice, spanning, 0);
    // A placement of its own from exactly bar 3, fret 7 on its first tick.
    const uint32_t own = f.d.addClip(f.track, kBar);
    f.note(own, 0, 1, 7);
    const uint32_t atEnd = f.d.addPlacement(f.voice, own, 3 * kBar);
    // One that ends exactly at bar 1, fret 9 on its last beat.
    const uint32_t before = f.d.addClip(f.track, 960);
    f.note(before, 720, 1, 9);
    f.d.addPlacement(f.voice, before, 0);
    const uint32_t markAtEnd = f.marker(3 * kBar);

    // Delete bars 1 and 2: ticks 3840 to 11520.
    expectOneStep(f, "Delete Bars", [&] { return f.e.deleteBars(1, 2); });
    const std::vector<std::pair<int64_t, int>> want = {{0, 0}, {720, 9}, {kBar, 3}, {kBar, 7}};
    EXPECT_EQ(soundingNotes(f.d), want);
    ASSERT_NE(f.d.placementById(atEnd), nullptr);
    EXPECT_EQ(f.startOf(atEnd), kBar);
    ASSERT_NE(f.d.markerById(markAtEnd), nullptr);
    EXPECT_EQ(f.d.markerById(markAtEnd)->tick, kBar);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

TEST(BarEdits, ARefusedStepRollsBackEveryPart) {
    BarSong f;
    f.clip(2 * kBar, kBar);
    f.marker(3 * kBar);
    f.tempo(2 * kBar, 100);
    expectRefusedStep(f, [&] { EXPECT_EQ(f.e.insertBars(2, 3), kEditDone); });
    expectRefusedStep(f, [&] { EXPECT_EQ(f.e.deleteBars(1, 2), kEditDone); });
}

// Several meters, a ramp from the start and one later, markers, keys,
// automation and linked clips, none of them across a bar line.
void buildRichSong(BarSong& f) {
    f.meter(2, 3, 4);
    f.meter(4, 7, 8);
    f.meter(6, 4, 4);
    f.tempo(0, 100, true);
    f.tempo(kBar, 120);
    f.tempo(f.d.meters.barStart(3), 140, true);
    f.tempo(f.d.meters.barStart(7), 90);
    f.key(0, 0);
    f.key(4, 2);
    f.key(7, -1);
    for (uint32_t bar : {0u, 2u, 3u, 5u}) {
        const int64_t at = f.d.meters.barStart(bar);
        f.marker(at + 100);
        f.automation(at, 960);
    }
    AutoPlacement linked = f.d.autoPlacements[0];
    linked.id = f.d.takeNextId();
    linked.start = f.d.meters.barStart(6) + 480;
    putRow(&f.d, kRecordAutoPlacement, linked);
    f.marker(0);
    f.marker(f.d.meters.barStart(12) + 5);
    const uint32_t a = f.d.placementById(f.clip(2880, 0))->clip;
    for (uint32_t bar : {2u, 3u, 5u}) f.d.addPlacement(f.voice, a, f.d.meters.barStart(bar));
    const uint32_t b = f.d.placementById(f.clip(1920, f.d.meters.barStart(1)))->clip;
    f.d.addPlacement(f.voice, b, f.d.meters.barStart(4) + 960);
    for (uint32_t bar : {6u, 7u}) f.d.addPlacement(f.voice, b, f.d.meters.barStart(bar));
    f.smartPart(f.d.meters.barStart(2), f.d.meters.barStart(5));
    f.smartPart(0, f.d.meters.barStart(8), kSmartWholeSong);
    f.step(f.d.meters.barStart(1), f.d.meters.barStart(4));
}

TEST(BarEdits, InsertingThenDeletingTheSameBarsRestoresTheSong) {
    for (uint32_t count : {1u, 3u}) {
        for (uint32_t bar = 0; bar <= 12; ++bar) {
            SCOPED_TRACE(testing::Message() << count << " bars at bar " << bar);
            BarSong f;
            buildRichSong(f);
            const uint64_t hash = f.d.contentHash();
            ASSERT_EQ(f.e.insertBars(bar, count), kEditDone);
            EXPECT_NE(f.d.contentHash(), hash);
            EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
            ASSERT_EQ(f.e.deleteBars(bar, count), kEditDone);
            EXPECT_EQ(f.d.contentHash(), hash);
            ASSERT_TRUE(f.e.history.undo(&f.d));
            ASSERT_TRUE(f.e.history.undo(&f.d));
            EXPECT_EQ(f.d.contentHash(), hash);
        }
    }
}

}  // namespace
