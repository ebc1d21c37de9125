#include "core/io/import/ImportAssembly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/edit/AmpPresets.h"
#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

// A model built by hand, merged into a fresh Document.
struct Build {
    ImportScore s{};
    ImportReport report{};
    TestDocument doc;
    Build() {
        initImportScore(&s, nullptr);
        s.tempo = 100;
    }
    ~Build() { freeImportScore(&s); }
    ImportBar& bar(uint8_t num = 4, uint8_t den = 4) {
        ImportBar* b = reserveImportBar(&s);
        b->numerator = num;
        b->denominator = den;
        return *b;
    }
    ImportTrack& guitar() {
        ImportTrack* t = reserveImportTrack(&s);
        t->stringCount = 6;
        const uint8_t tuning[] = {64, 59, 55, 50, 45, 40};
        std::memcpy(t->tuning, tuning, 6);
        t->maxFret = 24;
        t->program = 25;
        t->volume = 100;
        t->ampPreset = -1;
        return *t;
    }
    ImportNote& note(uint32_t bar, double start, double length, uint8_t string, uint8_t fret, uint8_t track = 0) {
        ImportNote* n = reserveImportNote(&s);
        n->start = start;
        n->length = length;
        n->startBar = bar;
        n->endBar = bar;
        n->endOffset = start + length;
        n->track = track;
        n->string = string;
        n->fret = fret;
        n->velocity = 95;
        return *n;
    }
    int32_t merge() { return mergeImportedScore(&s, &doc.d, &report); }

    // Every note of the song as (song tick, string, fret, length), in song order.
    struct Played {
        int64_t tick;
        uint32_t string;
        int32_t fret;
        int64_t length;
        bool operator==(const Played&) const = default;
    };
    std::vector<Played> played() {
        std::vector<Played> out;
        for (const Placement& p : doc.d.placements) {
            const StoredClip* c = doc.d.clipById(p.clip);
            for (uint64_t h : c->notes) {
                EntitySnapshot e;
                doc.d.entities.get(h, &e);
                out.push_back({p.start + e.noteCore.start, e.stringFret.string, e.stringFret.fret, e.noteCore.length});
            }
        }
        std::sort(out.begin(), out.end(), [](const Played& a, const Played& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.string < b.string;
        });
        return out;
    }
    EntitySnapshot firstNote() {
        EntitySnapshot e;
        e.clear();
        for (const StoredClip& c : doc.d.contents)
            if (c.notes.count) {
                doc.d.entities.get(c.notes[0], &e);
                break;
            }
        return e;
    }
};

TEST(ImportAssembly, RepeatedBarsShareOneClip) {
    Build b;
    b.guitar();
    for (int i = 0; i < 4; ++i) b.bar();
    b.s.bars[0].repeatStart = 1;
    b.s.bars[1].repeatCount = 2;
    for (uint32_t i = 0; i < 4; ++i) b.note(i, 0, 960, 0, uint8_t(i));
    ASSERT_EQ(b.merge(), kImportBuilt);
    EXPECT_EQ(b.report.bars, 4);
    EXPECT_EQ(b.report.barsPlayed, 6);
    EXPECT_EQ(b.doc.d.contents.count, 2u);
    EXPECT_EQ(b.doc.d.placements.count, 3u);
    const std::vector<Build::Played> want = {
        {0, 0, 0, 960}, {3840, 0, 1, 960}, {7680, 0, 0, 960}, {11520, 0, 1, 960}, {15360, 0, 2, 960}, {19200, 0, 3, 960}};
    EXPECT_EQ(b.played(), want);
    EXPECT_EQ(b.doc.d.songEndTick(), 6 * 3840);
}

TEST(ImportAssembly, SectionStartsNewClipUnlessATiedNoteSoundsIntoIt) {
    for (bool tied : {false, true}) {
        Build b;
        b.guitar();
        b.bar();
        b.bar().sectionStart = 1;
        ImportNote& n = b.note(0, 2880, 960, 1, 5);
        if (tied) {
            n.endBar = 1;
            n.endOffset = 480;
        }
        b.note(1, 960, 960, 1, 7);
        ASSERT_EQ(b.merge(), kImportBuilt);
        EXPECT_EQ(b.doc.d.contents.count, tied ? 1u : 2u) << tied;
        EXPECT_EQ(b.played()[0].length, tied ? 1440 : 960) << tied;
    }
}

TEST(ImportAssembly, LongContentLengthensTheBar) {
    struct Case {
        double content;
        uint8_t numerator;
    } cases[] = {{4320, 5}, {3840, 4}, {0, 4}, {3841, 5}};
    for (const Case& c : cases) {
        Build b;
        b.guitar();
        b.bar().contentLength = c.content;
        b.bar();
        b.note(0, 0, 960, 0, 0);
        ASSERT_EQ(b.merge(), kImportBuilt);
        EXPECT_EQ(b.doc.d.meters.meterAt(0).numerator, c.numerator) << c.content;
        EXPECT_EQ(b.doc.d.meters.barStart(1), int64_t(c.numerator) * 960) << c.content;
    }
}

TEST(ImportAssembly, InitialTempoOutsideRangeBecomes120) {
    struct Case {
        double tempo;
        double bpm;
    } cases[] = {{0, 120}, {2000.5, 120}, {NAN, 120}, {2000, 2000}, {1, 1}, {87.5, 87.5}};
    for (const Case& c : cases) {
        Build b;
        b.guitar();
        b.bar();
        b.note(0, 0, 960, 0, 0);
        b.s.tempo = c.tempo;
        b.merge();
        EXPECT_DOUBLE_EQ(b.doc.d.tempo.bpmAt(0), c.bpm) << c.tempo;
    }
}

TEST(ImportAssembly, TempoChangesRepeatWithTheirBars) {
    Build b;
    b.guitar();
    b.bar().repeatStart = 1;
    b.bar().repeatCount = 2;
    b.s.tempos.push(ImportTempo{1, 0, 1920, 140});
    b.s.tempos.push(ImportTempo{0, 0, 0, 0});  // restates the tempo in force
    b.note(0, 0, 960, 0, 0);
    ASSERT_EQ(b.merge(), kImportBuilt);
    const TempoMap& t = b.doc.d.tempo;
    ASSERT_EQ(t.points.count, 4u);  // 0 (initial, replaced by the restating point), 5760, 7680, 13440
    EXPECT_EQ(t.points[1].tick, 5760);
    EXPECT_DOUBLE_EQ(t.points[1].bpm, 140);
    EXPECT_EQ(t.points[2].tick, 7680);
    EXPECT_DOUBLE_EQ(t.points[2].bpm, 140);  // the tempo in force there
    EXPECT_EQ(t.points[3].tick, 13440);
}

TEST(ImportAssembly, OneMarkerPerTickAndOnePerPass) {
    Build b;
    b.guitar();
    b.bar().repeatStart = 1;
    b.bar().repeatCount = 2;
    ImportMarker m1{0, 0xFF0000, "Intro"};
    ImportMarker m2{0, 0, "Second"};
    b.s.markers.push(m1);
    b.s.markers.push(m2);
    b.note(0, 0, 960, 0, 0);
    b.merge();
    EXPECT_EQ(b.report.markers, 2);
    ASSERT_EQ(b.doc.d.markers.count, 2u);
    EXPECT_STREQ(b.doc.d.markers[0].name, "Intro");
    EXPECT_EQ(b.doc.d.markers[0].tick, 0);
    EXPECT_EQ(b.doc.d.markers[0].color, 0xFF0000u);
    EXPECT_EQ(b.doc.d.markers[1].tick, 7680);
}

TEST(ImportAssembly, KeysRangeAndAmpsByKind) {
    Build b;
    ImportTrack& keys = *reserveImportTrack(&b.s);
    keys.isKeys = 1;
    keys.volume = 90;
    keys.ampPreset = 3;  // never on keys
    b.guitar().ampPreset = -1;
    b.guitar().ampPreset = int8_t(ampPresetByName("Metal"));
    b.bar();
    b.note(0, 0, 960, kImportNoString, 40, 0);
    b.note(0, 960, 960, kImportNoString, 70, 0);
    b.note(0, 0, 960, 0, 3, 1);
    b.note(0, 0, 960, 0, 3, 2);
    ASSERT_EQ(b.merge(), kImportBuilt);
    ASSERT_EQ(b.doc.d.tracks.count, 3u);
    const Track& k = b.doc.d.tracks[0];
    EXPECT_EQ(k.kind, kTrackKeys);
    EXPECT_EQ(k.rangeLow, 36);
    EXPECT_EQ(k.rangeHigh, 71);
    EXPECT_EQ(b.doc.d.trackAmpPreset(b.doc.d.tracks[0].id), -1);
    EXPECT_EQ(b.doc.d.trackAmpPreset(b.doc.d.tracks[1].id), -1);
    EXPECT_EQ(b.doc.d.trackAmpPreset(b.doc.d.tracks[2].id), ampPresetByName("Metal"));
}

TEST(ImportAssembly, AmpOutsideThePresetsDoesNothing) {
    for (int32_t preset : {-3, int32_t(ampPresetCount())}) {
        TestDocument doc;
        const uint32_t track = doc->addStringTrack("G", 0);
        const uint32_t before = doc->patches.count;
        insertImportedAmp(&doc.d, track, preset);
        EXPECT_EQ(doc->patches.count, before) << preset;
    }
}

TEST(ImportAssembly, SustainPedalThatReturnsToZeroMakesALane) {
    Build b;
    b.guitar();
    b.bar();
    b.bar();
    b.note(0, 0, 960, 0, 0);
    b.s.automations.push(ImportAutomation{0, 0, 0, 64, 127, 960, -1, 0});
    b.s.automations.push(ImportAutomation{1, 0, 0, 64, 0, 0, 0.5, 0});
    b.s.automations.push(ImportAutomation{1, 0, 4, 0, 100, 0, -1, 0});  // volume unchanged: no lane
    ASSERT_EQ(b.merge(), kImportBuilt);
    ASSERT_EQ(b.doc.d.lanes.count, 1u);
    EXPECT_EQ(b.doc.d.lanes[0].target, 0);
    EXPECT_EQ(b.doc.d.lanes[0].number, 64);
    Array<LaneSegment> seg;
    seg.init(nullptr);
    b.doc.d.laneSegments(b.doc.d.lanes[0].id, &seg);
    ASSERT_EQ(seg.count, 2u);
    EXPECT_EQ(seg[0].tick, 960);
    EXPECT_EQ(seg[1].tick, 3840 + 1920);
    seg.free();
}

TEST(ImportAssembly, GraceNotesAttachByNearestStringAndReach) {
    struct Case {
        const char* why;
        double graceStart;  // relative to the main note at 1920
        uint32_t graces;    // count on the chord's notes
        int32_t skipped;
    } cases[] = {
        {"1920 before is kept", -1920, 1, 0},
        {"2000 before is skipped", -2000, 0, 1},
        {"120 before is kept", -120, 1, 0},
    };
    for (const Case& c : cases) {
        Build b;
        b.guitar();
        b.bar();
        ImportNote& g = b.note(0, 1920 + c.graceStart, 120, 2, 3);
        g.isGrace = 1;
        g.graceTarget = 1920;
        b.note(0, 1920, 960, 0, 5);
        b.note(0, 1920, 960, 3, 5);  // string 3 is nearer to the grace's string 2
        ASSERT_EQ(b.merge(), kImportBuilt) << c.why;
        EXPECT_EQ(b.report.graces, int32_t(c.graces)) << c.why;
        EXPECT_EQ(b.report.notesSkipped, c.skipped) << c.why;
        uint32_t onString3 = 0;
        for (uint64_t h : b.doc.d.contents[0].notes) {
            EntitySnapshot e;
            b.doc.d.entities.get(h, &e);
            if (e.stringFret.string == 3) onString3 = e.graces.count;
            if (e.stringFret.string == 0) {
                EXPECT_EQ(e.graces.count, 0) << c.why;
            }
        }
        EXPECT_EQ(onString3, c.graces) << c.why;
    }
}

TEST(ImportAssembly, UnmatchedGraceIsAnOrdinaryNoteAndNinthIsSkipped) {
    Build b;
    b.guitar();
    b.bar();
    for (int i = 0; i < 9; ++i) {
        ImportNote& g = b.note(0, 960 - 100 * (9 - i), 60, 1, uint8_t(i));
        g.isGrace = 1;
        g.graceTarget = 960;
    }
    ImportNote& lone = b.note(0, 2000, 60, 1, 2);
    lone.isGrace = 1;
    lone.graceTarget = 3000;  // no note there
    b.note(0, 960, 960, 1, 9);
    ASSERT_EQ(b.merge(), kImportBuilt);
    EXPECT_EQ(b.report.graces, 8);
    EXPECT_EQ(b.report.notesSkipped, 1);
    EXPECT_EQ(b.report.notesPut, 2);  // the main note and the lone grace
}

TEST(ImportAssembly, NoteLengthsAreCutToTheClipAndNeverZero) {
    Build b;
    b.guitar();
    b.bar();
    ImportNote& over = b.note(0, 2880, 3000, 0, 1);
    over.endOffset = 5880;  // past the only bar
    ImportNote& empty = b.note(0, 960, 0, 1, 1);
    empty.endOffset = 960;
    ASSERT_EQ(b.merge(), kImportBuilt);
    const std::vector<Build::Played> want = {{960, 1, 1, 1}, {2880, 0, 1, 960}};
    EXPECT_EQ(b.played(), want);
}

TEST(ImportAssembly, TrillsAndTremolo) {
    struct Case {
        uint8_t tremolo, trillSpeed;
        int16_t trillTo;
        uint8_t wantTremolo, wantTrill;
        int8_t wantStep;
    } cases[] = {
        {0, 16, 5, 16, 0, 0},   // trill onto its own fret is tremolo picking
        {0, 16, 30, 0, 0, 0},   // 25 frets away: dropped
        {0, 12, 7, 0, 0, 0},    // speed 12 is no speed
        {0, 32, 7, 0, 32, 2},   // a real trill
        {8, 16, 5, 8, 0, 0},    // tremolo already given wins
        {12, 0, -1, 0, 0, 0},   // invalid tremolo
    };
    for (const Case& c : cases) {
        Build b;
        b.guitar();
        b.bar();
        ImportNote& n = b.note(0, 0, 960, 2, 5);
        n.tremolo = c.tremolo;
        n.trillSpeed = c.trillSpeed;
        n.trillTo = c.trillTo;
        ASSERT_EQ(b.merge(), kImportBuilt);
        const EntitySnapshot e = b.firstNote();
        EXPECT_EQ(e.ornament.tremolo, c.wantTremolo) << int(c.trillTo);
        EXPECT_EQ(e.ornament.trill, c.wantTrill) << int(c.trillTo);
        EXPECT_EQ(e.ornament.trillStep, c.wantStep) << int(c.trillTo);
    }
}

TEST(ImportAssembly, RefusedDiagramKeepsTheChordName) {
    Build b;
    b.guitar();
    b.bar();
    b.note(0, 0, 960, 0, 0);
    ImportChord ok{};
    ok.bar = 0;
    ok.hasDiagram = 1;
    ok.baseFret = 1;
    std::strcpy(ok.name, "Am");
    const uint8_t frets[] = {0, 1, 2, 2, 0, 255};
    std::memcpy(ok.frets, frets, 6);
    ImportChord bad = ok;
    bad.offset = 1920;
    bad.baseFret = 0;  // refused: base fret 0
    std::strcpy(bad.name, "E");
    b.s.chords.push(ok);
    b.s.chords.push(bad);
    ASSERT_EQ(b.merge(), kImportBuilt);
    EXPECT_EQ(b.report.chordSymbols, 2);
    const StoredClip& c = b.doc.d.contents[0];
    ASSERT_EQ(c.chords.count, 2u);
    EntitySnapshot e0, e1;
    b.doc.d.entities.get(c.chords[0], &e0);
    b.doc.d.entities.get(c.chords[1], &e1);
    EXPECT_STREQ(e0.chord.name, "Am");
    EXPECT_EQ(e0.chord.hasFrets, 1);
    EXPECT_EQ(e0.chord.frets[5], 255);
    EXPECT_STREQ(e1.chord.name, "E");
    EXPECT_EQ(e1.chord.hasFrets, 0);
}

TEST(ImportAssembly, SlursNeedBothNotes) {
    Build b;
    b.guitar();
    b.bar();
    b.note(0, 960, 480, 0, 7);
    b.note(0, 0, 480, 0, 5);
    b.note(0, 1920, 480, 0, 99).string = 9;  // no such string: skipped
    b.s.slurs.push(ImportSlur{0, 1, 0, 2});
    b.s.slurs.push(ImportSlur{2, 1, 0, 0});
    ASSERT_EQ(b.merge(), kImportBuilt);
    EXPECT_EQ(b.report.slurs, 1);
    ASSERT_EQ(b.doc.d.slurs.count, 1u);
    EntitySnapshot from;
    b.doc.d.entities.get(b.doc.d.slurs[0].from, &from);
    EXPECT_EQ(from.noteCore.start, 0);  // earlier note first
    EXPECT_EQ(b.doc.d.slurs[0].placement, 2);
}

TEST(ImportAssembly, TiedNoteIsCarriedIntoAClipBegunByARepeat) {
    Build b;
    b.guitar();
    b.bar();
    b.bar();
    b.bar().repeatStart = 1;
    b.bar().repeatCount = 2;
    ImportNote& n = b.note(1, 1920, 3840, 2, 4);
    n.endBar = 2;
    n.endOffset = 1920;
    ASSERT_EQ(b.merge(), kImportBuilt);
    EXPECT_EQ(b.report.carriedNotes, 1);
    // Bar 2's clip begins with the carried part; it plays on both passes.
    const std::vector<Build::Played> want = {{5760, 2, 4, 1920}, {7680, 2, 4, 1920}, {15360, 2, 4, 1920}};
    EXPECT_EQ(b.played(), want);
}

TEST(ImportAssembly, EmptyModelGivesOnlyTheTempo) {
    Build b;
    EXPECT_EQ(b.merge(), kImportNothingToBuild);
    EXPECT_EQ(b.doc.d.tracks.count, 0u);
    EXPECT_EQ(b.doc.d.tempo.points.count, 1u);
    EXPECT_DOUBLE_EQ(b.doc.d.tempo.points[0].bpm, 100);
}

TEST(ImportAssembly, DrumNotesFindTheirLanes) {
    Build b;
    ImportTrack& d = *reserveImportTrack(&b.s);
    d.isDrums = 1;
    d.volume = 100;
    b.bar();
    b.note(0, 0, 480, kImportNoString, 36);   // kick
    b.note(0, 480, 480, kImportNoString, 38);  // snare
    ASSERT_EQ(b.merge(), kImportBuilt);
    EXPECT_EQ(b.report.notesPut, 2);
    const Track& t = b.doc.d.tracks[0];
    EXPECT_EQ(t.kind, kTrackDrums);
    uint8_t pitches[2] = {};
    uint32_t i = 0;
    for (uint64_t h : b.doc.d.contents[0].notes) {
        EntitySnapshot e;
        b.doc.d.entities.get(h, &e);
        pitches[i++] = e.noteCore.pitch;
    }
    EXPECT_EQ(pitches[0], 36);
    EXPECT_EQ(pitches[1], 38);
}

}  // namespace
}  // namespace kv
