#include "core/io/gp/GpifReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "core/edit/AmpPresets.h"
#include "core/io/gp/GpifTesting.h"
#include "tests/support/PeakAllocator.h"

namespace kv {
namespace {

using AB = ArticulationBit;
using gpiftest::Doc;

struct Read {
    ImportScore s{};
    bool ok = false;
    explicit Read(const std::string& text, Allocator* a = nullptr) {
        initImportScore(&s, a);
        ok = readGpif(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &s, a);
    }
    ~Read() { freeImportScore(&s); }
};

TEST(GpifReader, TimeSignaturesKeysRepeatsAndEndings) {
    struct Case {
        const char* masterBar;
        bool ok;
        int numerator, denominator, repeatStart, repeatCount, endings, hasKey, fifths, minor;
    } cases[] = {
        {"", true, 4, 4, 0, 0, 0, 0, 0, 0},
        {"<Time>3</Time>", true, 3, 4, 0, 0, 0, 0, 0, 0},
        {"<Time>7/6</Time>", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"<Time>300/4</Time>", false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"<Time>12/8</Time><Key><AccidentalCount>8</AccidentalCount></Key>", true, 12, 8, 0, 0, 0, 0, 0, 0},
        {"<Key><Mode>Minor</Mode></Key>", true, 4, 4, 0, 0, 0, 1, 0, 1},
        {"<Key><AccidentalCount>-3</AccidentalCount><Mode>Major</Mode></Key>", true, 4, 4, 0, 0, 0, 1, -3, 0},
        {"<Repeat start=\"true\" end=\"true\" count=\"1\"/>", true, 4, 4, 1, 1, 0, 0, 0, 0},
        {"<Repeat start=\"false\" end=\"true\" count=\"0\"/>", true, 4, 4, 0, 1, 0, 0, 0, 0},
        {"<Repeat start=\"false\" end=\"true\" count=\"100\"/>", true, 4, 4, 0, 64, 0, 0, 0, 0},
        {"<Repeat start=\"false\" end=\"true\"/>", true, 4, 4, 0, 2, 0, 0, 0, 0},
        {"<Repeat start=\"false\" end=\"true\" count=\"x\"/>", true, 4, 4, 0, 2, 0, 0, 0, 0},
        {"<AlternateEndings>1 2 17</AlternateEndings>", true, 4, 4, 0, 0, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Doc d;
        d.masterBar = c.masterBar;
        Read r(d.text());
        ASSERT_EQ(r.ok, c.ok) << c.masterBar;
        if (!c.ok) continue;
        const ImportBar& b = r.s.bars[0];
        EXPECT_EQ(b.numerator, c.numerator) << c.masterBar;
        EXPECT_EQ(b.denominator, c.denominator) << c.masterBar;
        EXPECT_EQ(b.repeatStart, c.repeatStart) << c.masterBar;
        EXPECT_EQ(b.repeatCount, c.repeatCount) << c.masterBar;
        EXPECT_EQ(b.endings, c.endings) << c.masterBar;
        EXPECT_EQ(b.hasKey, c.hasKey) << c.masterBar;
        EXPECT_EQ(b.keyFifths, c.fifths) << c.masterBar;
        EXPECT_EQ(b.keyMinor, c.minor) << c.masterBar;
    }
}

TEST(GpifReader, SectionsAndDirections) {
    struct Case {
        const char* masterBar;
        const char* marker;
        int marks, jump, target, toCoda;
    } cases[] = {
        {"<Section><Letter>A</Letter><Text></Text></Section>", "A", 0, 0, 0, 0},
        {"<Section><Letter>A</Letter><Text>  Verse  </Text></Section>", "Verse", 0, 0, 0, 0},
        {"<Directions><Jump>DaSegnoSegnoAlCoda</Jump></Directions>", nullptr, 0, 3, 1, 0},
        {"<Directions><Jump>DaCapo</Jump></Directions>", nullptr, 0, 1, 0, 0},
        {"<Directions><Jump>DaSegnoAlDoubleCoda</Jump></Directions>", nullptr, 0, 2, 2, 0},
        {"<Directions><Jump>DaCoda</Jump></Directions>", nullptr, 0, 0, 0, 1},
        {"<Directions><Target>Coda Fine</Target><Target>Segno</Target></Directions>", nullptr, 5, 0, 0, 0},
        {"<Directions><Jump>DaCapoAlFine</Jump><Jump>DaSegno</Jump></Directions>", nullptr, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        Doc d;
        d.masterBar = c.masterBar;
        Read r(d.text());
        ASSERT_TRUE(r.ok) << c.masterBar;
        const ImportBar& b = r.s.bars[0];
        EXPECT_EQ(b.marks, c.marks) << c.masterBar;
        EXPECT_EQ(b.jump, c.jump) << c.masterBar;
        EXPECT_EQ(b.jumpTarget, c.target) << c.masterBar;
        EXPECT_EQ(b.toCoda, c.toCoda) << c.masterBar;
        ASSERT_EQ(r.s.markers.count, c.marker ? 1u : 0u) << c.masterBar;
        if (c.marker) {
            EXPECT_STREQ(r.s.markers[0].name, c.marker);
        }
        EXPECT_EQ(b.sectionStart, c.marker ? 1 : 0);
    }
}

std::string tempo(const char* value, int bar, double position, bool linear = false) {
    return "<Automation><Type>Tempo</Type><Linear>" + std::string(linear ? "true" : "false") + "</Linear><Bar>" +
           std::to_string(bar) + "</Bar><Position>" + std::to_string(position) + "</Position><Value>" + value +
           "</Value></Automation>";
}

TEST(GpifReader, TempoUnitsRampsAndLaterChanges) {
    struct Case {
        std::string automations;
        double initial;
        int initialRamp;
        std::vector<double> later;  // bpm, offset pairs
    } cases[] = {
        {"", 120, 0, {}},
        {tempo("60 1", 0, 0), 30, 0, {}},
        {tempo("90 3", 0, 0), 135, 0, {}},
        {tempo("120", 0, 0, true), 120, 1, {}},
        {tempo("100 9", 0, 0), 100, 0, {}},
        {tempo("100 2", 0, 0) + tempo("80 2", 0, 0), 100, 0, {80, 0}},
        {tempo("100 2", 0, 0.5), 120, 0, {100, 1920}},
        {tempo("0.5", 0, 0) + tempo("2500", 0, 0) + tempo("70", 3, 0), 120, 0, {}},
    };
    for (const Case& c : cases) {
        Doc d;
        d.masterTrack = "<Automations>" + c.automations + "</Automations>";
        Read r(d.text());
        ASSERT_TRUE(r.ok) << c.automations;
        EXPECT_DOUBLE_EQ(r.s.tempo, c.initial) << c.automations;
        EXPECT_EQ(r.s.tempoRamp, c.initialRamp) << c.automations;
        ASSERT_EQ(r.s.tempos.count * 2, c.later.size()) << c.automations;
        for (uint32_t i = 0; i < r.s.tempos.count; ++i) {
            EXPECT_DOUBLE_EQ(r.s.tempos[i].bpm, c.later[2 * i]);
            EXPECT_DOUBLE_EQ(r.s.tempos[i].offset, c.later[2 * i + 1]);
        }
    }
}

TEST(GpifReader, TuningsCaposAndFretCounts) {
    struct Case {
        std::string tuning;
        std::string more;
        int strings, highest, capo, maxFret, isKeys;
    } cases[] = {
        {"40 45 50 55 59 64", "", 6, 64, 0, 24, 0},
        {"35 40 45 50 55 59 64", "<Property name=\"CapoFret\"><Fret>3</Fret></Property>", 7, 64, 3, 24, 0},
        {"28 33 38 43", "<Property name=\"CapoFret\"><Fret>30</Fret></Property>", 4, 43, 0, 24, 0},
        {"", "", 0, 0, 0, 24, 1},
    };
    for (const Case& c : cases) {
        Doc d;
        d.tuning = c.tuning;
        d.trackExtra = "<Properties>" + c.more + "</Properties>";
        d.trackExtra = "";
        std::string text = d.text();
        // Track-wide properties sit beside the tuning.
        const std::string at = "</Property></Properties></Track>";
        text.replace(text.find(at), at.size(), "</Property>" + c.more + "</Properties></Track>");
        Read r(text);
        ASSERT_TRUE(r.ok) << c.tuning;
        const ImportTrack& t = r.s.tracks[0];
        EXPECT_EQ(t.stringCount, c.strings) << c.tuning;
        if (c.strings) {
            EXPECT_EQ(t.tuning[0], c.highest) << c.tuning;
        }
        EXPECT_EQ(t.capo, c.capo) << c.tuning;
        EXPECT_EQ(t.maxFret, c.maxFret) << c.tuning;
        EXPECT_EQ(t.isKeys, c.isKeys) << c.tuning;
    }
}

TEST(GpifReader, StringsFretsAndTechniques) {
    const uint32_t hfret7 = 7u << AB::kHarmonicFretShift;
    struct Case {
        std::string note;  // the inside of Note 0
        int string, fret;  // string -1: dropped
        uint32_t articulations;
    } cases[] = {
        {Doc::stringFret(0, 3), 5, 3, 0},
        {Doc::stringFret(6, 3), -1, 0, 0},
        {Doc::stringFret(2, 120), 3, 99, 0},
        {Doc::stringFret(2, 1, "<Property name=\"PalmMuted\"><Enable/></Property><Property name=\"Muted\"><Enable/></Property>"),
         3, 1, AB::kPalmMute | AB::kDeadNote},
        {"<LetRing/><Vibrato>Wide</Vibrato><AntiAccent>Normal</AntiAccent><Accent>31</Accent>" + Doc::stringFret(1, 1), 4, 1,
         AB::kLetRing | AB::kVibrato | AB::kGhost | AB::kStaccato | AB::kMarcato | AB::kAccent | AB::kTenuto},
        {Doc::stringFret(1, 5, "<Property name=\"HarmonicType\"><HType>Artificial</HType></Property><Property "
                               "name=\"HarmonicFret\"><HFret>7</HFret></Property>"),
         4, 5, AB::kArtificialHarmonic | hfret7},
        {Doc::stringFret(1, 5, "<Property name=\"HarmonicType\"><HType>Tap</HType></Property><Property "
                               "name=\"HarmonicFret\"><HFret>12</HFret></Property>"),
         4, 5, AB::kTappedHarmonic},
        {Doc::stringFret(1, 5, "<Property name=\"HarmonicType\"><HType>Artificial</HType></Property><Property "
                               "name=\"HarmonicFret\"><HFret>30</HFret></Property>"),
         4, 5, AB::kArtificialHarmonic},
        {Doc::stringFret(1, 5, "<Property name=\"HarmonicType\"><HType>Natural</HType></Property>"), 4, 5, AB::kHarmonic},
        {Doc::stringFret(1, 5, "<Property name=\"HarmonicType\"><HType>Pinch</HType></Property>"), 4, 5, AB::kPinchHarmonic},
        {Doc::stringFret(1, 5, "<Property name=\"Slide\"><Flags>3</Flags></Property>"), 4, 5, AB::kSlideToNext},
        {Doc::stringFret(1, 5, "<Property name=\"Slide\"><Flags>12</Flags></Property>"), 4, 5, AB::kSlideOut},
        {Doc::stringFret(1, 5, "<Property name=\"Slide\"><Flags>49</Flags></Property>"), 4, 5, AB::kShiftSlide | AB::kSlideIn},
        {Doc::stringFret(1, 5, "<Property name=\"Tapped\"><Enable/></Property>"), 4, 5, AB::kTap},
    };
    for (const Case& c : cases) {
        Doc d;
        d.notes = "<Note id=\"0\">" + c.note + "</Note>";
        Read r(d.text());
        ASSERT_TRUE(r.ok) << c.note;
        if (c.string < 0) {
            EXPECT_EQ(r.s.notes.count, 0u) << c.note;
            EXPECT_EQ(r.s.skippedNotes, 1u) << c.note;
            continue;
        }
        ASSERT_EQ(r.s.notes.count, 1u) << c.note;
        EXPECT_EQ(r.s.notes[0].string, c.string) << c.note;
        EXPECT_EQ(r.s.notes[0].fret, c.fret) << c.note;
        EXPECT_EQ(r.s.notes[0].articulations, c.articulations) << c.note;
    }
}

std::string bendProps(const std::vector<std::pair<const char*, double>>& values) {
    std::string s = "<Property name=\"Bended\"><Enable/></Property>";
    for (const auto& [name, v] : values)
        s += "<Property name=\"Bend" + std::string(name) + "\"><Float>" + std::to_string(v) + "</Float></Property>";
    return s;
}

TEST(GpifReader, BendCurves) {
    struct Case {
        std::vector<std::pair<const char*, double>> values;
        std::vector<std::pair<int, int>> points;
    } cases[] = {
        {{{"DestinationValue", 100}}, {{0, 0}, {1000, 200}}},
        {{{"DestinationValue", 0}}, {}},
        {{{"MiddleValue", 100}, {"DestinationValue", 50}}, {{0, 0}, {500, 200}, {1000, 100}}},
        {{{"OriginValue", 50}, {"MiddleValue", 100}, {"MiddleOffset1", 20}, {"MiddleOffset2", 60}},
         {{0, 100}, {200, 200}, {600, 200}, {1000, 0}}},
        {{{"OriginValue", 2000}, {"DestinationOffset", 0}, {"DestinationValue", -2000}}, {{0, 2400}, {0, -2400}}},
    };
    for (const Case& c : cases) {
        Doc d;
        d.notes = "<Note id=\"0\">" + Doc::stringFret(1, 5, bendProps(c.values)) + "</Note>";
        Read r(d.text());
        ASSERT_TRUE(r.ok);
        const Bend& b = r.s.notes[0].bend;
        ASSERT_EQ(b.count, c.points.size());
        for (uint32_t i = 0; i < b.count; ++i) {
            EXPECT_EQ(b.points[i].position, c.points[i].first) << i;
            EXPECT_EQ(b.points[i].cents, c.points[i].second) << i;
        }
    }
}

TEST(GpifReader, RhythmsTupletsAndDynamics) {
    struct Case {
        const char* rhythm;
        const char* dynamic;
        double length;
        int velocity;
        bool tuplet;
    } cases[] = {
        {"<NoteValue>Eighth</NoteValue><AugmentationDot count=\"1\"/>", "MF", 720, 79, false},
        {"<NoteValue>Quarter</NoteValue><AugmentationDot count=\"2\"/>", "PPP", 1680, 15, false},
        // Triplets are left for the rhythm notation to find; other groups are marked.
        {"<NoteValue>Eighth</NoteValue><PrimaryTuplet num=\"3\" den=\"2\"/>", "fff", 320, 95, false},
        {"<NoteValue>16th</NoteValue><PrimaryTuplet num=\"5\" den=\"4\"/>", "MP", 192, 63, true},
        {"<NoteValue>Eighth</NoteValue><PrimaryTuplet num=\"3\" den=\"2\"/><SecondaryTuplet num=\"3\" den=\"2\"/>", "FFF",
         480.0 * 4 / 9, 127, false},
        {"<NoteValue>Whole</NoteValue><PrimaryTuplet num=\"17\" den=\"16\"/>", "", 3840.0 * 16 / 17, 95, false},
        {"<NoteValue>Breve</NoteValue>", "P", 960, 47, false},
    };
    for (const Case& c : cases) {
        Doc d;
        d.rhythms = std::string("<Rhythm id=\"0\">") + c.rhythm + "</Rhythm>";
        // Five beats of that rhythm: a quintuplet group closes when its span fills.
        d.beatIds = "0 1 2 3 4";
        d.beats.clear();
        d.notes.clear();
        for (int i = 0; i < 5; ++i) {
            const std::string id = std::to_string(i);
            d.beats += "<Beat id=\"" + id + "\"><Dynamic>" + c.dynamic + "</Dynamic><Rhythm ref=\"0\"/><Notes>" + id +
                       "</Notes></Beat>";
            d.notes += "<Note id=\"" + id + "\">" + Doc::stringFret(i, 1) + "</Note>";
        }
        Read r(d.text());
        ASSERT_TRUE(r.ok) << c.rhythm;
        ASSERT_EQ(r.s.notes.count, 5u);
        EXPECT_NEAR(r.s.notes[0].length, c.length, 1e-9) << c.rhythm;
        EXPECT_NEAR(r.s.notes[2].start, 2 * c.length, 1e-9) << c.rhythm;
        EXPECT_EQ(r.s.notes[0].velocity, c.velocity) << c.rhythm;
        EXPECT_EQ(r.s.tuplets.count > 0, c.tuplet) << c.rhythm;
        if (c.tuplet) {
            ASSERT_EQ(r.s.tuplets.count, 1u);
            EXPECT_EQ(r.s.tuplets[0].count, 5);
            EXPECT_EQ(r.s.tuplets[0].normal, 4);
            EXPECT_DOUBLE_EQ(r.s.tuplets[0].length, 960);
        }
    }
}

std::string graceBeat(int id, const char* kind) {
    return "<Beat id=\"" + std::to_string(id) + "\"><GraceNotes>" + kind + "</GraceNotes><Rhythm ref=\"1\"/><Notes>" +
           std::to_string(id) + "</Notes></Beat>";
}

TEST(GpifReader, GraceNotesTiesAndLegato) {
    Doc d;
    d.rhythms += "<Rhythm id=\"1\"><NoteValue>16th</NoteValue></Rhythm>";
    // Quarter; one grace before a quarter tied from it; three on-beat graces;
    // a note tied on from the last one; then hammer-on up and pull-off down.
    d.beatIds = "0 1 2 3 4 5 6 7 8 9";
    const char* hopo = "<Property name=\"HopoOrigin\"><Enable/></Property>";
    d.beats = "<Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0</Notes><Tremolo>1/4</Tremolo></Beat>" + graceBeat(1, "BeforeBeat") +
              "<Beat id=\"2\"><Rhythm ref=\"0\"/><Notes>2</Notes></Beat>" + graceBeat(3, "OnBeat") + graceBeat(4, "OnBeat") +
              graceBeat(5, "OnBeat") + "<Beat id=\"6\"><Rhythm ref=\"0\"/><Notes>6</Notes></Beat>" +
              "<Beat id=\"7\"><Rhythm ref=\"0\"/><Notes>7</Notes></Beat>" +
              "<Beat id=\"8\"><Rhythm ref=\"1\"/><Notes>8</Notes></Beat>" +
              "<Beat id=\"9\"><Rhythm ref=\"1\"/><Notes>9</Notes></Beat>";
    d.notes = "<Note id=\"0\">" + Doc::stringFret(0, 1) + "</Note>" +
              "<Note id=\"1\">" + Doc::stringFret(1, 5, hopo) + "</Note>" +
              "<Note id=\"2\"><Tie origin=\"false\" destination=\"true\"/>" + Doc::stringFret(1, 7) + "</Note>" +
              "<Note id=\"3\">" + Doc::stringFret(2, 1) + "</Note><Note id=\"4\">" + Doc::stringFret(2, 2) +
              "</Note><Note id=\"5\">" + Doc::stringFret(2, 3) + "</Note>" + "<Note id=\"6\">" +
              Doc::stringFret(0, 1) + "</Note>" + "<Note id=\"7\"><Tie origin=\"false\" destination=\"true\"/>" +
              Doc::stringFret(0, 1) + "</Note>" + "<Note id=\"8\">" + Doc::stringFret(3, 5, hopo) + "</Note>" +
              "<Note id=\"9\">" + Doc::stringFret(3, 7, hopo) + "</Note>";
    d.notes += "";
    Read r(d.text());
    ASSERT_TRUE(r.ok);
    // Notes: 0; grace 1; main 2; graces 3, 4, 5; 6 (7 continues it); 8; 9.
    ASSERT_EQ(r.s.notes.count, 9u);
    const ImportNote& before = r.s.notes[1];
    EXPECT_EQ(before.isGrace, 1);
    EXPECT_DOUBLE_EQ(before.start, 960 - 120);
    EXPECT_DOUBLE_EQ(before.length, 120);
    EXPECT_TRUE(before.articulations & AB::kHammerOn);
    EXPECT_EQ(before.tremolo, 0);
    EXPECT_EQ(r.s.adjustedNotes, 1);
    EXPECT_EQ(r.s.notes[2].isGrace, 0);
    EXPECT_EQ(r.s.notes[2].fret, 7);
    const double starts[] = {1920, 1950, 1980};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.s.notes[3 + k].isGrace, 2);
        EXPECT_DOUBLE_EQ(r.s.notes[3 + k].start, starts[k]);
        EXPECT_DOUBLE_EQ(r.s.notes[3 + k].length, 30);
    }
    const ImportNote& tied = r.s.notes[6];
    EXPECT_DOUBLE_EQ(tied.start, 1920);
    EXPECT_DOUBLE_EQ(tied.endOffset, 3840);
    EXPECT_EQ(r.s.notes[0].tremolo, 16);
    EXPECT_EQ(r.s.notes[7].articulations & (AB::kHammerOn | AB::kPullOff), AB::kHammerOn);
    EXPECT_EQ(r.s.notes[8].articulations & (AB::kHammerOn | AB::kPullOff), AB::kHammerOn);  // origin, nothing after
}

TEST(GpifReader, PullOffsGoDownTheString) {
    Doc d;
    d.beatIds = "0 1";
    d.beats = "<Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0</Notes></Beat><Beat id=\"1\"><Rhythm ref=\"0\"/><Notes>1</Notes></Beat>";
    d.notes = "<Note id=\"0\">" + Doc::stringFret(3, 7, "<Property name=\"HopoOrigin\"><Enable/></Property>") +
              "</Note><Note id=\"1\">" + Doc::stringFret(3, 5, "<Property name=\"HopoDestination\"><Enable/></Property>") +
              "</Note>";
    Read r(d.text());
    ASSERT_EQ(r.s.notes.count, 2u);
    EXPECT_EQ(r.s.notes[0].articulations & (AB::kHammerOn | AB::kPullOff), AB::kPullOff);
}

TEST(GpifReader, BeatMarksStrumsLyricsAndChords) {
    Doc d;
    d.trackExtra = "";
    std::string text;
    d.beats =
        "<Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0 1</Notes><Chord>5</Chord><FreeText>Intro riff, long text that is cut</FreeText>"
        "<Lyrics><Line>hel-lo</Line><Line></Line><Line>second</Line></Lyrics><Hairpin>Crescendo</Hairpin>"
        "<Properties><Property name=\"Brush\"><Direction>Up</Direction></Property><Property name=\"PickStroke\">"
        "<Direction>Down</Direction></Property><Property name=\"Slapped\"><Enable/></Property></Properties>"
        "<XProperties><XProperty id=\"687935489\"><Int>240</Int></XProperty></XProperties><Arpeggio>Up</Arpeggio></Beat>";
    d.notes = "<Note id=\"0\">" + Doc::stringFret(0, 0) + "</Note><Note id=\"1\">" + Doc::stringFret(1, 2) + "</Note>";
    text = d.text();
    const std::string at = "</Property></Properties></Track>";
    text.replace(text.find(at), at.size(),
                 "</Property><Property name=\"DiagramCollection\"><Items><Item id=\"5\" name=\"Em7\"><Diagram "
                 "stringCount=\"6\" baseFret=\"2\"><Fret string=\"0\" fret=\"1\"/><Fret string=\"9\" fret=\"1\"/>"
                 "</Diagram></Item></Items></Property></Properties></Track>");
    Read r(text);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.s.notes.count, 2u);
    const ImportNote& n = r.s.notes[0];
    EXPECT_EQ(n.strum, 2);
    EXPECT_EQ(n.strumSpan, 240);
    EXPECT_EQ(n.technique, 1);
    EXPECT_EQ(n.articulations & AB::kPickDown, AB::kPickDown);
    EXPECT_STREQ(n.text, "Intro riff, long text that is c");
    EXPECT_STREQ(n.lyric, "hel");
    EXPECT_EQ(n.lyricHyphen, 1);
    EXPECT_STREQ(n.verses[1], "second");
    EXPECT_EQ(r.s.notes[1].lyric[0], 0);
    ASSERT_EQ(r.s.chords.count, 1u);
    const ImportChord& c = r.s.chords[0];
    EXPECT_STREQ(c.name, "Em7");
    EXPECT_EQ(c.hasDiagram, 1);
    EXPECT_EQ(c.baseFret, 3);
    EXPECT_EQ(c.frets[5], 3);
    EXPECT_EQ(c.frets[0], 255);
}

TEST(GpifReader, DrumsKeysAndGrandStaves) {
    const std::string text =
        "<GPIF><MasterTrack><Tracks>1 2</Tracks></MasterTrack><Tracks>"
        "<Track id=\"1\"><Name>Kit</Name><InstrumentSet><Type>drumKit</Type><Elements><Element><Articulations>"
        "<Articulation><InputMidiNumbers>36 35</InputMidiNumbers></Articulation><Articulation><OutputMidiNumber>38"
        "</OutputMidiNumber></Articulation></Articulations></Element></Elements></InstrumentSet>"
        "<Transpose><Chromatic>3</Chromatic></Transpose></Track>"
        "<Track id=\"2\"><Name>Piano</Name><Instrument ref=\"pno-GrandStaff\"/><GeneralMidi><Program>0</Program>"
        "</GeneralMidi><Transpose><Chromatic>-2</Chromatic><Octave>-1</Octave></Transpose></Track></Tracks>"
        "<MasterBars><MasterBar><Bars>0 1 2</Bars></MasterBar></MasterBars>"
        "<Bars><Bar id=\"0\"><Voices>0</Voices></Bar><Bar id=\"1\"><Voices>1</Voices></Bar><Bar id=\"2\"><Voices>2</Voices></Bar></Bars>"
        "<Voices><Voice id=\"0\"><Beats>0</Beats></Voice><Voice id=\"1\"><Beats>1</Beats></Voice><Voice id=\"2\"><Beats>2</Beats></Voice></Voices>"
        "<Beats><Beat id=\"0\"><Notes>0 1 2 3 4</Notes></Beat><Beat id=\"1\"><Notes>5 6</Notes></Beat><Beat id=\"2\"><Notes>7</Notes></Beat></Beats>"
        "<Notes><Note id=\"0\"><InstrumentArticulation>1</InstrumentArticulation></Note>"
        "<Note id=\"1\"><InstrumentArticulation>3</InstrumentArticulation><Properties><Property name=\"Element\"><Element>1"
        "</Element></Property><Property name=\"Variation\"><Variation>2</Variation></Property></Properties></Note>"
        "<Note id=\"2\"><Properties><Property name=\"Element\"><Element>20</Element></Property></Properties></Note>"
        "<Note id=\"3\"><Properties><Property name=\"Midi\"><Number>49</Number></Property></Properties></Note>"
        "<Note id=\"4\"></Note>"
        "<Note id=\"5\"><Properties><Property name=\"ConcertPitch\"><Pitch><Step>C</Step><Accidental>#</Accidental>"
        "<Octave>4</Octave></Pitch></Property></Properties></Note>"
        "<Note id=\"6\"><Properties><Property name=\"ConcertPitch\"><Pitch><Step>C</Step><Accidental>#</Accidental>"
        "</Pitch></Property></Properties></Note>"
        "<Note id=\"7\"><Properties><Property name=\"Octave\"><Number>3</Number></Property><Property name=\"Tone\">"
        "<Step>7</Step></Property></Properties></Note></Notes></GPIF>";
    Read r(text);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.s.tracks.count, 2u);
    const ImportTrack& kit = r.s.tracks[0];
    EXPECT_EQ(kit.isDrums, 1);
    EXPECT_EQ(kit.ampPreset, -3);
    EXPECT_EQ(kit.transpose, 0);
    const ImportTrack& piano = r.s.tracks[1];
    EXPECT_EQ(piano.isKeys, 1);
    EXPECT_EQ(piano.transpose, 14);
    EXPECT_EQ(piano.leftHandVoices, 0x0c);
    EXPECT_EQ(piano.voices, 0x05);  // the lower staff plays in voice 2
    EXPECT_EQ(r.s.skippedNotes, 1u);
    std::vector<int> pitches;
    for (const ImportNote& n : r.s.notes) pitches.push_back(n.fret);
    EXPECT_EQ(pitches, (std::vector<int>{38, 37, 38, 49, 49, 61, 43}));
    EXPECT_EQ(r.s.notes[0].hasDrumPiece, 1);
}

// The amp comes from the effect chain of the sound the track starts with.
TEST(GpifReader, AmpsFromTheEffectChainOfTheStartingSound) {
    auto sound = [](const char* name, const std::string& effects) {
        return std::string("<Sound><Name>") + name + "</Name><Path>P</Path><Role>User</Role><MIDI><Program>29" +
               "</Program></MIDI><RSE><EffectChain><Rail>" + effects + "</Rail></EffectChain></RSE></Sound>";
    };
    auto effect = [](const char* id) { return std::string("<Effect id=\"") + id + "\"/>"; };
    const std::string startOnSecond =
        "<Automations><Automation><Type>Sound</Type><Bar>0</Bar><Position>0</Position><Value>P;Metal;User</Value>"
        "</Automation></Automations>";
    const std::string laterSecond =
        "<Automations><Automation><Type>Sound</Type><Bar>2</Bar><Value>P;Metal;User</Value></Automation></Automations>";
    const std::string twoSounds =
        "<Sounds>" + sound("Clean", effect("A02_Clean")) + sound("Metal", effect("A07_Recti") + effect("E10_Dist")) +
        "</Sounds>";
    struct Case {
        const char* why;
        std::string extra;
        const char* preset;  // null: none
    } cases[] = {
        {"the first sound", twoSounds, "Clean"},
        {"a sound chosen at the start", twoSounds + startOnSecond, "Metal Boosted"},
        {"a sound chosen later", twoSounds + laterSecond, "Clean"},
        // Gain effects nested deeper than the amp still decide the column;
        // the first that has one wins.
        {"gain first", "<Sounds>" + sound("S", "<Slot>" + effect("E11_Fuzz") + "</Slot>" + effect("A03") +
                                                   effect("E06")) + "</Sounds>",
         "Rock Rhythm"},
        {"no sound: the track's RSE chain",
         "<RSE><EffectChains><EffectChain><Rail>" + effect("E30_EqGEq") + effect("A04_Eddie") +
             "</Rail></EffectChain></EffectChains></RSE>",
         "Hi-Gain Rhythm"},
        {"an empty family", "<Sounds>" + sound("S", effect("A11_Stack")) + "</Sounds>", nullptr},
        {"an amp id with more digits", "<Sounds>" + sound("S", effect("A011")) + "</Sounds>", nullptr},
        {"no amp at all", "<Sounds>" + sound("S", effect("E06_Dist")) + "</Sounds>", nullptr},
        {"a bass with gain", "<GeneralMidi><Program>33</Program></GeneralMidi><Sounds>" + sound("S", effect("E06")) +
                                 "</Sounds>",
         "Bass Drive"},
        {"a bass without gain",
         "<GeneralMidi><Program>33</Program></GeneralMidi><Sounds>" + sound("S", effect("A02")) + "</Sounds>", nullptr},
        {"a drum kit", "<GeneralMidi table=\"Percussion\"/>" + twoSounds, nullptr},
    };
    for (const Case& c : cases) {
        Doc d;
        d.trackExtra = c.extra;
        Read r(d.text());
        ASSERT_TRUE(r.ok) << c.why;
        const int32_t want = c.preset ? ampPresetByName(c.preset) : -3;
        EXPECT_EQ(r.s.tracks[0].ampPreset, want) << c.why;
    }
}

TEST(GpifReader, DocumentsWithoutTheEssentialsAreRefused) {
    const char* texts[] = {
        "",
        "<NotGpif/>",
        "<GPIF><Tracks><Track id=\"0\"/></Tracks></GPIF>",
        "<GPIF><MasterBars><MasterBar/></MasterBars></GPIF>",
        "<GPIF><Tracks><Track id=\"0\"/></Tracks><MasterBars><MasterBar/>",
        "<GPIF><Tracks><Track id=\"4194305\"/><Track id=\"x\"/></Tracks><MasterBars><MasterBar/></MasterBars></GPIF>",
    };
    for (const char* t : texts) {
        Read r(t);
        EXPECT_FALSE(r.ok) << t;
    }
    Read least("\xEF\xBB\xBF<GPIF><Tracks><Track id=\"4194304\"/></Tracks><MasterBars><MasterBar/></MasterBars></GPIF>");
    EXPECT_TRUE(least.ok);
}

TEST(GpifReader, IdPoolsAndIdLists) {
    Array<int32_t> list;
    list.init(nullptr);
    gpifIdList(" 0 1 x 2", &list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list[1], 1);
    gpifIdList("", &list);
    EXPECT_EQ(list.count, 0u);
    list.free();
    Arena arena;
    arena.init(nullptr, 1 << 16);
    const char* xml = "<P><Bar id=\"7\"><A/></Bar><Bar id=\"7\"><B/></Bar><Bar id=\"\"/><Bar/><Other id=\"3\"/></P>";
    XmlNode* root = parseXml(xml, std::strlen(xml), &arena);
    Array<const XmlNode*> pool;
    pool.init(nullptr);
    buildIdPool(&pool, root, "Bar");
    ASSERT_EQ(pool.count, 8u);
    ASSERT_NE(poolAt(pool, 7), nullptr);
    EXPECT_NE(poolAt(pool, 7)->child("B"), nullptr);
    EXPECT_EQ(poolAt(pool, 3), nullptr);
    EXPECT_EQ(poolAt(pool, -1), nullptr);
    pool.free();
    arena.freeAll();
}

// Hostile documents: entity expansion is not performed, nesting is bounded,
// and the largest ids and counts cost a bounded amount.
TEST(GpifReader, HostileDocumentsStayBounded) {
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE GPIF [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i) {
        const std::string before = "&" + std::string(1, char('a' + i - 1)) + ";";
        std::string ten;
        for (int k = 0; k < 10; ++k) ten += before;
        bomb += "<!ENTITY " + std::string(1, char('a' + i)) + " \"" + ten + "\">";
    }
    bomb += "]><GPIF><Score><Title>&j;&j;</Title></Score><Tracks><Track id=\"0\"/></Tracks><MasterBars><MasterBar/></MasterBars></GPIF>";
    PeakAllocator peak;
    {
        Read b(bomb, &peak.record);
        // Refused or read without expanding: either way the title stays a title.
        if (b.ok) {
            EXPECT_LT(std::strlen(b.s.title), 64u);
        }
    }
    EXPECT_LT(peak.peak, uint64_t(8) << 20);
    EXPECT_EQ(peak.live, 0u);

    std::string deep = "<GPIF>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    Read d(deep);
    EXPECT_FALSE(d.ok);

    Doc huge;
    huge.beatIds = "0 0 0 0";
    huge.masterBar = "<AlternateEndings>1 2 3 2000000000 -5</AlternateEndings>";
    huge.notes = "<Note id=\"0\">" + Doc::stringFret(2147483647, -2147483647) + "</Note><Note id=\"4194304\"/>";
    // The largest id taken costs one pool slot per id below it, no more.
    PeakAllocator hugePeak;
    Read h(huge.text(), &hugePeak.record);
    ASSERT_TRUE(h.ok);
    EXPECT_LT(hugePeak.peak, uint64_t(kGpifMaxId) * sizeof(void*) * 4);
    EXPECT_EQ(h.s.bars[0].endings, 7);
    EXPECT_EQ(h.s.skippedNotes, 4u);
}

}  // namespace
}  // namespace kv
