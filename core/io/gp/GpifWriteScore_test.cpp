#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpWriteTesting.h"

// The score document around the beats: bars filled with rests, keys, meters,
// sections, tempo, tracks with their tunings, channels and chord diagrams.
// Expected values are worked out by hand from the GPIF layout.

namespace kv {
namespace {

using gpwrite::Gpif;
using gpwrite::Song;
using gpwrite::gpifOf;
using gpwrite::writeGp;

// A song of one strings track without voice rows: only rests are written.
struct EmptySong {
    TestDocument t;
    EmptySong() { t.d.addStringTrack("Guitar", 0); }
};

std::vector<std::string> restsOfFirstBar(const Document& doc) {
    const auto w = writeGp(doc);
    EXPECT_TRUE(w.ok);
    Gpif g(gpifOf(w));
    std::vector<std::string> out;
    for (const XmlNode* b : g.beatsOfVoice(g.byId("Voices", "Voice", 0L))) {
        EXPECT_EQ(b->child("Notes"), nullptr);  // rests hold no notes
        out.push_back(g.rhythmOf(b));
    }
    return out;
}

TEST(GpifWriteScore, EmptyBarsAreFilledWithTheLargestRests) {
    struct Case {
        uint8_t numerator, denominator;
        std::vector<std::string> rests;
    };
    const Case cases[] = {
        {4, 4, {"Whole"}},
        {3, 4, {"Half."}},             // 2880 = a dotted half
        {5, 8, {"Half", "Eighth"}},    // 2400 = 1920 + 480
        {7, 16, {"Quarter.", "16th"}},  // 1680 = 1440 + 240
        {1, 32, {"32nd"}},              // 120
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        EmptySong s;
        const Meter m{0, c.numerator, c.denominator, 0, 0};
        putRow(&s.t.d, kRecordMeter, m);
        EXPECT_EQ(restsOfFirstBar(s.t.d), c.rests);
    }
    EmptySong s;
    const auto w = writeGp(s.t.d);
    Gpif g(gpifOf(w));
    EXPECT_EQ(Gpif::all(g.section("MasterBars"), "MasterBar").size(), 1u);
    EXPECT_EQ(g.voicesOfBar(0), "0 -1 -1 -1");
    EXPECT_EQ(Gpif::all(g.section("Notes"), "Note").size(), 0u);
    EXPECT_EQ(w.report.barsWritten, 1);
    EXPECT_EQ(w.report.tracksWritten, 1);
}

TEST(GpifWriteScore, KeysMetersAndSectionsPerMasterBar) {
    Song s(4 * 3840);
    const KeySignature key{4, -3, 1, {0, 0}};
    putRow(s.d(), kRecordKeySignature, key);
    s.meter(0, 4, 4);
    s.meter(2, 6, 8);
    Marker a{};
    a.id = s.d()->nextId++;
    a.tick = 3840 + 10;
    Marker::setName(a, "Verse ]]> one");
    putRow(s.d(), kRecordMarker, a);
    Marker b = a;
    b.id = s.d()->nextId++;
    b.tick = 3840 + 20;
    Marker::setName(b, "Second in bar");
    putRow(s.d(), kRecordMarker, b);
    // The marker well past the clip makes the song reach its bar.
    Marker late = a;
    late.id = s.d()->nextId++;
    late.tick = 3840 * 2 + 2880 * 3;  // bar 5 (two 4/4 bars, then 6/8 bars of 2880)
    Marker::setName(late, "Coda");
    putRow(s.d(), kRecordMarker, late);
    s.add(0, 960, 0, 3);

    const auto w = writeGp(*s.d());
    ASSERT_TRUE(w.ok);
    Gpif g(gpifOf(w));
    const auto masters = Gpif::all(g.section("MasterBars"), "MasterBar");
    ASSERT_EQ(masters.size(), 6u);
    const char* times[] = {"4/4", "4/4", "6/8", "6/8", "6/8", "6/8"};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(masters[i]->childText("Time", ""), times[i]);
        const XmlNode* k = masters[i]->child("Key");
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->childText("AccidentalCount", ""), i < 4 ? "0" : "-3");
        EXPECT_STREQ(k->childText("Mode", ""), i < 4 ? "Major" : "Minor");
    }
    // Only the first marker of bar 1 becomes its section; the letter stays empty.
    ASSERT_NE(masters[1]->child("Section"), nullptr);
    EXPECT_STREQ(masters[1]->child("Section")->childText("Text", ""), "Verse ]]> one");
    EXPECT_STREQ(masters[1]->child("Section")->childText("Letter", "x"), "");
    EXPECT_EQ(masters[0]->child("Section"), nullptr);
    ASSERT_NE(masters[5]->child("Section"), nullptr);
    EXPECT_STREQ(masters[5]->child("Section")->childText("Text", ""), "Coda");
}

TEST(GpifWriteScore, TempoPointsAsPositionsInTheirBars) {
    Song s(3840);
    s.add(0, 960, 0, 0);
    const TempoPointRow first{0, 100, 0, {}};
    const TempoPointRow middle{1920, 140.5, 1, {}};
    const TempoPointRow past{3840 * 8, 90, 0, {}};  // beyond the last bar
    putRow(s.d(), kRecordTempoPoint, first);
    putRow(s.d(), kRecordTempoPoint, middle);
    putRow(s.d(), kRecordTempoPoint, past);
    s.meter(0, 4, 4, 1);
    const auto w = writeGp(*s.d());
    Gpif g(gpifOf(w));
    const XmlNode* master = g.section("MasterTrack");
    ASSERT_NE(master, nullptr);
    const auto autos = Gpif::all(master->child("Automations"), "Automation");
    ASSERT_EQ(autos.size(), 2u);
    EXPECT_STREQ(autos[0]->childText("Value", ""), "100 2");
    EXPECT_STREQ(autos[0]->childText("Linear", ""), "false");
    EXPECT_STREQ(autos[1]->childText("Bar", ""), "0");
    EXPECT_STREQ(autos[1]->childText("Position", ""), "0.5");
    EXPECT_STREQ(autos[1]->childText("Linear", ""), "true");
    EXPECT_STREQ(autos[1]->childText("Value", ""), "140.5 2");
    EXPECT_NE(master->child("Anacrusis"), nullptr);
}

TEST(GpifWriteScore, ChannelsSkipNineForNonDrumTracks) {
    TestDocument t;
    for (int i = 0; i < 10; ++i) t.d.addStringTrack("G", 0);
    t.d.addDrumTrack("Drums", 0);
    Track audio;
    t.d.makeAudioTrack(&audio, "Audio");
    putRow(&t.d, kRecordTrack, audio);
    const auto w = writeGp(t.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.tracksSkipped, 1);
    EXPECT_EQ(w.report.tracksWritten, 11);
    Gpif g(gpifOf(w));
    const auto tracks = Gpif::all(g.section("Tracks"), "Track");
    ASSERT_EQ(tracks.size(), 11u);
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
    for (uint32_t i = 0; i < 11; ++i) {
        const XmlNode* m = tracks[i]->child("MidiConnection");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(std::atoi(m->childText("PrimaryChannel", "")), expected[i]) << i;
        EXPECT_EQ(std::atoi(m->childText("SecondaryChannel", "")), expected[i]) << i;
    }
    EXPECT_STREQ(tracks[10]->child("InstrumentSet")->childText("Type", ""), "drumKit");
    EXPECT_EQ(tracks[10]->child("Transpose"), nullptr);
}

TEST(GpifWriteScore, OnlyAudioAndChordsTracksWriteNothing) {
    TestDocument t;
    Track audio, chords;
    t.d.makeAudioTrack(&audio, "Audio");
    putRow(&t.d, kRecordTrack, audio);
    t.d.makeChordsTrack(&chords, "Chords");
    putRow(&t.d, kRecordTrack, chords);
    Array<uint8_t> out;
    out.init(nullptr);
    out.push(7);
    ExportReport r{};
    r.notesWritten = 5;
    EXPECT_FALSE(writeGuitarPro7(t.d, "x", nullptr, &out, &r, 0));
    EXPECT_EQ(out.count, 1u);  // untouched
    EXPECT_EQ(r.tracksSkipped, 2);
    EXPECT_EQ(r.notesWritten, 0);
    EXPECT_EQ(r.tracksWritten, 0);
    out.free();
}

TEST(GpifWriteScore, TracksKeepTuningCapoTextsAndFiveVoicesBecomeFour) {
    Song s(3840);
    Track& row = s.row();
    std::memcpy(row.name, "Lead ]]> & <Co>", 16);
    row.capo = 2;
    row.maxFret = 0;  // no limit of its own: 24
    row.pan = -64;
    row.volume = 64;
    row.written = 12;
    row.flags |= kTrackMuted;
    for (int i = 0; i < 4; ++i) s.d()->addVoice(s.track);
    s.add(0, 960, 0, 0);
    const auto w = writeGp(*s.d(), "Title ]]> here");
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.voicesDropped, 1);
    Gpif g(gpifOf(w));
    ASSERT_NE(g.root, nullptr);
    EXPECT_STREQ(g.section("Score")->childText("Title", ""), "Title ]]> here");
    const XmlNode* track = g.byId("Tracks", "Track", 0L);
    ASSERT_NE(track, nullptr);
    EXPECT_STREQ(track->childText("Name", ""), "Lead ]]> & <Co>");
    EXPECT_STREQ(track->childText("PlaybackState", ""), "Mute");
    EXPECT_STREQ(track->child("Transpose")->childText("Chromatic", ""), "-12");
    EXPECT_STREQ(track->child("Transpose")->childText("Octave", ""), "-1");
    const XmlNode* props = track->child("Staves")->child("Staff")->child("Properties");
    std::string tuning, capo, frets;
    for (const XmlNode* p : Gpif::all(props, "Property")) {
        const std::string name = p->attribute("name", "");
        if (name == "Tuning") tuning = p->childText("Pitches", "");
        if (name == "CapoFret") capo = p->childText("Fret", "");
        if (name == "FretCount") frets = p->childText("Number", "");
    }
    EXPECT_EQ(tuning, "40 45 50 55 59 64");  // lowest string first
    EXPECT_EQ(capo, "2");
    EXPECT_EQ(frets, "24");
    // Pan -64 is hard left (0), volume 64 half (0.5) in the channel strip.
    const std::string strip = track->child("RSE")->child("ChannelStrip")->childText("Parameters", "");
    EXPECT_NE(strip.find(" 0 0.5 0.5 0.5 0.5"), std::string::npos) << strip;
}

// Chord symbols on beats land in the track's diagram collection, escaped in
// the name attribute.
TEST(GpifWriteScore, ChordDiagramsWithBaseFretAndEscapedNames) {
    Song s(3840);
    s.add(0, 960, 0, 5);
    s.add(960, 960, 0, 5);
    EntitySnapshot c;
    c.clear();
    c.mask = ComponentBit::kChord | ComponentBit::kChordClip;
    c.chordClip.clip = int32_t(s.clip);
    c.chord.start = 0;
    c.chord.setName("A\"&<>");
    c.chord.hasFrets = 1;
    c.chord.fret = 5;
    const uint8_t frets[8] = {5, 7, 7, 6, 5, 5, 0, 0};
    std::memcpy(c.chord.frets, frets, 8);
    s.put(c);
    EntitySnapshot again = c;  // the same chord later: the same item
    again.chord.start = 960;
    s.put(again);
    const auto w = writeGp(*s.d());
    ASSERT_TRUE(w.ok);
    const std::string text = gpifOf(w);
    EXPECT_NE(text.find("<Item id=\"0\" name=\"A&quot;&amp;&lt;>\">"), std::string::npos);
    EXPECT_NE(text.find("<Diagram stringCount=\"6\" fretCount=\"5\" baseFret=\"4\">"
                        "<Fret string=\"5\" fret=\"1\" /><Fret string=\"4\" fret=\"3\" />"
                        "<Fret string=\"3\" fret=\"3\" /><Fret string=\"2\" fret=\"2\" />"
                        "<Fret string=\"1\" fret=\"1\" /><Fret string=\"0\" fret=\"1\" /></Diagram>"),
              std::string::npos);
    EXPECT_EQ(text.find("<Item id=\"1\""), std::string::npos);
    Gpif g(text);
    const auto beats = g.beatsOfVoice(g.byId("Voices", "Voice", 0L));
    ASSERT_GE(beats.size(), 2u);
    EXPECT_STREQ(beats[0]->childText("Chord", ""), "0");
    EXPECT_STREQ(beats[1]->childText("Chord", ""), "0");
}

}  // namespace
}  // namespace kv
