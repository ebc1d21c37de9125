#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpWriteTesting.h"
#include "core/io/gp/GuitarProImport.h"

// Beats and notes as GPIF elements: ties and which segment carries which
// technique, bends, dynamics, grace levels, trills, harmonics and lyrics.
// Expected values are worked out by hand from the note data.

namespace kv {
namespace {

using AB = ArticulationBit;
using gpwrite::Gpif;
using gpwrite::Song;
using gpwrite::gpifOf;
using gpwrite::writeGp;

const XmlNode* noteOf(const Gpif& g, const XmlNode* beat, uint32_t index = 0) {
    if (!beat) return nullptr;
    std::vector<long> ids;
    const char* p = beat->childText("Notes", "");
    while (*p) {
        char* end = nullptr;
        const long id = std::strtol(p, &end, 10);
        if (end == p) break;
        ids.push_back(id);
        p = end;
    }
    return index < ids.size() ? g.byId("Notes", "Note", ids[index]) : nullptr;
}

std::string floatProperty(const XmlNode* note, const char* name) {
    const XmlNode* p = Gpif::property(note, name);
    return p ? p->childText("Float", "") : "-";
}

std::vector<const XmlNode*> firstVoiceBeats(const Gpif& g, uint32_t bar = 0) {
    const std::string voices = g.voicesOfBar(bar);
    return g.beatsOfVoice(g.byId("Voices", "Voice", std::atol(voices.c_str())));
}

TEST(GpifWriteBeat, TiedNoteCarriesEachTechniqueOnItsSegment) {
    Song s(2 * 3840);
    // 2880 .. 4800 crosses the bar line: two segments, a quarter each.
    EntitySnapshot n = s.note(2880, 1920, 1, 5);
    n.mask |= ComponentBit::kArticulations;
    n.articulations.bits = AB::kLetRing | AB::kAccent | AB::kSlideToNext | AB::kSlideOut | AB::kHammerOn;
    s.put(n);
    s.add(4800, 960, 1, 7);  // the hammer-on's partner
    const auto w = writeGp(*s.d());
    ASSERT_TRUE(w.ok);
    Gpif g(gpifOf(w));
    const auto bar0 = firstVoiceBeats(g, 0);
    const auto bar1 = firstVoiceBeats(g, 1);
    ASSERT_FALSE(bar0.empty());
    ASSERT_GE(bar1.size(), 2u);
    const XmlNode* first = noteOf(g, bar0.back());
    const XmlNode* last = noteOf(g, bar1[0]);
    const XmlNode* partner = noteOf(g, bar1[1]);
    ASSERT_TRUE(first && last && partner);

    EXPECT_STREQ(first->child("Tie")->attribute("origin", ""), "true");
    EXPECT_STREQ(first->child("Tie")->attribute("destination", ""), "false");
    EXPECT_STREQ(first->childText("Accent", ""), "8");
    EXPECT_NE(first->child("LetRing"), nullptr);
    EXPECT_STREQ(Gpif::property(first, "Slide")->childText("Flags", ""), "4");  // slide out, first segment
    EXPECT_EQ(Gpif::property(first, "HopoOrigin"), nullptr);

    EXPECT_STREQ(last->child("Tie")->attribute("origin", ""), "false");
    EXPECT_STREQ(last->child("Tie")->attribute("destination", ""), "true");
    EXPECT_EQ(last->child("Accent"), nullptr);
    EXPECT_NE(last->child("LetRing"), nullptr);
    EXPECT_STREQ(Gpif::property(last, "Slide")->childText("Flags", ""), "2");  // slide to next, last segment
    EXPECT_NE(Gpif::property(last, "HopoOrigin"), nullptr);

    EXPECT_EQ(partner->child("Tie"), nullptr);
    EXPECT_NE(Gpif::property(partner, "HopoDestination"), nullptr);
    // String 1 of the guitar (B, 59) is GPIF string 4; fret 5 sounds 64.
    EXPECT_STREQ(Gpif::property(first, "String")->childText("String", ""), "4");
    EXPECT_STREQ(Gpif::property(first, "Midi")->childText("Number", ""), "64");
    EXPECT_EQ(w.report.notesWritten, 2);  // the continuation is no new note
}

TEST(GpifWriteBeat, BendsAsOriginMiddleAndDestination) {
    struct Case {
        std::vector<BendPoint> points;
        const char* origin[2];
        const char* middle[3];  // offset 1, offset 2, value
        const char* destination[2];
        int simplified;
    };
    const Case cases[] = {
        {{{0, 0}, {500, 200}, {1000, 0}}, {"0", "0"}, {"50", "50", "100"}, {"100", "0"}, 0},
        {{{0, 100}}, {"0", "50"}, {"-", "-", "-"}, {"100", "50"}, 0},
        {{{0, 0}, {1000, 100}}, {"0", "0"}, {"-", "-", "-"}, {"100", "50"}, 0},
        // Hold: two middle points of equal height keep both offsets.
        {{{0, 0}, {300, 200}, {600, 200}, {1000, 0}}, {"0", "0"}, {"30", "60", "100"}, {"100", "0"}, 0},
        // Five points: the highest inner one stands for them all.
        {{{0, 0}, {200, 100}, {400, 300}, {700, 100}, {1000, 0}}, {"0", "0"}, {"40", "40", "150"}, {"100", "0"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points.size());
        Song s;
        EntitySnapshot n = s.note(0, 960, 2, 7);
        n.mask |= ComponentBit::kBend;
        n.bend.count = uint8_t(c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) n.bend.points[i] = c.points[i];
        s.put(n);
        const auto w = writeGp(*s.d());
        Gpif g(gpifOf(w));
        const XmlNode* note = noteOf(g, firstVoiceBeats(g)[0]);
        ASSERT_NE(note, nullptr);
        EXPECT_NE(Gpif::property(note, "Bended"), nullptr);
        EXPECT_EQ(floatProperty(note, "BendOriginOffset"), c.origin[0]);
        EXPECT_EQ(floatProperty(note, "BendOriginValue"), c.origin[1]);
        EXPECT_EQ(floatProperty(note, "BendMiddleOffset1"), c.middle[0]);
        EXPECT_EQ(floatProperty(note, "BendMiddleOffset2"), c.middle[1]);
        EXPECT_EQ(floatProperty(note, "BendMiddleValue"), c.middle[2]);
        EXPECT_EQ(floatProperty(note, "BendDestinationOffset"), c.destination[0]);
        EXPECT_EQ(floatProperty(note, "BendDestinationValue"), c.destination[1]);
        EXPECT_EQ(w.report.bendsSimplified, c.simplified);
    }
}

TEST(GpifWriteBeat, DynamicsFromVelocity) {
    const std::pair<uint8_t, const char*> cases[] = {
        {1, "PPP"}, {31, "PP"}, {64, "MP"}, {80, "MF"}, {95, "F"}, {111, "FF"}, {127, "FFF"},
    };
    for (const auto& c : cases) {
        Song s;
        s.add(0, 960, 0, 0, c.first);
        const auto w = writeGp(*s.d());
        Gpif g(gpifOf(w));
        const auto beats = firstVoiceBeats(g);
        ASSERT_GE(beats.size(), 2u);
        EXPECT_STREQ(beats[0]->childText("Dynamic", ""), c.second) << int(c.first);
        EXPECT_STREQ(beats[1]->childText("Dynamic", ""), "F");  // the rest after it
        EXPECT_EQ(beats[1]->child("Notes"), nullptr);
    }
}

TEST(GpifWriteBeat, GraceLevelsShareTheLastGraceNotes) {
    Song s;
    EntitySnapshot a = s.note(960, 960, 0, 5);
    a.mask |= ComponentBit::kGraces;
    a.graces.count = 2;
    a.graces.notes[0] = GraceNote{-120, 60, 0, 3, 90, 0};
    a.graces.notes[1] = GraceNote{-60, 60, 0, 4, 90, GraceFlag::kLegato};
    s.put(a);
    EntitySnapshot b = s.note(960, 960, 2, 2);
    b.mask |= ComponentBit::kGraces;
    b.graces.count = 1;
    b.graces.notes[0] = GraceNote{-60, 60, 2, 0, 70, GraceFlag::kDead};
    s.put(b);
    const auto w = writeGp(*s.d());
    Gpif g(gpifOf(w));
    const auto beats = firstVoiceBeats(g);
    // rest, grace level 0, grace level 1, the chord ...
    ASSERT_GE(beats.size(), 4u);
    const XmlNode* level0 = beats[1];
    const XmlNode* level1 = beats[2];
    EXPECT_STREQ(level0->childText("GraceNotes", ""), "BeforeBeat");
    EXPECT_STREQ(level1->childText("GraceNotes", ""), "BeforeBeat");
    EXPECT_EQ(g.rhythmOf(level0), "16th");
    const XmlNode* g0 = noteOf(g, level0, 0);
    EXPECT_STREQ(Gpif::property(g0, "Fret")->childText("Fret", ""), "3");
    EXPECT_EQ(noteOf(g, level0, 1), nullptr);  // only the note with two graces
    const XmlNode* g1a = noteOf(g, level1, 0);
    const XmlNode* g1b = noteOf(g, level1, 1);
    ASSERT_TRUE(g1a && g1b);
    EXPECT_STREQ(Gpif::property(g1a, "Fret")->childText("Fret", ""), "4");
    EXPECT_NE(Gpif::property(g1a, "HopoOrigin"), nullptr);
    EXPECT_STREQ(Gpif::property(g1b, "Fret")->childText("Fret", ""), "0");
    EXPECT_STREQ(Gpif::property(g1b, "String")->childText("String", ""), "3");
    EXPECT_NE(Gpif::property(g1b, "Muted"), nullptr);
    EXPECT_EQ(beats[3]->child("GraceNotes"), nullptr);
    EXPECT_NE(noteOf(g, beats[3], 1), nullptr);
}

TEST(GpifWriteBeat, TrillHarmonicLyricAndBeatMarks) {
    Song s;
    s.row().capo = 3;
    EntitySnapshot n = s.note(0, 960, 0, 5);
    n.mask |= ComponentBit::kOrnament | ComponentBit::kArticulations | ComponentBit::kLyric | ComponentBit::kNoteText;
    n.ornament.trill = 16;
    n.ornament.trillStep = 2;
    n.ornament.tremolo = 32;
    n.articulations.bits = AB::kArtificialHarmonic | AB::kPickUp | AB::kPickDown;
    std::strcpy(n.lyric.text, "la");
    n.lyric.hyphen = 1;
    std::strcpy(n.noteText.text, "let ]]> ring");
    s.put(n);
    const auto w = writeGp(*s.d());
    Gpif g(gpifOf(w));
    const XmlNode* beat = firstVoiceBeats(g)[0];
    const XmlNode* note = noteOf(g, beat);
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->childText("Trill", ""), "71");  // 2 + 5 + 64: the capo is not added
    EXPECT_STREQ(Gpif::property(note, "Midi")->childText("Number", ""), "72");
    EXPECT_STREQ(Gpif::property(note, "HarmonicFret")->childText("HFret", ""), "12");
    EXPECT_STREQ(Gpif::property(note, "HarmonicType")->childText("HType", ""), "Artificial");
    EXPECT_STREQ(beat->child("Lyrics")->childText("Line", ""), "la-");
    EXPECT_STREQ(beat->childText("FreeText", ""), "let ]]> ring");
    EXPECT_STREQ(beat->childText("Tremolo", ""), "1/8");
    const XmlNode* pick = Gpif::property(beat, "PickStroke");
    ASSERT_NE(pick, nullptr);
    EXPECT_STREQ(pick->childText("Direction", ""), "Up");  // up wins over down
    EXPECT_EQ(w.report.lyricSyllables, 1);
}

TEST(GpifWriteBeat, SameStringInOneBeatWritesTheFirst) {
    Song s;
    s.add(0, 960, 3, 2);
    s.add(0, 960, 3, 4);
    const auto w = writeGp(*s.d());
    Gpif g(gpifOf(w));
    const XmlNode* beat = firstVoiceBeats(g)[0];
    EXPECT_STREQ(Gpif::property(noteOf(g, beat), "Fret")->childText("Fret", ""), "2");
    EXPECT_EQ(noteOf(g, beat, 1), nullptr);
    EXPECT_EQ(w.report.notesDropped, 1);
    EXPECT_EQ(w.report.notesWritten, 1);
}

TEST(GpifWriteBeat, SeventyKeysInOneBeatWriteSixtyFour) {
    TestDocument t;
    Track keys;
    t.d.makeKeysTrack(&keys, "Piano", 0, 0, 127);
    putRow(&t.d, kRecordTrack, keys);
    const uint32_t voice = t.d.addVoice(keys.id);
    const uint32_t clip = t.d.addClip(keys.id, 3840);
    t.d.addPlacement(voice, clip, 0);
    for (int p = 30; p < 100; ++p) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore = NoteCore{0, 960, 90, uint8_t(p), 0, {}};
        s.noteClip.clip = int32_t(clip);
        uint64_t h;
        t.d.newEntityId(&h);
        t.d.putEntity(h, &s, nullptr);
    }
    const auto w = writeGp(t.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.notesWritten, 64);
    EXPECT_EQ(w.report.notesDropped, 6);
    Gpif g(gpifOf(w));
    const XmlNode* note = noteOf(g, firstVoiceBeats(g)[0], 0);
    ASSERT_NE(note, nullptr);
    // Pitch 30: class 6 (F sharp), octave 30 / 12.
    const XmlNode* pitch = Gpif::property(note, "ConcertPitch")->child("Pitch");
    EXPECT_STREQ(pitch->childText("Step", ""), "F");
    EXPECT_STREQ(pitch->childText("Accidental", ""), "#");
    EXPECT_STREQ(pitch->childText("Octave", ""), "2");
    EXPECT_STREQ(g.byId("Tracks", "Track", 0L)->child("InstrumentSet")->childText("Type", ""), "piano");
}

// Clean rhythm lengthens a short note followed by silence to the next onset
// and marks it staccato; the mark is written with the note and counted.
TEST(GpifWriteBeat, CleanRhythmAddsStaccato) {
    Song s;
    s.add(0, 100, 0, 3);
    s.add(480, 480, 0, 5);
    const auto played = writeGp(*s.d(), "Song", 0);
    const auto clean = writeGp(*s.d(), "Song", 1);
    EXPECT_EQ(played.report.staccatoAdded, 0);
    EXPECT_EQ(clean.report.staccatoAdded, 1);
    Gpif g(gpifOf(clean));
    const auto beats = firstVoiceBeats(g);
    ASSERT_GE(beats.size(), 2u);
    EXPECT_EQ(g.rhythmOf(beats[0]), "Eighth");
    EXPECT_STREQ(noteOf(g, beats[0])->childText("Accent", ""), "1");
    EXPECT_EQ(noteOf(g, beats[1])->child("Accent"), nullptr);
}

// A written tuplet starting 400 ticks into a beat leaves a stretch of 400
// before it: a dotted sixteenth (360) and 40 ticks that no value gives. The
// 40 are written as a sixty-fourth 3:2 (60 x 2 / 3), so the tuplet's notes
// read back where they sound, not 20 ticks late.
TEST(GpifWriteBeat, ShortRemaindersKeepTheirExactLength) {
    Song s;
    s.add(0, 960, 0, 0);
    s.add(1360, 180, 0, 1);
    s.add(1540, 180, 0, 2);
    Tuplet row{};
    row.id = s.d()->nextId++;
    row.clip = s.clip;
    row.start = 1360;
    row.length = 360;
    row.count = 2;
    row.normal = 3;
    row.value = 5;
    ASSERT_TRUE(s.d()->isRhythmValid(row, true));
    putRow(s.d(), kRecordTuplet, row);
    const auto w = writeGp(*s.d());
    ASSERT_TRUE(w.ok);
    Gpif g(gpifOf(w));
    std::vector<std::string> rhythms;
    for (const XmlNode* b : firstVoiceBeats(g)) rhythms.push_back(g.rhythmOf(b));
    ASSERT_GE(rhythms.size(), 5u);
    EXPECT_EQ(rhythms[1], "16th.");
    EXPECT_EQ(rhythms[2], "64th 3:2");
    EXPECT_EQ(rhythms[3], "32nd 2:3");

    Document back;
    back.init(nullptr);
    ImportReport r{};
    ASSERT_EQ(readGuitarPro(w.bytes.data(), w.bytes.size(), &back, &r), kGuitarProImported);
    std::vector<int64_t> starts;
    for (const Placement& p : back.placements)
        for (uint64_t h : back.clipById(p.clip)->notes) {
            EntitySnapshot e;
            back.entities.get(h, &e);
            starts.push_back(p.start + e.noteCore.start);
        }
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<int64_t>{0, 1360, 1540}));
    back.free();
}

}  // namespace
}  // namespace kv
