#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/gp/Gp5Testing.h"
#include "core/io/gp/GpTesting.h"
#include "core/model/DrumPieces.h"

// Beats and notes of .gp5 files: the bytes the format gives each case, and
// what our own reader makes of them.

namespace kv {
namespace {

using AB = ArticulationBit;
using gp5test::kBar;
using gp5test::kQuarter;
using gp5test::Model;
using gp5test::ReadBack;
using gp5test::Song;
using gp5test::Written;

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(char(uint8_t(v)));
    return s;
}

std::function<void(EntitySnapshot&)> articulations(uint32_t bits) {
    return [bits](EntitySnapshot& s) {
        s.mask |= ComponentBit::kArticulations;
        s.articulations.bits = bits;
    };
}

std::vector<gptest::PlayedNote> notesOf(const std::string& file) {
    ReadBack back(file);
    EXPECT_EQ(back.result, kGuitarProImported);
    return gptest::playedNotes(back.d);
}

TEST(Gp5Beats, RestsFillTheBarAfterANote) {
    Song s;
    const auto g = s.guitar();
    s.note(g, 0, kQuarter, 0, 5);
    // The quarter note: string 1 (0x40); flags 0x30, type 1, dynamic 6 for
    // velocity 95, fret 5, 0; the beat ends with a zero short.
    const std::string note = bytes({0x00, 0x00, 0x40, 0x30, 1, 6, 5, 0, 0, 0});
    // As played, the rest is one dotted half (flags 0x41, status 2, -1).
    const Written played = gp5test::writeGp5(s.d);
    ASSERT_TRUE(played.ok);
    EXPECT_NE(played.bytes.find(bytes({2, 0, 0, 0}) + note + bytes({0x41, 2, 0xFF, 0x00, 0, 0})), std::string::npos);
    // Cleaned for reading, a quarter rest up to the half bar, then a half rest.
    const Written clean = gp5test::writeGp5(s.d, true);
    EXPECT_NE(clean.bytes.find(bytes({3, 0, 0, 0}) + note + bytes({0x40, 2, 0x00, 0x00, 0, 0, 0x40, 2, 0xFF, 0x00, 0, 0})),
              std::string::npos);
    // The empty second voice: one whole rest.
    EXPECT_NE(played.bytes.find(bytes({1, 0, 0, 0, 0x40, 2, 0xFE, 0x00, 0, 0})), std::string::npos);
    EXPECT_EQ(played.report.notesWritten, 1);
}

TEST(Gp5Beats, TiedPieceIsWrittenAsATieWithoutTheAttack) {
    Song s;
    const auto g = s.guitar("G", 0, 2 * kBar);
    // A quarter at beat 4 held a half note: it ties over the bar line.
    Bend bend{};
    bend.count = 2;
    bend.points[0] = {0, 0};
    bend.points[1] = {1000, 100};
    s.note(g, 3 * kQuarter, 2 * kQuarter, 2, 5, [&](EntitySnapshot& e) {
        e.mask |= ComponentBit::kBend | ComponentBit::kArticulations;
        e.bend = bend;
        e.articulations.bits = AB::kHammerOn | AB::kVibrato | AB::kPalmMute;
    });
    s.note(g, kBar + kQuarter, kQuarter, 2, 7);
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.notesWritten, 2);
    // The second piece: flags 0x30 + effects 0x08, type 2, its fret; effects:
    // hammer-on (it is the last piece) and palm mute only.
    EXPECT_NE(w.bytes.find(bytes({0x10, 0x38, 2, 6, 5, 0, 0x02, 0x02})), std::string::npos);
    // The first piece: bend, vibrato and palm mute, no hammer-on yet.
    EXPECT_NE(w.bytes.find(bytes({0x10, 0x38, 1, 6, 5, 0, 0x01, 0x42, 1})), std::string::npos);

    const auto notes = notesOf(w.bytes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].tick, 3 * kQuarter);
    EXPECT_EQ(notes[0].length, 2 * kQuarter);
    EXPECT_TRUE(notes[0].e.articulations.bits & AB::kHammerOn);
    EXPECT_TRUE(notes[0].e.articulations.bits & AB::kVibrato);
    EXPECT_EQ(notes[0].e.bend.count, 2);
    EXPECT_EQ(notes[1].tick, kBar + kQuarter);
    EXPECT_EQ(notes[1].fret, 7);
}

TEST(Gp5Beats, TripletEighthsCarryTheirCount) {
    Song s;
    const auto g = s.guitar();
    for (int i = 0; i < 3; ++i) s.note(g, i * 320, 320, 0, int8_t(i + 1));
    const Written w = gp5test::writeGp5(s.d);
    // Flags 0x20, duration 1 (an eighth), the int 3, string 1.
    EXPECT_NE(w.bytes.find(bytes({0x20, 1, 3, 0, 0, 0, 0x40})), std::string::npos);
    const auto notes = notesOf(w.bytes);
    ASSERT_EQ(notes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[size_t(i)].tick, i * 320);
        EXPECT_EQ(notes[size_t(i)].length, 320);
    }
}

TEST(Gp5Beats, TwoNotesOnOneStringKeepTheFirst) {
    Song s;
    const auto g = s.guitar();
    const auto v2 = s.secondVoice(g);
    (void)v2;
    s.note(g, 0, kQuarter, 2, 3);
    s.note(g, 0, kQuarter, 2, 5);
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.notesDropped, 1);
    EXPECT_EQ(w.report.notesWritten, 1);
    EXPECT_EQ(notesOf(w.bytes).size(), 1u);
}

TEST(Gp5Beats, DrumHitsTakeStringsInTurnWithTheirNotes) {
    Song s;
    const auto d = s.drums();
    const Track& t = s.track(d);
    ASSERT_GE(t.count, 7);
    std::vector<int> midi;
    for (uint8_t lane = 0; lane < 7; ++lane) {
        s.note(d, lane < 3 ? 0 : kQuarter, kQuarter, lane, 0);
        midi.push_back(Track::lanePiece(t, lane)->techniques[0].note);
    }
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    // Three hits: strings 1..3 (0x70), their General MIDI notes as frets.
    EXPECT_NE(w.bytes.find(bytes({0x70, 0x30, 1, 6, midi[0], 0, 0x30, 1, 6, midi[1], 0, 0x30, 1, 6, midi[2], 0})),
              std::string::npos);
    // Four at the second beat: a drum track has six strings, all four fit;
    // the seventh hit of a beat would not.
    EXPECT_EQ(w.report.notesWritten, 7);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.score().tracks[0].isDrums, 1);
    EXPECT_EQ(m.score().tracks[0].stringCount, 6);

    Song seven;
    const auto kit = seven.drums();
    for (uint8_t lane = 0; lane < 7; ++lane) seven.note(kit, 0, kQuarter, lane, 0);
    const Written w7 = gp5test::writeGp5(seven.d);
    EXPECT_EQ(w7.report.notesWritten, 6);
    EXPECT_EQ(w7.report.notesDropped, 1);
}

TEST(Gp5Beats, StrumSpanBecomesTheNearestStrokeSpeed) {
    struct Case {
        uint8_t kind;  // 1 down, 2 up, 3 arpeggio down, 4 arpeggio up
        uint16_t span;
        int first, second;  // the stroke bytes
        uint8_t kindBack;
        int spanBack;
    };
    const Case cases[] = {
        {1, 45, 0, 1, 1, 30},    // 30 and 60 equally near: the smaller speed
        {1, 100, 0, 4, 1, 120},  // nearest 120
        {2, 500, 6, 0, 2, 480},
        {4, 240, 5, 0, 2, 240},  // arpeggios read back as plain strokes
        {3, 60, 0, 3, 1, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        Song s;
        const auto g = s.guitar();
        for (uint8_t str = 0; str < 3; ++str)
            s.note(g, 0, kQuarter, str, 2, [&](EntitySnapshot& e) {
                e.mask |= ComponentBit::kOrnament;
                e.ornament.strum = c.kind;
                e.ornament.strumSpan = c.span;
            });
        const Written w = gp5test::writeGp5(s.d);
        // Beat flags 0x08, a quarter, effects 0x40 then 0, the two stroke bytes.
        EXPECT_NE(w.bytes.find(bytes({0x08, 0, 0x40, 0, c.first, c.second, 0x70})), std::string::npos);
        for (const auto& n : notesOf(w.bytes)) {
            EXPECT_EQ(n.e.ornament.strum, c.kindBack);
            EXPECT_EQ(n.e.ornament.strumSpan, c.spanBack);
        }
    }
}

TEST(Gp5Beats, VelocityBecomesADynamic) {
    // Dynamic (v + 1) / 16 rounded, 1..8; the reader plays dynamic y as 16 y - 1.
    const std::pair<uint8_t, uint8_t> cases[] = {{127, 127}, {95, 95}, {1, 15}, {100, 95}, {72, 79}};
    Song s;
    const auto g = s.guitar("G", 0, 2 * kBar);
    int i = 0;
    for (const auto& [v, back] : cases) s.note(g, (i++) * kQuarter, kQuarter, 0, 1, {}, v);
    const auto notes = notesOf(gp5test::writeGp5(s.d).bytes);
    ASSERT_EQ(notes.size(), 5u);
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(notes[k].e.noteCore.velocity, cases[k].second) << k;
}

TEST(Gp5Beats, BendPointsInSixtiethsAndHalfCents) {
    Song s;
    const auto g = s.guitar();
    s.note(g, 0, kQuarter, 1, 7, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kBend;
        e.bend.count = 3;
        e.bend.points[0] = {0, 0};
        e.bend.points[1] = {500, 200};
        e.bend.points[2] = {1000, 200};
    });
    const Written w = gp5test::writeGp5(s.d);
    // Type 1, height 100, three points: (0, 0), (30, 100), (60, 100).
    EXPECT_NE(w.bytes.find(bytes({0x01, 0, 1, 100, 0, 0, 0, 3, 0, 0, 0,  //
                                  0, 0, 0, 0, 0, 0, 0, 0, 0,              //
                                  30, 0, 0, 0, 100, 0, 0, 0, 0,          //
                                  60, 0, 0, 0, 100, 0, 0, 0, 0})),
              std::string::npos);
    const auto notes = notesOf(w.bytes);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].e.bend.count, 3);
    EXPECT_EQ(notes[0].e.bend.points[1].position, 500);
    EXPECT_EQ(notes[0].e.bend.points[1].cents, 200);
    EXPECT_EQ(notes[0].e.bend.points[2].position, 1000);
}

TEST(Gp5Beats, HarmonicsReadBackWithTheirNodes) {
    struct Case {
        uint32_t bits;
        uint32_t node;  // harmonic fret, 0 = 12
        std::string data;  // harmonic byte and its data
    };
    // String 4 (D, 50) fret 2 sounds 52: an artificial harmonic at node 7 is
    // 19 semitones above, pitch class (52 + 19) mod 12 = 11, first octave.
    const Case cases[] = {
        {AB::kArtificialHarmonic, 7, bytes({2, 11, 0, 1})},
        {AB::kArtificialHarmonic, 5, bytes({2, (52 + 24) % 12, 0, 2})},
        {AB::kTappedHarmonic, 0, bytes({3, 14})},
        {AB::kHarmonic, 0, bytes({1})},
        {AB::kPinchHarmonic, 0, bytes({4})},
        {AB::kSemiHarmonic, 0, bytes({5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Song s;
        const auto g = s.guitar();
        const uint32_t bits = c.bits | (c.node << AB::kHarmonicFretShift);
        s.note(g, 0, kQuarter, 3, 2, articulations(bits));
        const Written w = gp5test::writeGp5(s.d);
        EXPECT_NE(w.bytes.find(bytes({0x00, 0x10}) + c.data), std::string::npos);
        const auto notes = notesOf(w.bytes);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].e.articulations.bits & (AB::kHarmonicFretMask | 0x3FFFFFF), bits);
    }
}

TEST(Gp5Beats, TempoChangeOnlyInTheFirstVoice) {
    Song s;
    const auto g = s.guitar("A", 0, 4 * kBar);
    const auto h = s.guitar("B", 0, 4 * kBar);
    for (int64_t b = 0; b < 4; ++b) {
        s.note(g, b * kBar, kBar, 0, 1);
        s.note(h, b * kBar, kBar, 1, 1);
    }
    s.d.tempo.set(0, 120, false);
    s.d.tempo.set(3 * kBar, 90, false);
    const Written w = gp5test::writeGp5(s.d);
    // The mix table: 23 bytes 0xFF, an empty name, tempo 90, 0, 0, 0, 0xFF, two empty texts.
    const std::string mix = std::string(23, '\xFF') + bytes({1, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 0, 0xFF, 1, 0, 0, 0, 0,
                                                             1, 0, 0, 0, 0});
    const size_t at = w.bytes.find(mix);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(w.bytes.find(mix, at + 1), std::string::npos);
    ReadBack back(w.bytes);
    ASSERT_EQ(back.result, kGuitarProImported);
    EXPECT_DOUBLE_EQ(back.d.tempo.bpmAt(3 * kBar - 1), 120.0);
    EXPECT_DOUBLE_EQ(back.d.tempo.bpmAt(3 * kBar), 90.0);
}

// A tempo change between grid points (the notation moves the beat it starts
// to the nearest one) is written on that beat, not lost.
TEST(Gp5Beats, OffGridTempoChangeGoesToTheNearestBeat) {
    Song s;
    const auto g = s.guitar("A", 0, 2 * kBar);
    s.note(g, 0, 2 * kBar, 0, 1);
    s.d.tempo.set(0, 100, false);
    s.d.tempo.set(kBar + 2448, 120, false);  // 2448 = 40 x 60 + 48: nearest grid point 2460
    ReadBack back(gp5test::writeGp5(s.d).bytes);
    ASSERT_EQ(back.result, kGuitarProImported);
    ASSERT_EQ(back.d.tempo.points.count, 2u);
    EXPECT_EQ(back.d.tempo.points[1].tick, kBar + 2460);
    EXPECT_DOUBLE_EQ(back.d.tempo.points[1].bpm, 120.0);
}

TEST(Gp5Beats, NoteEffectsReadBack) {
    struct Case {
        const char* why;
        uint32_t bits;
        std::function<void(EntitySnapshot&)> more;
        std::function<void(const EntitySnapshot&)> check;
    };
    const Case cases[] = {
        {"dead ghost accent", AB::kDeadNote | AB::kGhost | AB::kAccent, {}, {}},
        {"marcato staccato", AB::kMarcato | AB::kStaccato, {}, {}},
        {"let ring palm mute vibrato", AB::kLetRing | AB::kPalmMute | AB::kVibrato, {}, {}},
        {"slides in and out", AB::kSlideIn | AB::kSlideOut, {}, {}},
        {"slides from above, out upwards", AB::kSlideInAbove | AB::kSlideOutUp, {}, {}},
        {"pick up", AB::kPickUp, {}, {}},
        {"pick down", AB::kPickDown, {}, {}},
        {"tremolo picking", 0,
         [](EntitySnapshot& e) {
             e.mask |= ComponentBit::kOrnament;
             e.ornament.tremolo = 16;
         },
         [](const EntitySnapshot& e) { EXPECT_EQ(e.ornament.tremolo, 16); }},
        {"trill", 0,
         [](EntitySnapshot& e) {
             e.mask |= ComponentBit::kOrnament;
             e.ornament.trill = 32;
             e.ornament.trillStep = 2;
         },
         [](const EntitySnapshot& e) {
             EXPECT_EQ(e.ornament.trill, 32);
             EXPECT_EQ(e.ornament.trillStep, 2);
         }},
        {"fingering", 0,
         [](EntitySnapshot& e) {
             e.mask |= ComponentBit::kFingering;
             e.fingering.finger = 5;
             e.fingering.pluck = 3;
         },
         [](const EntitySnapshot& e) {
             EXPECT_EQ(e.fingering.finger, 5);
             EXPECT_EQ(e.fingering.pluck, 3);
         }},
        {"slap", 0,
         [](EntitySnapshot& e) {
             e.mask |= ComponentBit::kTechniqueChoice;
             e.techniqueChoice.technique = 1;
         },
         [](const EntitySnapshot& e) { EXPECT_EQ(e.techniqueChoice.technique, 1); }},
        {"text", 0,
         [](EntitySnapshot& e) {
             e.mask |= ComponentBit::kNoteText;
             std::strcpy(e.noteText.text, "let go");
         },
         [](const EntitySnapshot& e) { EXPECT_STREQ(e.noteText.text, "let go"); }},
        {"grace before the beat, sliding", 0,
         [](EntitySnapshot& e) {
             e.mask |= ComponentBit::kGraces;
             e.graces.count = 1;
             e.graces.notes[0] = GraceNote{-120, 120, 1, 3, 79, GraceFlag::kSlide};
         },
         [](const EntitySnapshot& e) {
             ASSERT_EQ(e.graces.count, 1);
             EXPECT_EQ(e.graces.notes[0].offset, -120);
             EXPECT_EQ(e.graces.notes[0].fret, 3);
             EXPECT_EQ(e.graces.notes[0].velocity, 79);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Song s;
        const auto g = s.guitar();
        s.note(g, kQuarter, kQuarter, 1, 5, [&](EntitySnapshot& e) {
            if (c.bits) {
                e.mask |= ComponentBit::kArticulations;
                e.articulations.bits = c.bits;
            }
            if (c.more) c.more(e);
        });
        const auto notes = notesOf(gp5test::writeGp5(s.d).bytes);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].tick, kQuarter);
        EXPECT_EQ(notes[0].e.articulations.bits & ~AB::kHarmonicFretMask, c.bits);
        if (c.check) c.check(notes[0].e);
    }
}

TEST(Gp5Beats, ChordDiagramIsTheBeatsChord) {
    Song s;
    const auto g = s.guitar();
    s.note(g, 0, kBar, 1, 1);
    EntitySnapshot c;
    c.clear();
    c.mask = ComponentBit::kChord | ComponentBit::kChordClip;
    c.chord.start = 0;
    c.chord.setName("C");
    c.chord.hasFrets = 1;
    c.chord.fret = 1;
    const int8_t frets[6] = {0, 1, 0, 2, 3, -1};
    for (int i = 0; i < 6; ++i) c.chord.frets[i] = uint8_t(frets[i]);
    c.chordClip.clip = int32_t(g.clip);
    uint64_t h;
    s.d.newEntityId(&h);
    ASSERT_TRUE(isRecordValid(s.d, c));
    s.d.putEntity(h, &c, nullptr);
    const Written w = gp5test::writeGp5(s.d);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.score().chords.count, 1u);
    const ImportChord& got = m.score().chords[0];
    EXPECT_STREQ(got.name, "C");
    EXPECT_EQ(got.hasDiagram, 1);
    EXPECT_EQ(got.baseFret, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(int8_t(got.frets[i]), frets[i]) << i;
}

}  // namespace
}  // namespace kv
