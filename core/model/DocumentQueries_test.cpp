#include <gtest/gtest.h>

#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

uint64_t addPoint(Document* d, uint32_t clip, int64_t tick) {
    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
    s.automationPoint.tick = tick;
    s.automationPoint.value = 64;
    s.pointClip.clip = int32_t(clip);
    uint64_t h;
    d->newEntityId(&h);
    d->putEntity(h, &s, nullptr);
    return h;
}

TEST(DocumentQueries, LaneSegmentsRepeatTheClipAcrossTheSpan) {
    TestDocument doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    AutomationLane lane{doc->takeNextId(), track, kTargetVolume, 0, 0, 0, 0};
    putRow(&doc.d, kRecordAutomationLane, lane);
    uint32_t clip = doc->newAutomation(lane.id, 0, 3840);
    addPoint(&doc.d, clip, 1920);
    addPoint(&doc.d, clip, 0);
    AutoPlacement p = doc->autoPlacements[0];
    p.start = 100;
    p.span = 9600;
    putRow(&doc.d, kRecordAutoPlacement, p);
    EXPECT_EQ(doc->automationPlacementLength(p), 9600);
    EXPECT_EQ(doc->laneOfPlacement(p), lane.id);
    EXPECT_EQ(doc->automationPlacementAt(lane.id, 100 + 9599)->id, p.id);
    EXPECT_EQ(doc->automationPlacementAt(lane.id, 100 + 9600), nullptr);

    Array<LaneSegment> segments;
    segments.init(nullptr);
    doc->laneSegments(lane.id, &segments);
    std::vector<int64_t> ticks;
    for (const LaneSegment& s : segments) ticks.push_back(s.tick);
    EXPECT_EQ(ticks, (std::vector<int64_t>{100, 2020, 3940, 5860, 7780}));
    EXPECT_EQ(segments[0].placement, p.id);

    // A clip shortened under its points over a vast span: nothing to place, no endless walk.
    AutoContent shorter{clip, lane.id, 10};
    putRow(&doc.d, kRecordAutoContent, shorter);
    AutoPlacement vast = p;
    vast.span = int64_t(1) << 62;
    putRow(&doc.d, kRecordAutoPlacement, vast);
    doc->laneSegments(lane.id, &segments);
    ASSERT_EQ(segments.count, (1u << 22));  // the point at 0 every 10 ticks, up to the bound
    EXPECT_EQ(segments[1].tick - segments[0].tick, 10);
    segments.free();
}

TEST(DocumentQueries, PatchRunsAndChains) {
    TestDocument doc;
    uint32_t owner = doc->addStringTrack("Gtr", 0);
    auto node = [&doc, owner](uint32_t kind) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = doc->takeNextId();
        n.owner = owner;
        putRow(&doc.d, kRecordPatchNode, n);
        return n.id;
    };
    auto wire = [&doc, owner](uint32_t from, uint32_t to) {
        PatchWire w{doc->takeNextId(), owner, from, to, 0, 0, {}};
        putRow(&doc.d, kRecordPatchWire, w);
    };
    EXPECT_EQ(doc->takesMode(owner), 1u);  // no source yet
    EXPECT_EQ(doc->sourceWidth(owner), 1.0);
    uint32_t source = node(5), drive = node(1), amp = node(2), output = node(6);
    node(1);  // a drive not on the chain
    wire(amp, output);
    wire(drive, amp);
    wire(source, drive);
    const PatchNode* first;
    EXPECT_EQ(doc->patchesOf(owner, &first), 5u);
    EXPECT_EQ(first->id, source);
    EXPECT_EQ(doc->patchesOf(owner + 1, &first), 0u);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(doc->wiresOf(owner, nullptr), 3u);
    EXPECT_EQ(doc->patchOfType(owner, 2)->id, amp);

    const PatchNode* chain[4];
    ASSERT_EQ(doc->patchChain(owner, chain, 4), 2u);
    EXPECT_EQ(chain[0]->id, drive);
    EXPECT_EQ(chain[1]->id, amp);
    EXPECT_EQ(doc->patchChain(owner, chain, 1), 1u);
    EXPECT_EQ(chain[0]->id, drive);
    EXPECT_STREQ(doc->patchName(*doc->patchById(amp)), "Amp");
    EXPECT_NEAR(doc->sourceAttack(owner), 0.12, 1e-6);

    // A loop of wires ends after a bounded walk.
    uint32_t loopOwner = doc->addStringTrack("Loop", 0);
    auto loopNode = [&doc, loopOwner](uint32_t kind) {
        PatchNode n;
        initPatchNode(&n, kind);
        n.id = doc->takeNextId();
        n.owner = loopOwner;
        putRow(&doc.d, kRecordPatchNode, n);
        return n.id;
    };
    auto loopWire = [&doc, loopOwner](uint32_t from, uint32_t to) {
        PatchWire w{doc->takeNextId(), loopOwner, from, to, 0, 0, {}};
        putRow(&doc.d, kRecordPatchWire, w);
    };
    uint32_t s2 = loopNode(5), a = loopNode(1), b = loopNode(1);
    loopWire(s2, a);
    loopWire(a, b);
    loopWire(b, a);
    const PatchNode* walk[100];
    EXPECT_EQ(doc->patchChain(loopOwner, walk, 100), 65u);
    EXPECT_EQ(doc->soundSlotsOf(owner), 1u);
    EXPECT_EQ(doc->soundSlotsOf(doc->addDrumTrack("Drums", 0)), 16u);
}

TEST(DocumentQueries, PresentationStyle) {
    TestDocument doc;
    Presentation p{};
    ScoreStyle::initDefaults(p.style);
    p.style.staffSize = 200;
    p.styleMask = 1u << kStyleStaffSize;
    ScoreStyle s = doc->styleForPresentation(p);
    EXPECT_EQ(s.staffSize, 200);
    EXPECT_EQ(s.minStaffSize, 200);
    uint8_t faces[4] = {9, 9, 9, 9};
    s.customFonts[2] = 77;  // no such font
    doc->customFontFaces(s, faces);
    for (uint8_t f : faces) EXPECT_EQ(f, 0);
}


// Song and clip timing, playlists, rows in force and notes on strings.

uint32_t addMarker(Document* d, int64_t tick) {
    Marker m{d->takeNextId(), 0, tick, {}, {}};
    putRow(d, kRecordMarker, m);
    return m.id;
}

TEST(DocumentQueries, SongEndIgnoresPlacementsWithoutAClip) {
    TestDocument doc;
    EXPECT_EQ(doc->songEndTick(), 0);
    uint32_t track = doc->addStringTrack("Gtr", 0);
    uint32_t voice = doc->addVoice(track);
    uint32_t clip = doc->addClip(track, 3840);
    uint32_t once = doc->addPlacement(voice, clip, 1000);
    EXPECT_EQ(doc->placementLength(*doc->placementById(once)), 3840);
    EXPECT_EQ(doc->songEndTick(), 4840);
    Placement spanned{doc->takeNextId(), voice, clip, 0, 2000, 9000};
    putRow(&doc.d, kRecordPlacement, spanned);
    EXPECT_EQ(doc->placementLength(spanned), 9000);
    EXPECT_EQ(doc->songEndTick(), 11000);
    Placement orphan{doc->takeNextId(), voice, 9999, 0, 50000, 0};
    putRow(&doc.d, kRecordPlacement, orphan);
    EXPECT_EQ(doc->placementLength(orphan), 0);
    EXPECT_EQ(doc->songEndTick(), 11000);
    Placement far{doc->takeNextId(), voice, clip, 0, INT64_MAX - 10, 0};
    putRow(&doc.d, kRecordPlacement, far);
    EXPECT_EQ(doc->songEndTick(), INT64_MAX);  // held at the limit, not wrapped
}

TEST(DocumentQueries, LoopsBefore) {
    struct Case {
        int64_t start, span, tick;
        uint64_t loops;
    };
    // A clip of 960 ticks.
    const Case cases[] = {
        {0, 0, 0, 0},          // nothing starts before tick 0
        {0, 0, 1, 1},          {0, 0, 5000, 1},      // plays once
        {0, 3000, 960, 1},     {0, 3000, 961, 2},    // the second pass begins at 960
        {0, 3000, 2881, 4},    {0, 3000, 99999, 4},  // the fourth pass is cut short, still counts
        {100, 2880, 2981, 3},  {100, 500, 50000, 1}, // a span shorter than the clip
        {0, INT64_MAX, INT64_MAX, uint64_t(INT64_MAX) / 960 + 1},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        uint32_t track = doc->addStringTrack("Gtr", 0);
        uint32_t voice = doc->addVoice(track);
        uint32_t clip = doc->addClip(track, 960);
        Placement p{doc->takeNextId(), voice, clip, 0, c.start, c.span};
        putRow(&doc.d, kRecordPlacement, p);
        EXPECT_EQ(doc->loopsBefore(voice, clip, c.tick), c.loops) << c.start << " " << c.span << " " << c.tick;
    }
    // Placements of one voice add up; other voices and clips do not count.
    TestDocument doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    uint32_t voice = doc->addVoice(track), other = doc->addVoice(track);
    uint32_t clip = doc->addClip(track, 960), clip2 = doc->addClip(track, 960);
    doc->addPlacement(voice, clip, 0);
    doc->addPlacement(voice, clip, 3840);
    doc->addPlacement(other, clip, 0);
    doc->addPlacement(voice, clip2, 0);
    EXPECT_EQ(doc->loopsBefore(voice, clip, 4000), 2u);
    EXPECT_EQ(doc->loopsBefore(voice, 9999, 4000), 0u);
}

TEST(DocumentQueries, CountInSeconds) {
    struct Case {
        uint32_t numerator, denominator;
        uint32_t bars;
        double speed;
        double seconds;
    };
    // 120 bpm: a quarter lasts 0.5 s.
    const Case cases[] = {
        {4, 4, 1, 1.0, 2.0},  {4, 4, 2, 1.0, 4.0},   {4, 4, 1, 2.0, 1.0},   {4, 4, 1, 0.0, 2.0},
        {4, 4, 1, -3.0, 2.0}, {4, 4, 0, 1.0, 0.0},   {6, 8, 1, 1.0, 1.5},   // two dotted quarters
        {3, 8, 1, 1.0, 0.75}, {12, 16, 1, 1.0, 1.5}, {6, 4, 1, 1.0, 3.0},  // quarters stay single
        {3, 4, 2, 1.0, 3.0},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        ASSERT_TRUE(doc->meters.set(0, c.numerator, c.denominator, false));
        EXPECT_DOUBLE_EQ(doc->countInSeconds(0, c.bars, c.speed), c.seconds)
            << c.numerator << "/" << c.denominator << " x" << c.bars << " at " << c.speed;
    }
    // The meter and tempo in force at the tick; the synced map while it leads.
    TestDocument doc;
    doc->meters.set(2, 3, 4, false);
    putRow(&doc.d, kRecordTempoPoint, TempoPointRow{7680, 60.0, 0, {}});
    EXPECT_DOUBLE_EQ(doc->countInSeconds(6720, 1, 1.0), 2.0);
    EXPECT_NEAR(doc->countInSeconds(7200, 1, 1.0), 4 * (0.25 + 0.5), 1e-12);  // a beat across the change
    EXPECT_DOUBLE_EQ(doc->countInSeconds(7680, 1, 1.0), 3.0);
    EXPECT_DOUBLE_EQ(doc->countInSeconds(-50, 1, 1.0), 2.0);
    doc->syncedTempo.set(0, 240.0, false);
    doc->synced = 1;
    EXPECT_DOUBLE_EQ(doc->countInSeconds(0, 1, 1.0), 1.0);
}

struct PlaylistSong {
    TestDocument doc;
    uint32_t playlist = 0;

    PlaylistSong() {
        uint32_t track = doc->addStringTrack("Gtr", 0);
        doc->addPlacement(doc->addVoice(track), doc->addClip(track, 5000), 0);
        Playlist p{};
        p.id = doc->takeNextId();
        putRow(&doc.d, kRecordPlaylist, p);
        playlist = p.id;
    }

    uint32_t step(uint32_t order, int64_t start, int64_t end, uint32_t marker = 0, uint16_t speed = 1000) {
        PlaylistStep s{};
        s.id = doc->takeNextId();
        s.playlist = playlist;
        s.order = order;
        s.marker = marker;
        s.start = start;
        s.end = end;
        s.speed = speed;
        putRow(&doc.d, kRecordPlaylistStep, s);
        return s.id;
    }
};

TEST(DocumentQueries, PlaylistStepsTakeTheTableOrderThenSort) {
    PlaylistSong song;
    uint32_t a = song.step(5, 0, 10), b = song.step(2, 0, 10);
    song.step(1, 0, 10);
    song.step(2, 0, 10);
    song.step(0, 0, 10);
    PlaylistStep out[64];
    EXPECT_EQ(song.doc->playlistStepsOf(song.playlist, out, 2), 5u);
    EXPECT_EQ(out[0].id, b);
    EXPECT_EQ(out[1].id, a);
    EXPECT_EQ(song.doc->playlistStepsOf(song.playlist, out, 64), 5u);
    std::vector<uint32_t> orders;
    for (int i = 0; i < 5; ++i) orders.push_back(out[i].order);
    EXPECT_EQ(orders, (std::vector<uint32_t>{0, 1, 2, 2, 5}));
    EXPECT_LT(out[2].id, out[3].id);  // equal orders by id
    EXPECT_EQ(song.doc->playlistStepsOf(9999, out, 64), 0u);
}

TEST(DocumentQueries, StepBounds) {
    PlaylistSong song;
    Document& d = song.doc.d;
    uint32_t first = addMarker(&d, 0);
    uint32_t second = addMarker(&d, 3840);
    uint32_t same = addMarker(&d, 3840);
    struct Case {
        const char* name;
        uint32_t marker;
        int64_t start, end;  // the step's own values
        bool valid;
        int64_t wantStart, wantEnd;
    };
    const Case cases[] = {
        {"own values", 0, 100, 900, true, 100, 900},
        {"own values empty", 0, 900, 900, false, 900, 900},
        {"own values negative", 0, -5, 900, false, -5, 900},
        {"to the next marker", first, 0, 1, true, 0, 3840},
        {"markers at one tick: the later one", second, 0, 1, true, 3840, 7680},
        {"last marker: song end to a bar", same, 0, 1, true, 3840, 7680},
        {"missing marker", 9999, 10, 20, true, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaylistStep s{};
        s.marker = c.marker;
        s.start = c.start;
        s.end = c.end;
        int64_t start = -1, end = -1;
        EXPECT_EQ(d.stepBounds(s, &start, &end), c.valid);
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(end, c.wantEnd);
    }
    // The only marker at 0, placements ending at 5000 in 4/4: end 7680.
    PlaylistSong lone;
    PlaylistStep s{};
    s.marker = addMarker(&lone.doc.d, 0);
    int64_t start, end;
    EXPECT_TRUE(lone.doc->stepBounds(s, &start, &end));
    EXPECT_EQ(end, 7680);
    // A last marker at or past the song's end: one bar on, to a bar start.
    s.marker = addMarker(&lone.doc.d, 8000);
    EXPECT_TRUE(lone.doc->stepBounds(s, &start, &end));
    EXPECT_EQ(start, 8000);
    EXPECT_EQ(end, 15360);
    // A last marker exactly at the song's end (5000) is past it too: one bar on.
    PlaylistSong atEnd;
    s.marker = addMarker(&atEnd.doc.d, 5000);
    EXPECT_TRUE(atEnd.doc->stepBounds(s, &start, &end));
    EXPECT_EQ(start, 5000);
    EXPECT_EQ(end, 11520);
}

TEST(DocumentQueries, PlaylistStepAndActiveStep) {
    PlaylistSong song;
    Document& d = song.doc.d;
    song.step(3, 4000, 6000, 0, 500);
    song.step(1, 0, 2000, 0, 1500);
    song.step(2, 1000, 3000);
    song.step(4, 50, 10);  // no valid bounds
    int64_t start, end;
    double speed;
    ASSERT_TRUE(d.playlistStep(song.playlist, 0, &start, &end, &speed));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2000);
    EXPECT_DOUBLE_EQ(speed, 1.5);
    ASSERT_TRUE(d.playlistStep(song.playlist, 2, &start, &end, &speed));
    EXPECT_EQ(start, 4000);
    EXPECT_DOUBLE_EQ(speed, 0.5);
    EXPECT_FALSE(d.playlistStep(song.playlist, 3, &start, &end, &speed));  // bounds
    EXPECT_FALSE(d.playlistStep(song.playlist, 4, &start, &end, &speed));  // no such step
    EXPECT_FALSE(d.playlistStep(song.playlist, 64, &start, &end, &speed));
    EXPECT_FALSE(d.playlistStep(9999, 0, &start, &end, &speed));

    EXPECT_EQ(d.activeStepAt(100), -1);  // no playlist in use
    d.playlistOn = song.playlist;
    struct Case {
        int64_t tick;
        int32_t step;
    };
    for (Case c : {Case{0, 0}, Case{1500, 0}, Case{2000, 1}, Case{2999, 1}, Case{3000, -1}, Case{5999, 2},
                   Case{6000, -1}, Case{20, 0}, Case{-1, -1}})
        EXPECT_EQ(d.activeStepAt(c.tick), c.step) << c.tick;
    d.playlistOn = 9999;
    EXPECT_EQ(d.activeStepAt(0), -1);
}

TEST(DocumentQueries, KeysAndMarkersInForce) {
    TestDocument doc;
    EXPECT_EQ(doc->keyAt(0), nullptr);
    EXPECT_EQ(doc->markerAt(0), nullptr);
    for (uint32_t bar : {8u, 2u, 5u}) putRow(&doc.d, kRecordKeySignature, KeySignature{bar, int8_t(bar), 0, {}});
    uint32_t m1 = addMarker(&doc.d, 960), m2 = addMarker(&doc.d, 960), m3 = addMarker(&doc.d, 5000);
    struct KeyCase {
        uint32_t bar;
        int32_t want;  // the key's bar, -1 none
    };
    for (KeyCase c : {KeyCase{0, -1}, KeyCase{1, -1}, KeyCase{2, 2}, KeyCase{4, 2}, KeyCase{5, 5}, KeyCase{7, 5},
                      KeyCase{8, 8}, KeyCase{UINT32_MAX, 8}}) {
        const KeySignature* k = doc->keyAt(c.bar);
        EXPECT_EQ(k ? int32_t(k->bar) : -1, c.want) << c.bar;
    }
    struct MarkerCase {
        int64_t tick;
        uint32_t want;
    };
    for (MarkerCase c : {MarkerCase{959, 0}, MarkerCase{960, m2}, MarkerCase{4999, m2}, MarkerCase{5000, m3},
                         MarkerCase{INT64_MAX, m3}, MarkerCase{INT64_MIN, 0}}) {
        const Marker* m = doc->markerAt(c.tick);
        EXPECT_EQ(m ? m->id : 0u, c.want) << c.tick;
    }
    (void)m1;
}

TEST(DocumentQueries, ClefSmartPartAndTakes) {
    TestDocument doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    auto clef = [&doc](uint32_t t, uint32_t bar, uint8_t staff, int8_t kind) {
        Clef c{doc->takeNextId(), t, bar, staff, kind, {}};
        putRow(&doc.d, kRecordClef, c);
        return c.id;
    };
    uint32_t bass = clef(track, 4, 0, 2);
    uint32_t treble = clef(track, 4, 0, 0);  // equal bar: the first in table order wins
    clef(track, 10, 0, -1);
    uint32_t lower = clef(track, 0, 1, 3);
    clef(track + 1, 0, 0, 1);
    struct Case {
        uint32_t staff, bar, want;
    };
    for (Case c : {Case{0, 3, 0}, Case{0, 4, bass}, Case{0, 9, bass}, Case{0, 10, 0}, Case{0, 99, 0},
                   Case{1, 0, lower}, Case{2, 50, 0}}) {
        const Clef* got = doc->clefAt(track, c.staff, c.bar);
        EXPECT_EQ(got ? got->id : 0u, c.want) << c.staff << " " << c.bar;
    }
    (void)treble;

    SmartPart clipPart{};
    clipPart.id = doc->takeNextId();
    clipPart.track = track;
    putRow(&doc.d, kRecordSmartPart, clipPart);
    EXPECT_EQ(doc->wholeSongSmartPart(track), nullptr);
    SmartPart whole = clipPart;
    whole.id = doc->takeNextId();
    whole.flags = kSmartWholeSong | kSmartIntro;
    putRow(&doc.d, kRecordSmartPart, whole);
    EXPECT_EQ(doc->wholeSongSmartPart(track)->id, whole.id);
    EXPECT_EQ(doc->wholeSongSmartPart(track + 1), nullptr);

    std::vector<uint32_t> ids;
    for (uint32_t number : {3u, 1u, 2u, 1u, 5u}) {
        Take t{doc->takeNextId(), 77, 0, number};
        putRow(&doc.d, kRecordTake, t);
        ids.push_back(t.id);
    }
    putRow(&doc.d, kRecordTake, Take{doc->takeNextId(), 78, 0, 1});
    const Take* out[8];
    ASSERT_EQ(doc->takesOf(77, out, 8), 5u);
    std::vector<uint32_t> got;
    for (int i = 0; i < 5; ++i) got.push_back(out[i]->id);
    EXPECT_EQ(got, (std::vector<uint32_t>{ids[1], ids[3], ids[2], ids[0], ids[4]}));
    ASSERT_EQ(doc->takesOf(77, out, 3), 3u);  // the lowest numbers
    EXPECT_EQ(out[0]->id, ids[1]);
    EXPECT_EQ(out[1]->id, ids[3]);
    EXPECT_EQ(out[2]->id, ids[2]);
    EXPECT_EQ(doc->takesOf(77, out, 0), 0u);
    EXPECT_EQ(doc->takesOf(99, out, 8), 0u);
}

TEST(DocumentQueries, NotesOnStrings) {
    TestDocument doc;
    uint32_t track = doc->addStringTrack("Gtr", 0);
    uint32_t clip = doc->addClip(track, 7680), clip2 = doc->addClip(track, 7680);
    Track t = *doc->trackById(track);
    t.maxFret = 12;
    putRow(&doc.d, kRecordTrack, t);
    uint64_t a = putFrettedNote(&doc.d, clip, 0, 2, 5);
    uint64_t chordLow = putFrettedNote(&doc.d, clip, 480, 2, 7);
    uint64_t chordHigh = putFrettedNote(&doc.d, clip, 480, 0, 15);  // past the max fret
    uint64_t b = putFrettedNote(&doc.d, clip, 960, 2, 9);
    uint64_t other = putFrettedNote(&doc.d, clip, 1440, 1, 14);  // past the max fret
    putFrettedNote(&doc.d, clip2, 200, 2, 20);                   // past, in another clip of the track
    EXPECT_EQ(doc->notesPastMaxFret(track), 3u);
    EXPECT_EQ(doc->notesPastMaxFret(doc->addDrumTrack("Drums", 0)), 0u);
    EXPECT_EQ(doc->notesPastMaxFret(9999), 0u);

    struct Case {
        uint64_t note;
        bool after;
        uint64_t want;
    };
    for (Case c : {Case{a, true, chordLow}, Case{chordLow, true, b}, Case{b, true, 0}, Case{b, false, chordLow},
                   Case{chordLow, false, a}, Case{a, false, 0}, Case{chordHigh, true, 0}, Case{other, false, 0},
                   Case{0, true, 0}})
        EXPECT_EQ(doc->noteOnStringNear(c.note, c.after), c.want);
    uint64_t out = 7;
    EXPECT_TRUE(doc->prevNoteOnString(&out, b));
    EXPECT_EQ(out, chordLow);
    EXPECT_FALSE(doc->prevNoteOnString(&out, a));
    EXPECT_EQ(out, 0u);
    doc->putEntity(chordLow, nullptr, nullptr);
    EXPECT_EQ(doc->noteOnStringNear(chordLow, true), 0u);  // no longer alive
    EXPECT_EQ(doc->noteOnStringNear(b, false), a);
}

}  // namespace
}  // namespace kv
